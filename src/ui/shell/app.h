#pragma once

#include <QStringList>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "document/batch_runner.h"

class QApplication;

namespace tzo {
class CtzoEditorDoc;
}

namespace tzo::ui {

class CMainFrame;
class PromptAdapter;
class RecoveryTimer;
class WindowFileDrop;

// How the editor is started.
struct LaunchOptions {
    std::string settingsPath;
    // False after a launch with files: the settings file is not written.
    bool saveSettingsOnExit = true;
};

// The editor as one object: the prompt adapter, the document and the main
// window, made in that order and taken down in the reverse one, so that the
// document (and a running batch worker) outlives the window that shows it.
class CtzoEditorApp final {
  public:
    explicit CtzoEditorApp(LaunchOptions options);
    ~CtzoEditorApp();
    CtzoEditorApp(const CtzoEditorApp&) = delete;
    CtzoEditorApp& operator=(const CtzoEditorApp&) = delete;

    // Names, profile format, Japanese translations of Qt's own dialogs, a
    // Japanese font fallback and the window icon. Call once after the
    // QApplication exists.
    static void setUpApplication(QApplication& app);

    // The plain launch: shows the main window with the untitled text.
    void showMainWindow();
    // Keeps unsaved text in recovery snapshots in `folder` from now on, and
    // offers what ended editors left there. Not for a launch with files.
    void startRecovery(const std::string& folder);
    RecoveryTimer* recovery() const { return recovery_.get(); }
    // The launch with files: checks the names, shows the window minimised,
    // asks, and runs the batch until it ends (then the program ends too).
    // Returns the exit status.
    int runLaunchWithFiles(const std::vector<std::string>& candidates);

    // Runs `paths` as the document's batch with the window's progress
    // dialog; `whenDone` runs on the UI thread once the batch has ended and
    // the dialog has closed.
    bool runBatch(const std::vector<std::string>& paths, std::function<void()> whenDone);
    WindowFileDrop& fileDrop() const { return *drop_; }

    CMainFrame& frame() const { return *frame_; }
    CtzoEditorDoc& document() const { return *doc_; }
    PromptAdapter& prompt() const { return *prompt_; }

  private:
    void createFileDrop();
    void batchFinished();
    void openDroppedText(const std::string& path);

    std::unique_ptr<PromptAdapter> prompt_;
    std::unique_ptr<CtzoEditorDoc> doc_;
    std::unique_ptr<CMainFrame> frame_;
    std::unique_ptr<WindowFileDrop> drop_;
    std::unique_ptr<RecoveryTimer> recovery_;
    // What to do once the running batch has ended and its dialog closed.
    std::function<void()> whenBatchDone_;
};

// Reads the command line, sets up Qt and runs the editor; returns the exit
// status of the process.
int runEditor(int argc, char** argv);

}  // namespace tzo::ui
