#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QtTest>

#include <memory>

#include "ui/window/desktop_lock_watch.h"
#include "ui_test_env.h"

using tzo::ui::DesktopLockWatch;

namespace {

constexpr int kWaitMs = 10'000;

// A bus daemon of the test's own, so that no real desktop is touched; it
// stands in for the session bus and for the system bus alike.
class PrivateBus {
  public:
    PrivateBus() {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty()) {
            return;
        }
        process_.start(daemon, {QStringLiteral("--session"), QStringLiteral("--print-address"),
                                QStringLiteral("--nofork")});
        while (process_.waitForReadyRead(kWaitMs) && !process_.canReadLine()) {
        }
        address_ = QString::fromUtf8(process_.readLine()).trimmed();
    }
    ~PrivateBus() {
        for (const QString& name : names_) {
            QDBusConnection::disconnectFromBus(name);
        }
        process_.terminate();
        process_.waitForFinished(kWaitMs);
    }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    bool running() const { return !address_.isEmpty(); }
    // A connection of its own under `name`.
    QDBusConnection connect(const QString& name) {
        names_ << name;
        return QDBusConnection::connectToBus(address_, name);
    }

  private:
    QProcess process_;
    QString address_;
    QStringList names_;
};

// The part of logind that the watch asks: which session a process is in.
class FakeLogind final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
  public:
    explicit FakeLogind(QString session) : session_(std::move(session)) {}
    quint32 askedPid = 0;

  public Q_SLOTS:
    QDBusObjectPath GetSessionByPID(quint32 pid) {
        askedPid = pid;
        return QDBusObjectPath(session_);
    }

  private:
    QString session_;
};

void sendSignal(QDBusConnection& bus, const QString& path, const char* interface,
                const QString& name, const QVariantList& arguments = {}) {
    QDBusMessage message = QDBusMessage::createSignal(path, QString::fromLatin1(interface), name);
    message.setArguments(arguments);
    QVERIFY(bus.send(message));
}

}  // namespace

class DesktopLockWatchTest : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    void init();
    void screenSaverTurningActiveLocks_data();
    void screenSaverTurningActiveLocks();
    void logindLockOfThisSessionLocks_data();
    void logindLockOfThisSessionLocks();
    void noBusIsSilent();
    void sessionPathFollowsLogindEscaping_data();
    void sessionPathFollowsLogindEscaping();

  private:
    std::unique_ptr<PrivateBus> bus_;
};

void DesktopLockWatchTest::init() {
    bus_ = std::make_unique<PrivateBus>();
    if (!bus_->running()) {
        QSKIP("dbus-daemon is not installed (scripts/install-deps.sh installs it)");
    }
}

void DesktopLockWatchTest::screenSaverTurningActiveLocks_data() {
    QTest::addColumn<QString>("path");
    QTest::newRow("KDE's path") << QStringLiteral("/ScreenSaver");
    QTest::newRow("the standard path") << QStringLiteral("/org/freedesktop/ScreenSaver");
}

// The screen saver going off does not lock: the signals arrive in order, so
// one lock after "off, on" means "off" did nothing.
void DesktopLockWatchTest::screenSaverTurningActiveLocks() {
    QFETCH(QString, path);
    QDBusConnection desktop = bus_->connect(QStringLiteral("desktop"));
    DesktopLockWatch watch(bus_->connect(QStringLiteral("watch")),
                           QDBusConnection(QStringLiteral("no system bus")));
    QSignalSpy locks(&watch, &DesktopLockWatch::locked);
    sendSignal(desktop, path, DesktopLockWatch::kScreenSaver, QStringLiteral("ActiveChanged"),
               {false});
    sendSignal(desktop, path, DesktopLockWatch::kScreenSaver, QStringLiteral("ActiveChanged"),
               {true});
    QVERIFY(locks.wait(kWaitMs));
    QCOMPARE(locks.count(), 1);
}

void DesktopLockWatchTest::logindLockOfThisSessionLocks_data() {
    QTest::addColumn<bool>("managerAnswers");
    QTest::addColumn<QString>("sessionPath");
    QTest::newRow("logind names the session")
        << true << QStringLiteral("/org/freedesktop/login1/session/_32");
    QTest::newRow("logind does not know the process: XDG_SESSION_ID")
        << false << QStringLiteral("/org/freedesktop/login1/session/c7");
}

// A lock of another session goes unnoticed; the lock of this one is seen.
void DesktopLockWatchTest::logindLockOfThisSessionLocks() {
    QFETCH(bool, managerAnswers);
    QFETCH(QString, sessionPath);
    qputenv("XDG_SESSION_ID", "c7");
    QDBusConnection logind = bus_->connect(QStringLiteral("logind"));
    QVERIFY(logind.registerService(QString::fromLatin1(DesktopLockWatch::kLogindService)));
    FakeLogind manager(sessionPath);
    if (managerAnswers) {
        QVERIFY(logind.registerObject(QString::fromLatin1(DesktopLockWatch::kLogindPath), &manager,
                                      QDBusConnection::ExportAllSlots));
    }
    DesktopLockWatch watch(QDBusConnection(QStringLiteral("no session bus")),
                           bus_->connect(QStringLiteral("watch")));
    QSignalSpy lookedUp(&watch, &DesktopLockWatch::sessionLookupDone);
    QVERIFY(lookedUp.wait(kWaitMs));
    QCOMPARE(watch.watchedSessionPath(), sessionPath);
    if (managerAnswers) {
        QCOMPARE(manager.askedPid, static_cast<quint32>(QCoreApplication::applicationPid()));
    }

    QSignalSpy locks(&watch, &DesktopLockWatch::locked);
    sendSignal(logind, QStringLiteral("/org/freedesktop/login1/session/_35"),
               DesktopLockWatch::kLogindSession, QStringLiteral("Lock"));
    sendSignal(logind, sessionPath, DesktopLockWatch::kLogindSession, QStringLiteral("Lock"));
    QVERIFY(locks.wait(kWaitMs));
    QCOMPARE(locks.count(), 1);
    qunsetenv("XDG_SESSION_ID");
}

// As on a build machine or in a container: no bus, no word on the terminal.
void DesktopLockWatchTest::noBusIsSilent() {
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    const QDBusConnection nowhere = QDBusConnection::connectToBus(
        QStringLiteral("unix:path=%1/no-bus").arg(QDir::tempPath()), QStringLiteral("nowhere"));
    QVERIFY(!nowhere.isConnected());
    DesktopLockWatch watch(nowhere, nowhere);
    QVERIFY(watch.watchedSessionPath().isEmpty());
    QDBusConnection::disconnectFromBus(QStringLiteral("nowhere"));
}

void DesktopLockWatchTest::sessionPathFollowsLogindEscaping_data() {
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("path");
    QTest::newRow("a number") << QStringLiteral("12")
                              << QStringLiteral("/org/freedesktop/login1/session/_312");
    QTest::newRow("letters first")
        << QStringLiteral("c1") << QStringLiteral("/org/freedesktop/login1/session/c1");
    QTest::newRow("punctuation") << QStringLiteral("a-b_c")
                                 << QStringLiteral("/org/freedesktop/login1/session/a_2db_5fc");
}

void DesktopLockWatchTest::sessionPathFollowsLogindEscaping() {
    QFETCH(QString, id);
    QFETCH(QString, path);
    QCOMPARE(DesktopLockWatch::sessionPath(id), path);
}

QTEST_MAIN(DesktopLockWatchTest)
#include "desktop_lock_watch_test.moc"
