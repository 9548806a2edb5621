#include "ui/app.h"

#include <QApplication>
#include <QFont>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <cstdio>

#include "document/tzo_editor_doc.h"
#include "platform/settings_location.h"
#include "ui/about_dialog.h"
#include "ui/command_line.h"
#include "ui/main_frame.h"
#include "ui/prompt_adapter.h"
#include "ui/recent_files.h"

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

QStringList argumentsAfterProgram(int argc, char** argv) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i) {
        arguments.append(QString::fromLocal8Bit(argv[i]));
    }
    return arguments;
}

void print(std::FILE* stream, const QString& text) {
    std::fputs(text.toLocal8Bit().constData(), stream);
}

}  // namespace

CtzoEditorApp::CtzoEditorApp(LaunchOptions options) : prompt_(std::make_unique<PromptAdapter>()) {
    CtzoEditorDoc::Options docOptions;
    docOptions.settingsPath = std::move(options.settingsPath);
    docOptions.saveSettingsOnExit = options.saveSettingsOnExit;
    doc_ = std::make_unique<CtzoEditorDoc>(*prompt_, std::move(docOptions));
    frame_ = std::make_unique<CMainFrame>(*doc_, *prompt_);
    prompt_->setParentWindow(frame_.get());
}

CtzoEditorApp::~CtzoEditorApp() {
    // The window goes first; the document then stops a batch still running
    // and waits for its worker before it writes the settings.
    frame_.reset();
    doc_.reset();
}

void CtzoEditorApp::setUpApplication(QApplication& app) {
    QApplication::setOrganizationName(QStringLiteral("tzoEditor"));
    QApplication::setApplicationName(QStringLiteral("tzoEditor"));
    QApplication::setApplicationDisplayName(QStringLiteral("tzoEditor"));
    QApplication::setApplicationVersion(QStringLiteral("1.5"));
    QApplication::setWindowIcon(programIcon());
    QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
    loadQtTranslations(app);
    addJapaneseFontFallback();
}

void CtzoEditorApp::showMainWindow() {
    frame_->recentFileMenu().loadFromSettings();
    frame_->show();
    frame_->activateWindow();
}

int runEditor(int argc, char** argv) {
    // --help and --version answer before Qt starts, so they work without a
    // display. Other options are judged once Qt has taken out its own.
    const CommandLine early = parseCommandLine(argumentsAfterProgram(argc, argv));
    if (early.action == CommandLine::Action::help) {
        print(stdout, helpText());
        return 0;
    }
    if (early.action == CommandLine::Action::version) {
        print(stdout, versionText());
        return 0;
    }

    QApplication app(argc, argv);
    const CommandLine line = parseCommandLine(QApplication::arguments().mid(1));
    if (line.action == CommandLine::Action::unknownOption) {
        print(stderr, QStringLiteral("tzoEditor: 不明なオプションです: %1\n\n%2")
                          .arg(line.unknownOption, helpText()));
        return 2;
    }
    CtzoEditorApp::setUpApplication(app);
    // Files named on the command line start a batch in a later version; for
    // now every launch is the plain one.

    CtzoEditorApp editor({settingsFilePath(), true});
    editor.showMainWindow();
    return QApplication::exec();
}

}  // namespace tzo::ui
