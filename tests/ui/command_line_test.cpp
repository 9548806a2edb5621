#include <QtTest>

#include "string_lists.h"
#include "ui/shell/command_line.h"

using Action = tzo::ui::EditorCommandLine::Action;
Q_DECLARE_METATYPE(Action)

using tzo::ui::test::toStd;

class CommandLineTest : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    // The arguments arrive as the shell split them: quotes are gone and a
    // name with blanks is one argument.
    void readsArguments_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<Action>("action");
        QTest::addColumn<QStringList>("candidates");
        QTest::newRow("no arguments") << QStringList{} << Action::edit << QStringList{};
        QTest::newRow("two names") << QStringList{"a.txt", "b.txt"} << Action::processFiles
                                   << QStringList{"a.txt", "b.txt"};
        QTest::newRow("quoted names with blanks")
            << QStringList{"my file.txt", "other file.tzo"} << Action::processFiles
            << QStringList{"my file.txt", "other file.tzo"};
        QTest::newRow("empty argument alone")
            << QStringList{""} << Action::processFiles << QStringList{};
        QTest::newRow("empty argument ends the list")
            << QStringList{"a.txt", "", "b.txt", "--bogus"} << Action::processFiles
            << QStringList{"a.txt"};
        QTest::newRow("blank argument ends the list")
            << QStringList{"a.txt", "  ", "b.txt"} << Action::processFiles << QStringList{"a.txt"};
        QTest::newRow("names keep their blanks")
            << QStringList{" a.txt "} << Action::processFiles << QStringList{" a.txt "};
        QTest::newRow("double dash ends the options")
            << QStringList{"--", "-style", "--help"} << Action::processFiles
            << QStringList{"-style", "--help"};
        QTest::newRow("double dash alone") << QStringList{"--"} << Action::edit << QStringList{};
        QTest::newRow("second double dash is a name")
            << QStringList{"--", "--"} << Action::processFiles << QStringList{"--"};
        QTest::newRow("single dash is a name")
            << QStringList{"-"} << Action::processFiles << QStringList{"-"};
        QTest::newRow("help") << QStringList{"a.txt", "--help"} << Action::help << QStringList{};
        QTest::newRow("short help") << QStringList{"-h"} << Action::help << QStringList{};
        QTest::newRow("version") << QStringList{"--version"} << Action::version << QStringList{};
        QTest::newRow("unknown option")
            << QStringList{"--frobnicate", "a.txt"} << Action::usageError << QStringList{};
    }
    void readsArguments() {
        QFETCH(QStringList, args);
        QFETCH(Action, action);
        QFETCH(QStringList, candidates);
        const tzo::ui::EditorCommandLine line = tzo::ui::parseEditorArguments(toStd(args));
        QCOMPARE(line.action, action);
        QVERIFY(line.candidates == toStd(candidates));
    }

    void unknownOptionIsNamed() {
        QCOMPARE(tzo::ui::parseEditorArguments({"-x"}).badOption, std::string("-x"));
    }

    void qtSeesOnlyTheArgumentsBeforeDoubleDash() {
        std::string program = "tzoEditor", style = "-style", fusion = "fusion", dashes = "--",
                    name = "-platform";
        char* argv[] = {program.data(), style.data(), fusion.data(), dashes.data(), name.data()};
        QCOMPARE(tzo::ui::qtArgumentCount(5, argv), 3);
        QCOMPARE(tzo::ui::qtArgumentCount(3, argv), 3);
    }

    void helpTellsThatFilesRunAsABatch() {
        const QString help = tzo::ui::helpText();
        QVERIFY(help.contains(QStringLiteral("まとめて暗号化・復号化します")));
        QVERIFY(help.contains(QStringLiteral("processes them as a batch")));
    }
};

QTEST_GUILESS_MAIN(CommandLineTest)
#include "command_line_test.moc"
