/*
 * Builds the main window and joins the editor view, file commands, search, batch and settings
 * through signals and timers. Progress of a load or save arrives by two ways, the document's
 * listener and the text view's signal; both end in showProgress, which also lets the event loop
 * run. Because events are handled in the middle of that work, busyChanged shuts the input gate
 * around it and closeEvent refuses to close until it is over. Closing can therefore take several
 * close events, with members carrying the state from one to the next.
 */
#include "ui/main_frame.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QStatusBar>
#include <QToolBar>

#include <algorithm>
#include <cstdint>
#include <utility>

#include "ui/about_dialog.h"
#include "ui/batch_controller.h"
#include "ui/busy_input_gate.h"
#include "ui/caret_indicator.h"
#include "ui/editor_view.h"
#include "ui/file_commands.h"
#include "ui/find_controller.h"
#include "ui/profile.h"
#include "ui/progress_dialog.h"
#include "ui/prompt_adapter.h"
#include "ui/recent_files.h"
#include "ui/secret_clipboard.h"
#include "ui/set_dialog.h"
#include "ui/status_panes.h"
#include "ui/text_view_adapter.h"
#include "ui/tool_bar_customize.h"

namespace tzo::ui {

namespace {

// How often the status bar follows the settings and the caret.
constexpr int kStatusRefreshMs = 16;
constexpr int kLockKeysRefreshMs = 200;
// How often a window waiting to close looks whether the batch has ended.
constexpr int kBatchEndPollMs = 20;
// How often the progress bar follows a large text being loaded or saved.
constexpr int kProgressMs = 50;

}  // namespace

CMainFrame::CMainFrame(CtzoEditorDoc& doc, PromptAdapter& prompt, QWidget* parent)
    : QMainWindow(parent),
      doc_(doc),
      prompt_(prompt),
      actions_(createEditorActions(this)),
      view_(new CtzoEditorView(doc, prompt, actions_, this)),
      fileCommands_(new FileCommands(doc, prompt, this)),
      // A window of its own, so that the editor stays usable during a batch.
      progress_(std::make_unique<CProgressDialog>()),
      batches_(new BatchController(*progress_, this)),
      findReplace_(new FindReplaceController(this, prompt)),
      setDialog_(new CSetDialog(prompt, this)),
      inputGate_(new BusyInputGate(this)),
      secretClipboard_(new SecretClipboard(QGuiApplication::clipboard(), this)) {
    findReplace_->setEditor(view_->editor());
    connectSecretClipboard();
    setCentralWidget(view_);
    // The order counts: createToolBar fills a menu that createMenus makes, and the connections
    // further down need panes_ from createStatusBar.
    createMenus();
    createToolBar();
    createStatusBar();
    connectActions();
    chooseLook(readStoredLook());
    view_->initialUpdate();
    fileCommands_->showPathInCaption();
    resize(800, 600);

    connect(&statusTimer_, &QTimer::timeout, this, &CMainFrame::refreshStatus);
    statusTimer_.start(kStatusRefreshMs);
    connect(&lockKeysTimer_, &QTimer::timeout, panes_, &StatusPanes::refreshLockKeys);
    lockKeysTimer_.start(kLockKeysRefreshMs);
    connect(&batchEndPoll_, &QTimer::timeout, this, &CMainFrame::closeWhenBatchEnded);
    connect(&view_->textView(), &TextViewAdapter::loadProgress, this,
            &CMainFrame::showLoadProgress);
    connect(fileCommands_, &FileCommands::busyChanged, this, &CMainFrame::busyChanged);
    connect(panes_, &StatusPanes::stopRequested, this, &CMainFrame::stopLoading);
    // The flag is read after the progress is shown, because showing it handles events: a click on
    // the stop button during this very call already makes the answer false.
    doc_.setProgressListener([this](TextFileStep step, std::int64_t done, std::int64_t total) {
        showFileProgress(step, done, total);
        return !loadStopRequested_;
    });
    refreshStatus();
}

// The recent-file list goes into the settings before the document writes
// them at the end of the program.
CMainFrame::~CMainFrame() {
    // The listener captures this window, while the document is only referenced and not owned, so
    // the listener must be gone before the window is.
    doc_.setProgressListener({});
    recentFiles_->storeIntoSettings();
}

// Pieces of a text that is kept encrypted are marked as secret on their way
// out, and cleared from the clipboard after the time of the profile.
void CMainFrame::connectSecretClipboard() {
    secretClipboard_->setClearSeconds(openProfile()
                                          ->value(QLatin1String(SecretClipboard::kClearSecondsKey),
                                                  SecretClipboard::kDefaultClearSeconds)
                                          .toInt());
    view_->editor()->setCopyMarker([this](QMimeData& piece) {
        // Looked up at each copy, so the marking follows the document's present path, for instance
        // after it was saved under another name.
        if (endsWithKind(doc_.docPath(), "tzo")) {
            secretClipboard_->mark(piece);
        }
    });
}

void CMainFrame::createMenus() {
    const EditorActions& a = actions_;
    QMenu* file = menuBar()->addMenu(QStringLiteral("ファイル(&F)"));
    file->addActions({a.fileNew, a.fileOpen, a.fileSave, a.fileSaveAs});
    file->addSeparator();
    file->addAction(a.recentFilesPlaceholder);
    file->addSeparator();
    file->addAction(a.fileExit);
    recentFiles_ = new RecentFileMenu(file, a.recentFilesPlaceholder, *fileCommands_, doc_, this);

    QMenu* edit = menuBar()->addMenu(QStringLiteral("編集(&E)"));
    edit->addAction(a.editUndo);
    edit->addSeparator();
    edit->addActions({a.editCut, a.editCopy, a.editPaste, a.editDelete});
    edit->addSeparator();
    edit->addActions({a.editSelectAll, a.editDateTime});
    edit->addSeparator();
    edit->addActions({a.editFind, a.editReplace, a.editGoToLine});

    QMenu* view = menuBar()->addMenu(QStringLiteral("表示(&V)"));
    QMenu* bars = view->addMenu(QStringLiteral("ツール バーとドッキング ウィンドウ(&T)"));
    bars->setObjectName(QStringLiteral("barsMenu"));
    QMenu* looks = view->addMenu(QStringLiteral("アプリケーションの外観(&A)"));
    QMenu* office2007 = nullptr;
    const QList<LookMenuEntry> entries = lookMenuEntries();
    // Entry i belongs to action a.looks[i], so both lists must keep the same order and length.
    for (int i = 0; i < entries.size(); ++i) {
        if (!entries[i].inOffice2007Menu) {
            looks->addAction(a.looks[i]);
            continue;
        }
        // Made when the first entry for it turns up, which places the submenu at that entry's
        // position; later entries join it.
        if (office2007 == nullptr) {
            office2007 = looks->addMenu(QStringLiteral("Office 2007(&7)"));
        }
        office2007->addAction(a.looks[i]);
    }
    view->addSeparator();
    view->addActions({a.viewWordWrap, a.viewLineNumbers, a.viewFont});
    QMenu* zoom = view->addMenu(QStringLiteral("ズーム(&Z)"));
    zoom->addActions({a.viewZoomIn, a.viewZoomOut, a.viewZoomReset});

    QMenu* encoding = menuBar()->addMenu(QStringLiteral("文字コード(&C)"));
    encoding->addActions(a.encodingActions());
    QMenu* settings = menuBar()->addMenu(QStringLiteral("設定(&S)"));
    settings->addAction(a.settingsEncryption);
    QMenu* help = menuBar()->addMenu(QStringLiteral("ヘルプ(&H)"));
    help->addAction(a.helpAbout);
}

void CMainFrame::createToolBar() {
    const EditorActions& a = actions_;
    toolBar_ = addToolBar(QStringLiteral("標準"));
    toolBar_->setObjectName(QStringLiteral("standardToolBar"));
    toolBar_->setAccessibleName(QStringLiteral("標準"));
    a.fileNew->setObjectName(QStringLiteral("fileNew"));
    a.fileOpen->setObjectName(QStringLiteral("fileOpen"));
    a.fileSave->setObjectName(QStringLiteral("fileSave"));
    a.editCut->setObjectName(QStringLiteral("editCut"));
    a.editCopy->setObjectName(QStringLiteral("editCopy"));
    a.editPaste->setObjectName(QStringLiteral("editPaste"));
    a.helpAbout->setObjectName(QStringLiteral("helpAbout"));
    toolBarLayout_ = std::make_unique<ToolBarLayout>(
        toolBar_, QList<QList<QAction*>>{{a.fileNew, a.fileOpen, a.fileSave},
                                         {a.editCut, a.editCopy, a.editPaste},
                                         {a.helpAbout}});
    toolBarLayout_->load();
    toolBarLayout_->apply();

    // Found by the object name set in createMenus. The result is used without a check, so the two
    // names must be changed together.
    QMenu* bars = menuBar()->findChild<QMenu*>(QStringLiteral("barsMenu"));
    // Qt's own action for the bar: it shows and hides it and follows its visibility, so it needs
    // no connection here.
    QAction* toolBarShown = toolBar_->toggleViewAction();
    toolBarShown->setText(QStringLiteral("標準(&T)"));
    bars->addActions({toolBarShown, a.viewStatusBar});
    bars->addSeparator();
    bars->addAction(a.viewCustomize);
}

void CMainFrame::createStatusBar() {
    panes_ = new StatusPanes(statusBar());
    statusBar()->setAccessibleName(QStringLiteral("ステータス バー"));
}

void CMainFrame::connectActions() {
    FileCommands* files = fileCommands_;
    const EditorActions& a = actions_;
    connect(a.fileNew, &QAction::triggered, files, &FileCommands::newFile);
    connect(a.fileOpen, &QAction::triggered, files, &FileCommands::openFile);
    connect(a.fileSave, &QAction::triggered, files, &FileCommands::save);
    connect(a.fileSaveAs, &QAction::triggered, files, &FileCommands::saveAs);
    connect(a.fileExit, &QAction::triggered, this, &QWidget::close);
    connect(a.viewStatusBar, &QAction::toggled, statusBar(), &QWidget::setVisible);
    connect(a.viewCustomize, &QAction::triggered, this, &CMainFrame::customizeToolBar);
    connect(a.settingsEncryption, &QAction::triggered, this, &CMainFrame::showSettingsDialog);
    connect(a.helpAbout, &QAction::triggered, this, &CMainFrame::showAboutDialog);
    for (QAction* look : a.looks) {
        // The action's data holds the number of its Look, the same number chooseLook compares to
        // set the check marks.
        connect(look, &QAction::triggered, this,
                [this, look] { chooseLook(static_cast<Look>(look->data().toInt())); });
    }
    connect(a.editFind, &QAction::triggered, findReplace_, &FindReplaceController::showFind);
    connect(a.editReplace, &QAction::triggered, findReplace_, &FindReplaceController::showReplace);
    connect(setDialog_, &CSetDialog::settingsStored, this, &CMainFrame::updateStatusText);
}

void CMainFrame::updateStatusText() {
    panes_->showMode(doc_.settings().mode);
}

// Runs on every tick of statusTimer_, so a change of mode or caret shows up even when no signal
// announces it.
void CMainFrame::refreshStatus() {
    updateStatusText();
    panes_->showCaret(view_->caretPosition());
}

// Serves the menu and also the constructor, which passes the stored look. The check marks are
// therefore set here for all the look actions and not left to the click.
void CMainFrame::chooseLook(Look look) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    look_ = look;
    applyLook(look);
    for (QAction* action : actions_.looks) {
        action->setChecked(action->data().toInt() == static_cast<int>(look));
    }
    storeLook(look);
    QApplication::restoreOverrideCursor();
}

void CMainFrame::showSettingsDialog() {
    setDialog_->run(&doc_);
    updateStatusText();
}

void CMainFrame::showAboutDialog() {
    CAboutDlg dialog(this);
    dialog.exec();
}

// The document decides whether a batch starts, and its answer is passed on unchanged; the
// controller supplies the events for the document's runner.
bool CMainFrame::startBatch() {
    return doc_.startBatch(batches_->events(doc_.batchRunner()));
}

void CMainFrame::customizeToolBar() {
    ToolBarCustomizeDialog dialog(*toolBarLayout_, this);
    dialog.exec();
}

// Only decrypting, a step of loading, is shown as stoppable; encoding and encrypting belong to a
// save.
void CMainFrame::showFileProgress(TextFileStep step, qint64 done, qint64 total) {
    switch (step) {
        case TextFileStep::decrypting:
            showProgress(QStringLiteral("復号中 %p%"), done, total, true);
            break;
        case TextFileStep::encoding:
            showProgress(QStringLiteral("保存中 %p%"), done, total, false);
            break;
        case TextFileStep::encrypting:
            showProgress(QStringLiteral("暗号化中 %p%"), done, total, false);
            break;
    }
}

// The text view's part of a load, which comes by signal and not through the document's listener.
void CMainFrame::showLoadProgress(qint64 done, qint64 total) {
    showProgress(QStringLiteral("読み込み中 %p%"), done, total, true);
}

void CMainFrame::showProgress(const QString& format, qint64 done, qint64 total, bool stoppable) {
    // The end of a step is always shown: a question may follow it.
    const bool stepEnds = done >= total;
    // The timer is invalid at the start of each load or save, so the first report is shown at
    // once; later ones are dropped until kProgressMs have passed.
    if (!stepEnds && sinceProgressShown_.isValid() && sinceProgressShown_.elapsed() < kProgressMs) {
        return;
    }
    // A total of zero gives 0 percent instead of a division by zero, and the clamp holds a count
    // beyond the total at 100. For example, 3 of 8 gives 300 / 8 = 37.
    const qint64 percent = total > 0 ? std::clamp<qint64>(done * 100 / total, 0, 100) : 0;
    panes_->showFileProgress(format, static_cast<int>(percent), stoppable);
    // Paint requests, timers and the batch's questions go on; of the keys
    // and clicks, the input gate lets through only those for "中止".
    QApplication::processEvents();
    // Started only after the events were handled, so that the time they took does not count
    // towards the interval and the work gets its share before the next repaint.
    sinceProgressShown_.start();
}

void CMainFrame::busyChanged(bool busy) {
    sinceProgressShown_.invalidate();
    if (busy) {
        // A stop asked for during an earlier load must not end this one.
        loadStopRequested_ = false;
        // The stop button is handed over as the one control that stays usable while the gate is
        // closed.
        inputGate_->close(panes_->stopButton());
        return;
    }
    inputGate_->open();
    panes_->hideFileProgress();
    // Reads and clears the wish in one step, so a close put off during the work is carried out
    // once.
    if (std::exchange(closeWhenDone_, false)) {
        // Queued, so that the window closes from the event loop and not inside the signal, while
        // the file command that sent it is still on the call stack.
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
    }
}

// Three things can hold up the close: a load or save in progress, the question about a modified
// text, and a running batch. For the first and last a later close is arranged, and that one passes
// through here from the top again.
void CMainFrame::closeEvent(QCloseEvent* event) {
    if (fileCommands_->isBusy()) {
        // A load ends at its next piece; a save is finished first.
        closeWhenDone_ = true;
        stopLoading();
        event->ignore();
        return;
    }
    // The answer is remembered because the close is tried again after a batch has ended; the user
    // is not asked a second time.
    if (!discardConfirmed_) {
        if (!fileCommands_->confirmDiscard()) {
            event->ignore();
            return;
        }
        discardConfirmed_ = true;
    }
    // A running batch is asked to stop; the window closes once the worker
    // has ended, and the event loop keeps answering its questions meanwhile.
    BatchRunner& runner = doc_.batchRunner();
    if (runner.running()) {
        runner.requestCancel();
        closingAfterBatch_ = true;
        // From here closeWhenBatchEnded calls close() once the runner has stopped. Another close
        // before that comes back to this point and just repeats the request.
        batchEndPoll_.start(kBatchEndPollMs);
        event->ignore();
        return;
    }
    // Stopped here too, since a close by the user may arrive after the batch has ended but before
    // the next poll.
    batchEndPoll_.stop();
    statusTimer_.stop();
    lockKeysTimer_.stop();
    closingAfterBatch_ = false;
    event->accept();
}

// Stops on both ways that a load reports by: the flag is the answer to the document's next
// progress report, and the text view is told directly. When nothing is being loaded or saved it
// does nothing.
void CMainFrame::stopLoading() {
    if (!fileCommands_->isBusy()) {
        return;
    }
    loadStopRequested_ = true;
    view_->textView().stopLoading();
}

void CMainFrame::closeWhenBatchEnded() {
    if (!doc_.batchRunner().running()) {
        // The poll ends before close() so that it cannot fire again while the new close event is
        // handled, which now finds no batch running.
        batchEndPoll_.stop();
        close();
    }
}

}  // namespace tzo::ui
