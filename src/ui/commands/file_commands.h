#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <vector>

#include "document/tzo_editor_doc.h"

class QWidget;

namespace tzo::ui {

// What a file dialog is asked to show.
struct FileDialogRequest {
    enum class Kind { open, save };
    Kind kind = Kind::open;
    QString title;
    QString filter;         // Qt's form: "Label (patterns);;…"
    QString defaultSuffix;  // appended to a typed name without one
    QString initialPath;
};

// Shows a file dialog; the chosen path, or empty when it was cancelled.
using FileChooser = std::function<QString(const FileDialogRequest&)>;

// New, Open, Save and Save As, the one "discard changes?" question that
// guards every command about to throw the text away, and the window caption,
// which shows the document's path. Open and save are the document's
// commands: this asks for the names, and follows what the document reports.
// It is also the window's one busy state: from the start of a load or save
// until its outcome, what would end the text or start another command
// waits here (see whenIdle).
class FileCommands final : public QObject {
    Q_OBJECT
  public:
    static constexpr const char* kDiscardQuestion = "現在のデータを破棄して良いですか？";

    FileCommands(CtzoEditorDoc& doc, UserPrompt& prompt, QWidget* window);
    ~FileCommands() override;

    // Tests and other front ends replace the file dialogs.
    void setFileChooser(FileChooser chooser) { chooser_ = std::move(chooser); }

    // Asks before a modified text is discarded; on OK the text is emptied.
    // False: the user wants to keep it, the command must stop.
    bool confirmDiscard();
    // Puts the document's path into the window caption.
    void showPathInCaption();
    // The main window's caption for a document: its path, the place of the
    // desktop's modified mark ("[*]", see QWidget::setWindowModified), then
    // the program's name, as a desktop names a document's window.
    static QString captionFor(const QString& path);
    // Opens `path` as the text, for the recent-file list and drops (which
    // have asked confirmDiscard themselves).
    void open(const QString& path, TextCommandOrigin origin);
    // True from the start of a load or save until its outcome.
    bool isBusy() const { return doc_.textBusy(); }
    // Runs `call` at once when no load or save runs, otherwise after the
    // outcome of the one running: a close or a drop meanwhile waits here.
    void whenIdle(std::function<void()> call);

    static QString fileFilter();
    // The name Save As proposes: the path without its last four characters.
    static QString saveAsInitialName(const QString& path);

  Q_SIGNALS:
    void busyChanged(bool busy);
    // After the caption follows `outcome`; the recent-file list takes it
    // from here.
    void commandFinished(const tzo::TextCommandOutcome& outcome);

  public Q_SLOTS:
    void newFile();
    void openFile();
    void save();
    void saveAs();
    // Reads the current file again decoded as `encoding` (asking first when
    // the text is modified); the encoding is then the one saves write.
    void reopenAs(TextEncoding encoding);

  private:
    QString choose(const FileDialogRequest& request);
    void clearText();
    void commandStarted();
    void followOutcome(const TextCommandOutcome& outcome);
    void runWaitingCalls();

    CtzoEditorDoc& doc_;
    UserPrompt& prompt_;
    QWidget* window_;
    FileChooser chooser_;
    bool busyShown_ = false;
    std::vector<std::function<void()>> waitingCalls_;
};

// The toolkit's file dialog, owned by `parent`.
QString runFileDialog(QWidget* parent, const FileDialogRequest& request);

}  // namespace tzo::ui
