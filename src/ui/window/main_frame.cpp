/*
 * Builds the editor's main window and ties the document, the text view, the file commands and the
 * dialogs together through Qt signals and listeners. User commands go from the shared actions to
 * the controllers; progress and settings changes come back from the document through listeners and
 * are drawn on the window's own thread. busyChanged switches commands off and on around a load or
 * save, and an atomic flag carries a stop request to the worker. Timers refresh the status bar and
 * watch for the end of a batch. Closing may take several passes: closeEvent refuses the event
 * while work is running and arranges for close() to be called again.
 */
#include "ui/window/main_frame.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QStatusBar>
#include <QToolBar>

#include <algorithm>
#include <cstdint>
#include <utility>

#include "ui/adapters/prompt_adapter.h"
#include "ui/adapters/text_view_adapter.h"
#include "ui/commands/batch_controller.h"
#include "ui/commands/file_commands.h"
#include "ui/commands/find_controller.h"
#include "ui/commands/recent_files.h"
#include "ui/dialogs/about_dialog.h"
#include "ui/dialogs/find_replace.h"
#include "ui/dialogs/progress_dialog.h"
#include "ui/dialogs/set_dialog.h"
#include "ui/dialogs/tool_bar_customize.h"
#include "ui/profile/auto_lock_setting.h"
#include "ui/profile/profile.h"
#include "ui/window/caret_indicator.h"
#include "ui/window/desktop_lock_watch.h"
#include "ui/window/editor_view.h"
#include "ui/window/idle_watch.h"
#include "ui/window/secret_clipboard.h"
#include "ui/window/status_panes.h"
#include "ui/window/text_locker.h"

namespace tzo::ui {

namespace {

// How often the status bar follows the caret.
constexpr int kStatusRefreshMs = 16;
// Five times a second is enough for the lock keys, which are polled apart from the caret.
constexpr int kLockKeysRefreshMs = 200;
// A close that waits for a batch follows the worker's end by about this long at most, as long as
// the event loop is free.
constexpr int kBatchEndPollMs = 20;
// How often the progress bar follows a large text being loaded or saved.
constexpr int kProgressMs = 50;
// How long a note such as a search that wrapped round stays in the status bar.
constexpr int kNoteMs = 5000;

}  // namespace

// Members are initialised in the order the class declares them, not in the order listed here.
// actions_ must stay declared before view_, and progress_ before batches_, because the later one
// is built from the earlier one.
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
      stopShortcut_(new QShortcut(QKeySequence(Qt::Key_Escape), this)),
      secretClipboard_(new SecretClipboard(QGuiApplication::clipboard(), this)),
      desktopLockWatch_(new DesktopLockWatch(this)) {
    findReplace_->setEditor(view_->editor());
    findReplace_->setShownCuts([this] { return view_->textView().shownCuts(); });
    connectSecretClipboard();
    // The view and, in its place while locked, the lock screen.
    textLocker_ = new TextLocker(doc_, *view_, *fileCommands_, prompt_, this);
    connect(desktopLockWatch_, &DesktopLockWatch::locked, this, &CMainFrame::desktopLocked);
    // The order of the next calls matters: createToolBar looks up a menu made by createMenus,
    // connectTextLocker needs the recent-file entries made there too, and the timers below need
    // the panes made by createStatusBar.
    createMenus();
    createToolBar();
    createStatusBar();
    connectActions();
    connectTextLocker();
    // chooseLook also writes the look back, so a stored number outside the known range is replaced
    // by the default at start-up.
    chooseLook(readStoredLook());
    view_->initialUpdate();
    // Comes after connectTextLocker, so that a change of the caption made here already reaches the
    // lock command.
    fileCommands_->showPathInCaption();
    resize(800, 600);

    connect(&statusTimer_, &QTimer::timeout, this, &CMainFrame::refreshStatus);
    statusTimer_.start(kStatusRefreshMs);
    connect(&lockKeysTimer_, &QTimer::timeout, panes_, &StatusPanes::refreshLockKeys);
    lockKeysTimer_.start(kLockKeysRefreshMs);
    // Only connected here; closeEvent starts this timer when a close has to wait for a batch.
    connect(&batchEndPoll_, &QTimer::timeout, this, &CMainFrame::closeWhenBatchEnded);
    connect(&view_->textView(), &TextViewAdapter::loadProgress, this,
            &CMainFrame::showLoadProgress);
    connect(fileCommands_, &FileCommands::busyChanged, this, &CMainFrame::busyChanged);
    // The caption's modified mark follows the text, also into the document
    // that a load puts in the editor's place.
    connect(view_->editor(), &QPlainTextEdit::modificationChanged, this,
            &QWidget::setWindowModified);
    connect(&view_->textView(), &TextViewAdapter::textReplaced, this,
            [this] { setWindowModified(view_->editor()->document()->isModified()); });
    connect(panes_, &StatusPanes::stopRequested, this, &CMainFrame::stopLoading);
    // An enabled shortcut would take Escape away from the rest of the window, so busyChanged
    // enables it only during a load or save.
    stopShortcut_->setEnabled(false);
    connect(stopShortcut_, &QShortcut::activated, this, [this] {
        // The shortcut is on during saves too, so the button's visibility decides whether Escape
        // may stop anything.
        if (panes_->stopButton()->isVisible()) {
            panes_->stopButton()->click();
        }
    });
    // Told on the worker; drawn on this thread.
    // The mode text follows each change of the settings, wherever it is made.
    doc_.setSettingsListener([this] {
        // Runs at once when the settings change on this thread, and is queued when they change on
        // another.
        QMetaObject::invokeMethod(this, &CMainFrame::updateStatusText, Qt::AutoConnection);
    });
    // Every batch of the document reports to this window's progress dialog.
    doc_.setBatchEvents(batches_->events(doc_.batchRunner()));
    doc_.setProgressListener([this](TextFileStep step, std::int64_t done, std::int64_t total) {
        // Queued, so the worker goes on without waiting for the drawing. The values are captured
        // by copy because they are used after this call has returned.
        QMetaObject::invokeMethod(
            this, [this, step, done, total] { showFileProgress(step, done, total); },
            Qt::QueuedConnection);
        // False once a stop has been requested; the flag is atomic because it is set on the
        // window's thread.
        return !loadStopRequested_.load();
    });
    updateStatusText();
    refreshStatus();
}

// The recent-file list goes into the settings before the document writes
// them at the end of the program.
CMainFrame::~CMainFrame() {
    // The document is only referenced here and can outlive the window. Its listeners hold this
    // window or its batch controller, so they are taken out before those are destroyed.
    doc_.setProgressListener({});
    doc_.setBatchEvents({});
    doc_.setSettingsListener({});
    recentFiles_->storeIntoSettings();
}

// Pieces of a text that is kept encrypted are marked as secret on their way
// out, and cleared from the clipboard after the time of the profile.
void CMainFrame::connectSecretClipboard() {
    secretClipboard_->setClearSeconds(SecretClipboard::storedClearSeconds());
    connect(setDialog_, &CSetDialog::settingsStored, secretClipboard_,
            [this] { secretClipboard_->setClearSeconds(SecretClipboard::storedClearSeconds()); });
    view_->editor()->setCopyMarker([this](QMimeData& piece) {
        // The path is looked at on each copy, so saving the text under another kind of name
        // changes the marking from the next copy on.
        if (endsWithKind(doc_.docPath(), "tzo")) {
            secretClipboard_->mark(piece);
        }
    });
}

void CMainFrame::desktopLocked() {
    // When the text does get locked, the clipboard is cleared by the hidingText handler set up in
    // connectTextLocker. This branch covers a text that cannot be locked.
    if (!lockText()) {
        secretClipboard_->clearIfStillOurs();
    }
}

void CMainFrame::createMenus() {
    const EditorActions& a = actions_;
    QMenu* file = menuBar()->addMenu(QStringLiteral("ファイル(&F)"));
    file->addActions({a.fileNew, a.fileOpen, a.fileSave, a.fileSaveAs});
    file->addSeparator();
    file->addAction(a.fileLock);
    file->addSeparator();
    file->addAction(a.recentFilesPlaceholder);
    file->addSeparator();
    file->addAction(a.fileExit);
    // Needs the placeholder already in the menu. connectTextLocker and busyChanged later reach the
    // entries through this object.
    recentFiles_ = new RecentFileMenu(file, a.recentFilesPlaceholder, *fileCommands_, doc_, this);

    QMenu* edit = menuBar()->addMenu(QStringLiteral("編集(&E)"));
    edit->addActions({a.editUndo, a.editRedo});
    edit->addSeparator();
    edit->addActions({a.editCut, a.editCopy, a.editPaste, a.editDelete});
    edit->addSeparator();
    edit->addActions({a.editSelectAll, a.editDateTime});
    edit->addSeparator();
    edit->addActions(
        {a.editFind, a.editFindNext, a.editFindPrevious, a.editReplace, a.editGoToLine});

    QMenu* view = menuBar()->addMenu(QStringLiteral("表示(&V)"));
    QMenu* bars = view->addMenu(QStringLiteral("ツール バーとドッキング ウィンドウ(&T)"));
    // createToolBar finds the menu by this name, so both strings must change together.
    bars->setObjectName(QStringLiteral("barsMenu"));
    QMenu* looks = view->addMenu(QStringLiteral("アプリケーションの外観(&A)"));
    QMenu* office2007 = nullptr;
    const QList<LookMenuEntry> entries = lookMenuEntries();
    // The index serves both lists: entry i of lookMenuEntries describes action i of a.looks. A
    // different order in one of them would put actions under the wrong menu.
    for (int i = 0; i < entries.size(); ++i) {
        if (!entries[i].inOffice2007Menu) {
            looks->addAction(a.looks[i]);
            continue;
        }
        // Made at the first entry that belongs in it, so the submenu stands where that entry is in
        // the list, after Visual Studio 2008.
        if (office2007 == nullptr) {
            office2007 = looks->addMenu(QStringLiteral("Office 2007(&7)"));
        }
        office2007->addAction(a.looks[i]);
    }
    view->addSeparator();
    view->addActions({a.viewWordWrap, a.viewLineNumbers, a.viewFont});
    QMenu* zoom = view->addMenu(QStringLiteral("ズーム(&Z)"));
    zoom->addActions({a.viewZoomIn, a.viewZoomOut, a.viewZoomReset});
    QMenu* lineBreaks = view->addMenu(QStringLiteral("改行コード"));
    lineBreaks->addActions(a.lineBreakGroup->actions());
    // Editing can change the kind of line breaks at any time, so the mark is worked out just
    // before the menu opens.
    connect(lineBreaks, &QMenu::aboutToShow, this, &CMainFrame::markLineBreaks);

    QMenu* encoding = menuBar()->addMenu(QStringLiteral("文字コード(&C)"));
    encoding->addActions(a.encodingActions());
    encoding->addSeparator();
    encoding->addMenu(QStringLiteral("指定した文字コードで開き直す"))
        ->addActions(a.reopenInEncoding);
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
    // The stored layout is read first and then put on the bar; applying alone would show the
    // layout as constructed.
    toolBarLayout_->load();
    toolBarLayout_->apply();

    // The search goes down through nested menus. It gives null if createMenus has not run, and the
    // pointer is used below without a test.
    QMenu* bars = menuBar()->findChild<QMenu*>(QStringLiteral("barsMenu"));
    QAction* toolBarShown = toolBar_->toggleViewAction();
    toolBarShown->setText(QStringLiteral("標準(&T)"));
    bars->addActions({toolBarShown, a.viewStatusBar});
    bars->addSeparator();
    bars->addAction(a.viewCustomize);
}

void CMainFrame::createStatusBar() {
    // Every later use of panes_, from the timers to the progress display, relies on this having
    // run in the constructor.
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
    connect(a.fileLock, &QAction::triggered, this, &CMainFrame::lockByCommand);
    // Bound to toggled rather than triggered, so that a change of the mark made by code also shows
    // or hides the bar.
    connect(a.viewStatusBar, &QAction::toggled, statusBar(), &QWidget::setVisible);
    connect(a.viewCustomize, &QAction::triggered, this, &CMainFrame::customizeToolBar);
    connect(a.settingsEncryption, &QAction::triggered, this, &CMainFrame::showSettingsDialog);
    connect(a.helpAbout, &QAction::triggered, this, &CMainFrame::showAboutDialog);
    for (QAction* look : a.looks) {
        // triggered is not sent by setChecked, so the marks that chooseLook sets do not call it
        // again. The look is read from the action's data when the command is used.
        connect(look, &QAction::triggered, this,
                [this, look] { chooseLook(static_cast<Look>(look->data().toInt())); });
    }
    connect(a.editFind, &QAction::triggered, findReplace_, &FindReplaceController::showFind);
    connect(a.editReplace, &QAction::triggered, findReplace_, &FindReplaceController::showReplace);
    connect(a.editFindNext, &QAction::triggered, findReplace_,
            &FindReplaceController::findNextAgain);
    connect(a.editFindPrevious, &QAction::triggered, findReplace_,
            &FindReplaceController::findPreviousAgain);
    connect(findReplace_, &FindReplaceController::noted, this,
            [this](const QString& note) { statusBar()->showMessage(note, kNoteMs); });
    const std::pair<QAction*, LineBreakStyle> conversions[] = {
        {a.lineBreakCrlf, LineBreakStyle::crlf},
        {a.lineBreakLf, LineBreakStyle::lf},
        {a.lineBreakCr, LineBreakStyle::cr}};
    // The array ends with this function, so each lambda keeps its own copy of the style.
    for (const auto& [action, style] : conversions) {
        connect(action, &QAction::triggered, this,
                [this, style] { view_->textView().convertLineBreaks(style); });
    }
    for (QAction* reopen : a.reopenInEncoding) {
        connect(reopen, &QAction::triggered, files, [files, reopen] {
            files->reopenAs(static_cast<TextEncoding>(reopen->data().toInt()));
        });
    }
}

// While locked, what would show, change or replace the text is off; the
// lock command follows the text's name, which the caption shows; idle time
// locks as the command does.
void CMainFrame::connectTextLocker() {
    const EditorActions& a = actions_;
    QList<QAction*> off = {a.fileNew,      a.fileOpen,     a.fileSave,          a.fileSaveAs,
                           a.fileLock,     a.editUndo,     a.editRedo,          a.editCut,
                           a.editCopy,     a.editPaste,    a.editDelete,        a.editSelectAll,
                           a.editDateTime, a.editFind,     a.editFindNext,      a.editFindPrevious,
                           a.editReplace,  a.editGoToLine, a.settingsEncryption};
    off.append(a.reopenInEncoding);  // one per encoding
    // Entries are taken by slot up to the maximum, not by how many files are listed now, so a slot
    // filled later is covered as well.
    for (int i = 0; i < RecentFiles::kMaxEntries; ++i) {
        off.append(recentFiles_->entryAction(i));
    }
    textLocker_->turnOffWhileLocked(off, {a.lineBreakGroup, a.encodingGroup});
    connect(textLocker_, &TextLocker::hidingText, this, [this] {
        secretClipboard_->clearIfStillOurs();
        // The dialog pointer can be null, so it is tested before the dialog is closed.
        if (FindReplaceDialog* dialog = findReplace_->dialog()) {
            dialog->close();
        }
        // It can show the key in clear.
        if (setDialog_->isVisible()) {
            setDialog_->reject();
        }
    });
    // Only a path of the kind "tzo" enables the lock command. The signal reports later changes of
    // the caption, so the direct call below sets the first state.
    const auto followName = [this] {
        actions_.fileLock->setEnabled(endsWithKind(doc_.docPath(), "tzo"));
    };
    connect(this, &QWidget::windowTitleChanged, this, followName);
    followName();
    idleWatch_ = new IdleWatch(this);
    idleWatch_->setMinutes(readAutoLockMinutes());
    // The minutes are read again whenever the settings dialog stores, so a new idle time takes
    // effect without a restart.
    connect(setDialog_, &CSetDialog::settingsStored, idleWatch_,
            [this] { idleWatch_->setMinutes(readAutoLockMinutes()); });
    // Goes straight to lockText and not to lockByCommand, since nobody may be there to answer a
    // question. The returned bool is dropped.
    connect(idleWatch_, &IdleWatch::idle, this, &CMainFrame::lockText);
}

bool CMainFrame::lockText() {
    return textLocker_->lock();
}

void CMainFrame::lockByCommand() {
    // ensureFileKey is called only when typedForFile is not set. If it returns false, nothing is
    // locked and the text stays on screen.
    if (!doc_.fileCipher().typedForFile && !doc_.ensureFileKey()) {
        return;
    }
    lockText();
}

void CMainFrame::updateStatusText() {
    panes_->showMode(doc_.mode());
}

// Runs about 60 times a second from statusTimer_, so whatever is added here must stay cheap.
void CMainFrame::refreshStatus() {
    panes_->showCaret(view_->caretPosition());
    panes_->showLineBreaks(lineBreakText(view_->textView().lineBreakMix()));
}

QString CMainFrame::lineBreakText(TextViewAdapter::LineBreakMix mix) {
    switch (mix) {
        case TextViewAdapter::LineBreakMix::lf:
            return QStringLiteral("LF");
        case TextViewAdapter::LineBreakMix::cr:
            return QStringLiteral("CR");
        case TextViewAdapter::LineBreakMix::mixed:
            return QStringLiteral("混在");
        // Leaves the switch for the return below, which also gives any value outside the enum a
        // text.
        case TextViewAdapter::LineBreakMix::crlf:
            break;
    }
    return QStringLiteral("CRLF");
}

// The menu's mark names the text's one kind of line break; a mixed text has
// none marked.
void CMainFrame::markLineBreaks() {
    const EditorActions& a = actions_;
    // Cleared first because the mixed case checks nothing and would otherwise keep the mark from
    // an earlier opening. setChecked does not send triggered, so marking never converts the text.
    for (QAction* action : a.lineBreakGroup->actions()) {
        action->setChecked(false);
    }
    switch (view_->textView().lineBreakMix()) {
        case TextViewAdapter::LineBreakMix::crlf:
            a.lineBreakCrlf->setChecked(true);
            break;
        case TextViewAdapter::LineBreakMix::lf:
            a.lineBreakLf->setChecked(true);
            break;
        case TextViewAdapter::LineBreakMix::cr:
            a.lineBreakCr->setChecked(true);
            break;
        case TextViewAdapter::LineBreakMix::mixed:
            break;
    }
}

void CMainFrame::chooseLook(Look look) {
    // Restyling every widget can take a moment. Each override needs its own restore, so an early
    // return added in between would leave the wait cursor on.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    look_ = look;
    applyLook(look);
    for (QAction* action : actions_.looks) {
        // A look without a menu item, such as 212, matches no action and leaves them all unmarked.
        action->setChecked(action->data().toInt() == static_cast<int>(look));
    }
    // Stores the look as chosen, not the scheme it was drawn with: 212 stays 212 even when it
    // shows the colours of 215.
    storeLook(look);
    QApplication::restoreOverrideCursor();
}

void CMainFrame::showSettingsDialog() {
    setDialog_->run(&doc_);
}

void CMainFrame::showAboutDialog() {
    CAboutDlg dialog(this);
    dialog.exec();
}

void CMainFrame::customizeToolBar() {
    ToolBarCustomizeDialog dialog(*toolBarLayout_, this);
    dialog.exec();
}

void CMainFrame::showFileProgress(TextFileStep step, qint64 done, qint64 total) {
    switch (step) {
        case TextFileStep::decrypting:
            // Decrypting belongs to a load and may be stopped; the two steps below belong to a
            // save and may not. Qt's progress bar replaces %p with the percentage.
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

void CMainFrame::showLoadProgress(qint64 done, qint64 total) {
    showProgress(QStringLiteral("読み込み中 %p%"), done, total, true);
}

void CMainFrame::showProgress(const QString& format, qint64 done, qint64 total, bool stoppable) {
    // The end of a step is always shown: a question may follow it.
    const bool stepEnds = done >= total;
    // Reports less than 50 ms after the last one drawn are dropped: of reports at 0, 20 and 60 ms,
    // the one at 20 is skipped. An invalid timer means nothing has been drawn for this work yet,
    // so the first report always shows.
    if (!stepEnds && sinceProgressShown_.isValid() && sinceProgressShown_.elapsed() < kProgressMs) {
        return;
    }
    // Multiplying before dividing keeps the fraction: 3 of 4 gives 300 / 4 = 75, where 3 / 4 would
    // already be 0. A total of 0 gives 0 percent, and a count beyond the total stays at 100.
    const qint64 percent = total > 0 ? std::clamp<qint64>(done * 100 / total, 0, 100) : 0;
    panes_->showFileProgress(format, static_cast<int>(percent), stoppable);
    // Restarted only after drawing, so dropped reports do not push the next update further away.
    sinceProgressShown_.start();
}

// What changes the text, or starts another load or save, is off while one
// runs; closes and drops wait in FileCommands::whenIdle.
void CMainFrame::busyChanged(bool busy) {
    // Makes the first report of the next load or save count as due, however recently the last one
    // was drawn.
    sinceProgressShown_.invalidate();
    if (busy) {
        // A stop left over from earlier work would make the progress listener return false at the
        // first report of this one.
        loadStopRequested_ = false;
        view_->textView().acceptLoads();
    } else {
        panes_->hideFileProgress();
    }
    // Enabled for saves as well; the shortcut's handler then checks whether the stop button is
    // visible.
    stopShortcut_->setEnabled(busy);
    view_->setBusy(busy);
    const EditorActions& a = actions_;
    for (QAction* command : {a.fileNew, a.fileOpen, a.fileSave, a.fileSaveAs}) {
        command->setEnabled(!busy);
    }
    for (int i = 0; i < RecentFiles::kMaxEntries; ++i) {
        recentFiles_->entryAction(i)->setEnabled(!busy);
    }
}

void CMainFrame::abandonFileWork() {
    // Unlike stopLoading, this does not ask whether work is running. The flag is set before the
    // view refuses texts, so a worker released by the refusal already finds the stop request.
    loadStopRequested_ = true;
    view_->textView().refuseWorkerTexts();
}

// Checks in turn for a running load or save, for a modified text and for a running batch. Where it
// must wait, it ignores the event and has close() called again later, so the checks are passed
// anew from the top until nothing holds the window open.
void CMainFrame::closeEvent(QCloseEvent* event) {
    if (fileCommands_->isBusy()) {
        // A load ends at its next piece; a save is finished first. Then the
        // close comes again.
        stopLoading();
        fileCommands_->whenIdle([this] { close(); });
        event->ignore();
        return;
    }
    // Remembers the answer across passes: the close() that follows the end of a batch would
    // otherwise ask the same question a second time.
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
        // Starting a timer that already runs only restarts it, so a second attempt to close during
        // the wait does no harm.
        batchEndPoll_.start(kBatchEndPollMs);
        event->ignore();
        return;
    }
    // From here on the window really closes, so nothing needs refreshing any more. Stopping a
    // timer that never ran has no effect.
    batchEndPoll_.stop();
    statusTimer_.stop();
    lockKeysTimer_.stop();
    closingAfterBatch_ = false;
    event->accept();
}

void CMainFrame::stopLoading() {
    if (!fileCommands_->isBusy()) {
        return;
    }
    // Two places are told: the flag is returned to the worker at its next progress report, and the
    // text view stops taking in the text.
    loadStopRequested_ = true;
    view_->textView().stopLoading();
}

void CMainFrame::closeWhenBatchEnded() {
    if (!doc_.batchRunner().running()) {
        // Stopped before close(), so that the poll cannot fire again while the closing goes on.
        // closeEvent then finds the discard already confirmed and no batch running.
        batchEndPoll_.stop();
        close();
    }
}

}  // namespace tzo::ui
