/*
 * Tests the decision whether a display can be had, from three environment values and the Qt
 * command line arguments. The data rows set one source at a time, so a failing row points at the
 * source that was misread. The check takes its inputs as plain values, and the test needs no
 * window system of its own.
 */
#include <QtTest>

#include "string_lists.h"
#include "ui/shell/display_check.h"

using tzo::ui::test::toStd;

class DisplayCheckTest : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    void findsADisplay_data() {
        QTest::addColumn<QString>("display");
        QTest::addColumn<QString>("waylandDisplay");
        QTest::addColumn<QString>("qpaPlatform");
        QTest::addColumn<QStringList>("qtArguments");
        QTest::addColumn<bool>("found");
        // The baseline: with three empty strings and no arguments the answer must be no, which
        // shows that an empty value counts as not set.
        QTest::newRow("nothing set") << ""
                                     << ""
                                     << "" << QStringList{} << false;
        QTest::newRow("X server") << ":0"
                                  << ""
                                  << "" << QStringList{} << true;
        QTest::newRow("Wayland compositor") << ""
                                            << "wayland-0"
                                            << "" << QStringList{} << true;
        QTest::newRow("plugin in the environment") << ""
                                                   << ""
                                                   << "offscreen" << QStringList{} << true;
        // The option and its value are two separate list entries, as they would arrive in argv.
        QTest::newRow("plugin on the command line")
            << ""
            << ""
            << "" << QStringList{"-platform", "offscreen"} << true;
        QTest::newRow("plugin with Qt's double dash")
            << ""
            << ""
            << "" << QStringList{"--platform", "vnc"} << true;
        // The option stands last with nothing after it, so it names no plugin and must not count;
        // the lookup also must not read past the end of the list.
        QTest::newRow("option without its plugin") << ""
                                                   << ""
                                                   << "" << QStringList{"-platform"} << false;
        // A bare "offscreen" could be a file to open. It counts as a plugin just when it follows
        // the platform option.
        QTest::newRow("plugin name given as a file") << ""
                                                     << ""
                                                     << "" << QStringList{"offscreen"} << false;
    }
    void findsADisplay() {
        QFETCH(QString, display);
        QFETCH(QString, waylandDisplay);
        QFETCH(QString, qpaPlatform);
        QFETCH(QStringList, qtArguments);
        QFETCH(bool, found);
        const tzo::ui::DisplayEnvironment environment{
            display.toStdString(), waylandDisplay.toStdString(), qpaPlatform.toStdString()};
        QCOMPARE(tzo::ui::displayToBeHad(environment, toStd(qtArguments)), found);
    }
};

// Creates a QCoreApplication instead of a GUI application, so the test also runs on a machine
// without a display.
QTEST_GUILESS_MAIN(DisplayCheckTest)
#include "display_check_test.moc"
