#include "ui/shell/app.h"

#include <QApplication>
#include <QFont>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <algorithm>
#include <cstdio>

#include "document/tzo_editor_doc.h"
#include "platform/settings_location.h"
#include "platform/state_location.h"
#include "ui/adapters/prompt_adapter.h"
#include "ui/commands/batch_controller.h"
#include "ui/commands/file_commands.h"
#include "ui/commands/file_drop.h"
#include "ui/commands/launch_with_files.h"
#include "ui/commands/recent_files.h"
#include "ui/commands/recovery_timer.h"
#include "ui/dialogs/about_dialog.h"
#include "ui/dialogs/drag_start_dialog.h"
#include "ui/shell/command_line.h"
#include "ui/shell/display_check.h"
#include "ui/shell/window_session.h"
#include "ui/window/editor_view.h"
#include "ui/window/main_frame.h"
#include "ui/window/text_locker.h"

namespace tzo::ui {

namespace {

// Free Japanese fonts, preferred in this order, behind the desktop's own
// font: whichever is installed draws the kana and kanji.
const QStringList kJapaneseFallbackFonts = {
    QStringLiteral("Noto Sans CJK JP"), QStringLiteral("Noto Sans JP"),
    QStringLiteral("IPAexGothic"),      QStringLiteral("IPAGothic"),
    QStringLiteral("VL Gothic"),        QStringLiteral("TakaoGothic"),
};

void loadQtTranslations(QApplication& app) {
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    for (const char* catalogue : {"qtbase_ja", "qt_ja"}) {
        auto* translator = new QTranslator(&app);
        if (translator->load(QString::fromLatin1(catalogue), folder)) {
            QApplication::installTranslator(translator);
            return;
        }
        delete translator;
    }
}

void addJapaneseFontFallback() {
    QFont font = QApplication::font();
    QStringList families = font.families();
    if (families.isEmpty()) {
        families.append(font.family());
    }
    for (const QString& family : kJapaneseFallbackFonts) {
        if (!families.contains(family)) {
            families.append(family);
        }
    }
    font.setFamilies(families);
    QApplication::setFont(font);
}

void print(std::FILE* stream, const QString& text) {
    std::fputs(text.toLocal8Bit().constData(), stream);
}

// "tzoEditor: name: reason" on standard error; the name goes out as its
// bytes came in, so that the user can find it again whatever it holds.
void printSkipped(const SkippedName& skipped) {
    std::fputs("tzoEditor: ", stderr);
    std::fputs(skipped.name.c_str(), stderr);
    print(stderr, QStringLiteral(": %1\n").arg(QString::fromStdString(skipReasonText(skipped))));
}

}  // namespace

CtzoEditorApp::CtzoEditorApp(LaunchOptions options) : prompt_(std::make_unique<PromptAdapter>()) {
    CtzoEditorDoc::Options docOptions;
    docOptions.settingsPath = std::move(options.settingsPath);
    docOptions.saveSettingsOnExit = options.saveSettingsOnExit;
    doc_ = std::make_unique<CtzoEditorDoc>(*prompt_, std::move(docOptions));
    frame_ = std::make_unique<CMainFrame>(*doc_, *prompt_);
    prompt_->setParentWindow(frame_.get());
    QObject::connect(&frame_->batchController(), &BatchController::batchFinished,
                     [this](bool) { batchFinished(); });
    createFileDrop();
}

CtzoEditorApp::~CtzoEditorApp() {
    // A normal end: this editor's snapshot goes before the text does.
    recovery_.reset();
    drop_.reset();
    // A text still loaded or saved would hand its end to the window: the
    // worker is told that nobody takes its text or answers it any more, and
    // is waited for.
    if (doc_->textBusy()) {
        frame_->abandonFileWork();
        prompt_->answerWithoutAsking();
        doc_->waitForTextWork();
    }
    // A batch still running reports to the window's progress dialog, so it
    // is stopped before the window goes; nobody is left to answer its
    // questions any more. The document then writes the settings.
    BatchRunner& runner = doc_->batchRunner();
    if (runner.running()) {
        prompt_->answerWithoutAsking();
        runner.requestCancel();
        runner.wait();
    }
    frame_.reset();
    doc_.reset();
}

void CtzoEditorApp::setUpApplication(QApplication& app) {
    QApplication::setOrganizationName(QStringLiteral("tzoEditor"));
    QApplication::setApplicationName(QStringLiteral("tzoEditor"));
    // No display name: Qt would append it to every caption, and the
    // dialogs' captions begin with the program's name already. The main
    // window adds it to its own caption.
    QApplication::setApplicationVersion(QStringLiteral("1.5"));
    // Wayland shows no icon a program sets on its window: the compositor
    // finds it through the installed desktop file named by this id.
    QGuiApplication::setDesktopFileName(QStringLiteral("tzoEditor"));
    QApplication::setWindowIcon(programIcon());
    QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
    loadQtTranslations(app);
    addJapaneseFontFallback();
}

void CtzoEditorApp::createFileDrop() {
    DropActions actions;
    actions.allFilesMode = [this] { return isAllFilesMode(doc_->mode()); };
    actions.batchRunning = [this] { return doc_->batchRunner().running(); };
    // A drop on a locked window would show or replace the text: it waits
    // for the key.
    actions.whenTextIdle = [this](std::function<void()> drop) {
        frame_->textLocker().whenUnlocked([this, drop] { frame_->fileCommands().whenIdle(drop); });
    };
    actions.mayDiscardText = [this] { return frame_->fileCommands().confirmDiscard(); };
    actions.existingOutputs = [this](const std::vector<std::string>& paths) {
        return doc_->existingBatchOutputs(paths);
    };
    actions.openText = [this](const std::string& path) { openDroppedText(path); };
    actions.startBatch = [this](const std::vector<std::string>& paths) { runBatch(paths, {}); };
    drop_ = std::make_unique<WindowFileDrop>(*prompt_, std::move(actions), frame_.get());
    drop_->watch(frame_.get());
    drop_->watch(frame_->view()->editor()->viewport());
}

// A dropped text is opened as any other, but does not become a recent file.
void CtzoEditorApp::openDroppedText(const std::string& path) {
    frame_->fileCommands().open(QString::fromStdString(path), TextCommandOrigin::drop);
}

bool CtzoEditorApp::runBatch(const std::vector<std::string>& paths,
                             std::function<void()> whenDone) {
    whenBatchDone_ = std::move(whenDone);
    if (doc_->runBatch(paths)) {
        return true;
    }
    whenBatchDone_ = nullptr;
    return false;
}

void CtzoEditorApp::batchFinished() {
    std::function<void()> whenDone = std::move(whenBatchDone_);
    whenBatchDone_ = nullptr;
    if (whenDone) {
        whenDone();
    }
}

int CtzoEditorApp::runLaunchWithFiles(const std::vector<std::string>& candidates) {
    // Boxes stand on their own while the window is minimised.
    prompt_->setParentWindow(nullptr);
    LaunchActions actions;
    actions.showMinimised = [this] {
        frame_->setAttribute(Qt::WA_ShowWithoutActivating);
        frame_->showMinimized();
    };
    actions.reportSkipped = printSkipped;
    actions.existingOutputs = [this](const std::vector<std::string>& paths) {
        return doc_->existingBatchOutputs(paths);
    };
    actions.runBatch = [this](const std::vector<std::string>& paths) {
        return runBatch(paths, [this] { frame_->close(); });
    };
    CDragApStart dialog;
    switch (launchWithFiles(candidates, *prompt_, dialog, actions)) {
        case LaunchOutcome::refused:
            return 1;
        case LaunchOutcome::declined:
            frame_->close();
            return 0;
        case LaunchOutcome::batchStarted:
            break;
    }
    const int status = QApplication::exec();
    // A batch that did not run to its end (stopped, never started, or still
    // running and about to be stopped as the editor ends), or in which a file
    // failed, fails the run, as it does for tzocrypt, so that whoever started
    // it can tell.
    const BatchRunner& runner = doc_->batchRunner();
    const bool completed = !runner.running() && runner.lastEnd() == BatchEnd::completed;
    const std::vector<BatchFileOutcome> outcomes =
        completed ? runner.lastOutcomes() : std::vector<BatchFileOutcome>{};
    const bool allSucceeded =
        completed && std::all_of(outcomes.begin(), outcomes.end(), [](const BatchFileOutcome& o) {
            return o.status == TzoStatus::ok;
        });
    return status != 0 ? status : (allSucceeded ? 0 : 1);
}

void CtzoEditorApp::showMainWindow() {
    frame_->recentFileMenu().loadFromSettings();
    frame_->show();
    frame_->activateWindow();
}

void CtzoEditorApp::startRecovery(const std::string& folder) {
    recovery_ = std::make_unique<RecoveryTimer>(*doc_, *frame_->view()->editor(), folder);
    QObject::connect(recovery_.get(), &RecoveryTimer::restored,
                     [this] { frame_->fileCommands().showPathInCaption(); });
    QObject::connect(&frame_->textLocker(), &TextLocker::aboutToLock, recovery_.get(),
                     &RecoveryTimer::textLocking);
    recovery_->offerLeftBehind(frame_.get(), *prompt_);
}

namespace {

std::vector<std::string> argumentsFrom(int argc, char** argv) {
    return std::vector<std::string>(argv + std::min(argc, 1), argv + argc);
}

}  // namespace

int runEditor(int argc, char** argv) {
    // --help and --version answer before Qt starts, so they work without a
    // display. Other options are judged once Qt has taken out its own.
    const EditorCommandLine early = parseEditorArguments(argumentsFrom(argc, argv));
    if (early.action == EditorCommandLine::Action::help) {
        print(stdout, helpText());
        return 0;
    }
    if (early.action == EditorCommandLine::Action::version) {
        print(stdout, versionText());
        return 0;
    }

    // Qt would take "-style" for its own even after "--": it sees only the
    // arguments before it.
    const int qtCount = qtArgumentCount(argc, argv);
    const std::vector<std::string> afterOptions(argv + qtCount, argv + argc);
    if (!displayToBeHad(displayEnvironmentOfProcess(), argumentsFrom(qtCount, argv))) {
        print(stderr, noDisplayMessage());
        return 1;
    }
    int qtArgc = qtCount;
    QApplication app(qtArgc, argv);
    std::vector<std::string> arguments = argumentsFrom(qtArgc, argv);
    arguments.insert(arguments.end(), afterOptions.begin(), afterOptions.end());
    const EditorCommandLine line = parseEditorArguments(arguments);
    if (line.action == EditorCommandLine::Action::usageError) {
        print(stderr, QStringLiteral("tzoEditor: 不明なオプションです: %1\n\n%2")
                          .arg(QString::fromLocal8Bit(line.badOption.c_str()), helpText()));
        return 2;
    }
    CtzoEditorApp::setUpApplication(app);

    if (line.action == EditorCommandLine::Action::processFiles) {
        // Nothing of this run is kept: the settings file stays as it was.
        CtzoEditorApp editor({settingsFilePath(), false});
        closeOnTerminationSignal(editor.frame());
        return editor.runLaunchWithFiles(line.candidates);
    }
    CtzoEditorApp editor({settingsFilePath(), true});
    reportWhenShown(editor.frame());
    closeOnTerminationSignal(editor.frame());
    editor.showMainWindow();
    editor.startRecovery(recoveryFolderPath());
    return QApplication::exec();
}

}  // namespace tzo::ui
