#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <string>
#include <vector>

#include "document/user_prompt.h"

class QMimeData;
class QWidget;

namespace tzo::ui {

class CDragApStart;

namespace file_drop_messages {
constexpr const char* kDropped = "ファイルのドラッグ＆ドロップ操作が行われました。";
constexpr const char* kOneTextOnlyCaption = "tzoEditor  情報ダイアログ";
constexpr const char* kOneTextOnly =
    "テキスト編集モードが【有効】になっています。\n１個だけのテキストファイル、\n"
    "または元テキストファイルを\n開くことが出来ます。\n";
}  // namespace file_drop_messages

// What a drop may do to the window and the document; the window fills these in.
struct DropActions {
    std::function<bool()> allFilesMode;
    // A batch of this window is still running.
    std::function<bool()> batchRunning;
    // Runs a drop at once, or after the load or save running now has
    // ended; empty: at once.
    std::function<void(std::function<void()> drop)> whenTextIdle;
    // The window's "discard changes?" guard: true when the text may go.
    std::function<bool()> mayDiscardText;
    // Loads the file as the text (text editing mode).
    std::function<void(const std::string& path)> openText;
    // The existing files that running `paths` would replace, for the question.
    std::function<std::vector<std::string>(const std::vector<std::string>& paths)> existingOutputs;
    // Runs the files as a batch while the window stays open (all-files mode).
    std::function<void(const std::vector<std::string>& paths)> startBatch;
};

// Handles local files dropped on the editor window, in the order dropped: in
// text editing mode one file opens as the text, in all-files mode the files
// are confirmed with `dialog` and run as a batch.
void handleDroppedFiles(const std::vector<std::string>& names, UserPrompt& prompt,
                        CDragApStart& dialog, const DropActions& actions);

// The local files among dragged URLs, in order; other URLs are left out.
std::vector<std::string> localFilesOf(const QMimeData* data);

// Takes file drops on the widgets it watches (the window and the edit
// control's viewport, which would otherwise paste the names as text) and
// hands them to handleDroppedFiles once the drop itself has ended, so the
// program the files came from is not held up by the dialog.
class WindowFileDrop final : public QObject {
    Q_OBJECT
  public:
    WindowFileDrop(UserPrompt& prompt, DropActions actions, QWidget* dialogParent);
    ~WindowFileDrop() override;

    void watch(QWidget* widget);
    // Runs what a drop of `names` does, at once, or as soon as a text being
    // loaded or saved is done (see DropActions::whenTextIdle).
    void drop(const std::vector<std::string>& names);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    UserPrompt& prompt_;
    DropActions actions_;
    QPointer<QWidget> dialogParent_;
};

}  // namespace tzo::ui
