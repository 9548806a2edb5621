#include <QApplication>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTemporaryFile>
#include <QtTest>

#include <unistd.h>

#include "editor_fixture.h"
#include "ui/shell/command_line.h"

using tzo::ui::CtzoEditorApp;
using tzo::ui::EditorCommandLine;
using tzo::ui::parseEditorArguments;

Q_DECLARE_METATYPE(EditorCommandLine::Action)

namespace {

// What the process writes to standard error while it lives.
class StandardErrorCapture {
  public:
    StandardErrorCapture() {
        if (file_.open()) {
            std::fflush(stderr);
            saved_ = ::dup(STDERR_FILENO);
            ::dup2(file_.handle(), STDERR_FILENO);
        }
    }
    ~StandardErrorCapture() { restore(); }
    StandardErrorCapture(const StandardErrorCapture&) = delete;
    StandardErrorCapture& operator=(const StandardErrorCapture&) = delete;

    QByteArray take() {
        restore();
        file_.seek(0);
        return file_.readAll();
    }

  private:
    void restore() {
        if (saved_ >= 0) {
            std::fflush(stderr);
            ::dup2(saved_, STDERR_FILENO);
            ::close(saved_);
            saved_ = -1;
        }
    }
    QTemporaryFile file_;
    int saved_ = -1;
};

}  // namespace

class AppTest : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    void initTestCase();
    void commandLine_data();
    void commandLine();
    void qtDialogsSpeakJapanese();
    void japaneseFontFallbackIsSet();
    void plainLaunchShowsTheUntitledText();
    void launchWithMissingNameSaysSoOnStandardErrorAndInABox();
};

void AppTest::initTestCase() {
    CtzoEditorApp::setUpApplication(*qApp);
}

void AppTest::commandLine_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<EditorCommandLine::Action>("action");
    QTest::addColumn<QStringList>("files");
    using A = EditorCommandLine::Action;
    QTest::newRow("plain launch") << QStringList() << A::edit << QStringList();
    QTest::newRow("files") << QStringList({"a.txt", "b c.tzo"}) << A::processFiles
                           << QStringList({"a.txt", "b c.tzo"});
    QTest::newRow("help") << QStringList({"a.txt", "--help"}) << A::help << QStringList();
    QTest::newRow("version after an unknown option")
        << QStringList({"--platform", "offscreen", "--version"}) << A::version << QStringList();
    QTest::newRow("unknown option")
        << QStringList({"--frobnicate"}) << A::usageError << QStringList();
    QTest::newRow("dash file after --")
        << QStringList({"--", "--help"}) << A::processFiles << QStringList({"--help"});
}

void AppTest::commandLine() {
    QFETCH(QStringList, arguments);
    QFETCH(EditorCommandLine::Action, action);
    QFETCH(QStringList, files);
    std::vector<std::string> args;
    for (const QString& a : arguments) {
        args.push_back(a.toStdString());
    }
    const EditorCommandLine line = parseEditorArguments(args);
    QCOMPARE(line.action, action);
    QStringList candidates;
    for (const std::string& c : line.candidates) {
        candidates << QString::fromStdString(c);
    }
    QCOMPARE(candidates, files);
}

void AppTest::qtDialogsSpeakJapanese() {
    QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    QCOMPARE(buttons.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("キャンセル"));
}

void AppTest::japaneseFontFallbackIsSet() {
    QVERIFY(QApplication::font().families().contains(QStringLiteral("Noto Sans CJK JP")));
}

void AppTest::plainLaunchShowsTheUntitledText() {
    tzo::ui::test::EditorFixture editor;
    QCOMPARE(editor.frame().windowTitle(), QStringLiteral("無題.tzo[*] — tzoEditor"));
    QVERIFY(!QApplication::windowIcon().isNull());
    QCOMPARE(editor.editor().toPlainText(), QString());
}

// `tzoEditor typo.txt` ends with status 1, but not without a word.
void AppTest::launchWithMissingNameSaysSoOnStandardErrorAndInABox() {
    tzo::ui::test::EditorFixture editor;
    const QString typo = tzo::ui::test::scratchPath(QStringLiteral("typo.txt"));
    StandardErrorCapture capture;
    const int status = editor.app().runLaunchWithFiles({typo.toStdString()});
    const QString said = QString::fromLocal8Bit(capture.take());
    QCOMPARE(status, 1);
    QVERIFY2(said.startsWith(QStringLiteral("tzoEditor: %1: ファイルが見つかりません").arg(typo)),
             qPrintable(said));
    QCOMPARE(editor.shown.size(), std::size_t{1});
    QVERIFY(editor.shown.front().text.endsWith(typo));
}

QTEST_MAIN(AppTest)
#include "app_test.moc"
