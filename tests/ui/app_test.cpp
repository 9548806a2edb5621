#include <QApplication>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QtTest>

#include "editor_fixture.h"
#include "ui/command_line.h"

using tzo::ui::CommandLine;
using tzo::ui::CtzoEditorApp;
using tzo::ui::parseCommandLine;

Q_DECLARE_METATYPE(CommandLine::Action)

class AppTest : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    void initTestCase();
    void commandLine_data();
    void commandLine();
    void qtDialogsSpeakJapanese();
    void japaneseFontFallbackIsSet();
    void plainLaunchShowsTheUntitledText();
};

void AppTest::initTestCase() {
    CtzoEditorApp::setUpApplication(*qApp);
}

void AppTest::commandLine_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<CommandLine::Action>("action");
    QTest::addColumn<QStringList>("files");
    using A = CommandLine::Action;
    QTest::newRow("plain launch") << QStringList() << A::run << QStringList();
    QTest::newRow("files") << QStringList({"a.txt", "b c.tzo"}) << A::run
                           << QStringList({"a.txt", "b c.tzo"});
    QTest::newRow("help") << QStringList({"a.txt", "--help"}) << A::help << QStringList({"a.txt"});
    QTest::newRow("version after an unknown option")
        << QStringList({"--platform", "offscreen", "--version"}) << A::version
        << QStringList({"offscreen"});
    QTest::newRow("unknown option")
        << QStringList({"--frobnicate"}) << A::unknownOption << QStringList();
    QTest::newRow("dash file after --")
        << QStringList({"--", "--help"}) << A::run << QStringList({"--help"});
}

void AppTest::commandLine() {
    QFETCH(QStringList, arguments);
    QFETCH(CommandLine::Action, action);
    QFETCH(QStringList, files);
    const CommandLine line = parseCommandLine(arguments);
    QCOMPARE(line.action, action);
    QCOMPARE(line.files, files);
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
    QCOMPARE(editor.frame().windowTitle(), QStringLiteral("無題.tzo"));
    QVERIFY(!QApplication::windowIcon().isNull());
    QCOMPARE(editor.editor().toPlainText(), QString());
}

QTEST_MAIN(AppTest)
#include "app_test.moc"
