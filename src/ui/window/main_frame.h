#pragma once

#include <QElapsedTimer>
#include <QMainWindow>
#include <QTimer>

#include <atomic>
#include <memory>

#include "document/tzo_editor_doc.h"
#include "ui/adapters/text_view_adapter.h"
#include "ui/window/editor_actions.h"
#include "ui/window/looks.h"

class QShortcut;
class QToolBar;

namespace tzo::ui {

class CSetDialog;
class BatchController;
class CProgressDialog;
class CtzoEditorView;
class DesktopLockWatch;
class FileCommands;
class FindReplaceController;
class IdleWatch;
class PromptAdapter;
class RecentFileMenu;
class SecretClipboard;
class StatusPanes;
class TextLocker;
class ToolBarLayout;

// The main window: menus, the tool bar "標準", the status bar with the mode
// text, caret position and lock keys, the looks, and the close that asks
// before a modified text is discarded and waits for a running batch.
class CMainFrame final : public QMainWindow {
    Q_OBJECT
  public:
    CMainFrame(CtzoEditorDoc& doc, PromptAdapter& prompt, QWidget* parent = nullptr);
    ~CMainFrame() override;

    CtzoEditorView* view() const { return view_; }
    FileCommands& fileCommands() const { return *fileCommands_; }
    FindReplaceController& findReplace() const { return *findReplace_; }
    RecentFileMenu& recentFileMenu() const { return *recentFiles_; }
    CSetDialog& settingsDialog() const { return *setDialog_; }
    const EditorActions& actions() const { return actions_; }
    StatusPanes& statusPanes() const { return *panes_; }
    QToolBar* standardToolBar() const { return toolBar_; }
    ToolBarLayout& toolBarLayout() const { return *toolBarLayout_; }
    Look look() const { return look_; }
    SecretClipboard& secretClipboard() const { return *secretClipboard_; }
    TextLocker& textLocker() const { return *textLocker_; }
    IdleWatch& idleWatch() const { return *idleWatch_; }
    DesktopLockWatch& desktopLockWatch() const { return *desktopLockWatch_; }

    // Locks the window when its text is encrypted (see TextLocker): what
    // the idle time, the desktop's screen lock and the command call. Never
    // asks anything. False for a text that cannot be locked.
    bool lockText();

    // Shows the mode text of the current settings in the message pane.
    void updateStatusText();
    // Refreshes the caret pane, as the timer does.
    void refreshStatus();
    // The words of the line-break pane.
    static QString lineBreakText(TextViewAdapter::LineBreakMix mix);
    CProgressDialog& progressDialog() const { return *progress_; }
    BatchController& batchController() const { return *batches_; }
    // True while a close waits for the batch worker to end.
    bool isClosingAfterBatch() const { return closingAfterBatch_; }
    // The window goes while a text may be loaded or saved: a load stops, and
    // the worker no longer waits for this thread to take its text.
    void abandonFileWork();

  public Q_SLOTS:
    void chooseLook(Look look);
    // The encryption settings dialog; the mode text follows its choice.
    void showSettingsDialog();
    void showAboutDialog();
    void customizeToolBar();
    // The command ロック: a key kept in memory only is asked for first.
    void lockByCommand();

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    // The desktop locked its screen: the text is locked, and copied pieces
    // of it leave the clipboard even where it cannot be.
    void desktopLocked();
    void connectSecretClipboard();
    void createMenus();
    void createToolBar();
    void createStatusBar();
    void markLineBreaks();
    void connectActions();
    void connectTextLocker();
    void closeWhenBatchEnded();
    // Show how far a large text is loaded or saved.
    void showFileProgress(TextFileStep step, qint64 done, qint64 total);
    void showLoadProgress(qint64 done, qint64 total);
    void showProgress(const QString& format, qint64 done, qint64 total, bool stoppable);
    void busyChanged(bool busy);
    // Stops a text being loaded after its current piece or chunk; the text
    // in the editor stays as it was. A save goes on to its end.
    void stopLoading();

    CtzoEditorDoc& doc_;
    PromptAdapter& prompt_;
    EditorActions actions_;
    CtzoEditorView* view_;
    FileCommands* fileCommands_;
    QToolBar* toolBar_ = nullptr;
    std::unique_ptr<ToolBarLayout> toolBarLayout_;
    StatusPanes* panes_ = nullptr;
    std::unique_ptr<CProgressDialog> progress_;
    BatchController* batches_;
    FindReplaceController* findReplace_;
    CSetDialog* setDialog_;
    RecentFileMenu* recentFiles_ = nullptr;
    Look look_ = kDefaultLook;
    QTimer statusTimer_;
    QTimer lockKeysTimer_;
    QTimer batchEndPoll_;
    bool discardConfirmed_ = false;
    bool closingAfterBatch_ = false;
    // "中止" was pressed, or the window closed, during the load running now;
    // read by the worker.
    std::atomic<bool> loadStopRequested_{false};
    // Escape presses "中止" while a text loads.
    QShortcut* stopShortcut_;
    SecretClipboard* secretClipboard_;
    TextLocker* textLocker_ = nullptr;
    IdleWatch* idleWatch_ = nullptr;
    DesktopLockWatch* desktopLockWatch_;
    // Since the progress bar was last brought up to date.
    QElapsedTimer sinceProgressShown_;
};

}  // namespace tzo::ui
