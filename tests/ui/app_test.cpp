#include <QApplication>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QtTest>

#include "editor_fixture.h"
#include "ui/command_line.h"

using tzo::ui::CtzoEditorApp;
using tzo::ui::EditorCommandLine;
using tzo::ui::parseEditorArguments;

Q_DECLARE_METATYPE(EditorCommandLine::Action)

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
    QCOMPARE(editor.frame().windowTitle(), QStringLiteral("無題.tzo"));
    QVERIFY(!QApplication::windowIcon().isNull());
    QCOMPARE(editor.editor().toPlainText(), QString());
}

QTEST_MAIN(AppTest)
#include "app_test.moc"
