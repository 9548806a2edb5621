/*
 * Passes only when the tests run on Qt's offscreen platform plugin.
 */
#include <QtTest>

class SmokeTest : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    void qtRunsOffscreen() {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("offscreen"));
    }
};

QTEST_MAIN(SmokeTest)
#include "smoke_test.moc"
