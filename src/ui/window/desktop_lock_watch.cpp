#include "ui/window/desktop_lock_watch.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

#include <utility>

namespace tzo::ui {

namespace {

// Desktops differ in where they announce the screen saver: KDE on both
// paths, others on one of them.
constexpr const char* kScreenSaverPaths[] = {"/ScreenSaver", "/org/freedesktop/ScreenSaver"};
constexpr const char* kSessionPathPrefix = "/org/freedesktop/login1/session/";

QString latin1(const char* text) {
    return QString::fromLatin1(text);
}

}  // namespace

DesktopLockWatch::DesktopLockWatch(QObject* parent)
    : DesktopLockWatch(QDBusConnection::sessionBus(), QDBusConnection::systemBus(), parent) {}

DesktopLockWatch::DesktopLockWatch(QDBusConnection sessionBus, QDBusConnection systemBus,
                                   QObject* parent)
    : QObject(parent), sessionBus_(std::move(sessionBus)), systemBus_(std::move(systemBus)) {
    watchScreenSaver();
    findSession();
}

QString DesktopLockWatch::sessionPath(const QString& id) {
    QString path = latin1(kSessionPathPrefix);
    const QByteArray bytes = id.toUtf8();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const bool digit = c >= '0' && c <= '9';
        if (letter || (digit && i > 0)) {
            path += QLatin1Char(c);
        } else {
            path +=
                QStringLiteral("_%1").arg(static_cast<unsigned char>(c), 2, 16, QLatin1Char('0'));
        }
    }
    return path;
}

// The sender is not checked: whoever may talk on the user's own session bus
// could only make the window lock.
void DesktopLockWatch::watchScreenSaver() {
    if (!sessionBus_.isConnected()) {
        return;
    }
    for (const char* path : kScreenSaverPaths) {
        sessionBus_.connect(QString(), latin1(path), latin1(kScreenSaver),
                            QStringLiteral("ActiveChanged"), this,
                            SLOT(screenSaverActiveChanged(bool)));
    }
}

// Asked without waiting: start-up never hangs on a slow or missing logind.
void DesktopLockWatch::findSession() {
    if (!systemBus_.isConnected()) {
        return;
    }
    QDBusMessage ask =
        QDBusMessage::createMethodCall(latin1(kLogindService), latin1(kLogindPath),
                                       latin1(kLogindManager), QStringLiteral("GetSessionByPID"));
    ask << static_cast<quint32>(QCoreApplication::applicationPid());
    auto* call = new QDBusPendingCallWatcher(systemBus_.asyncCall(ask), this);
    connect(call, &QDBusPendingCallWatcher::finished, this, &DesktopLockWatch::sessionFound);
}

// A process outside any login session (started by a service manager, say)
// still finds its session through the variable the login left behind.
void DesktopLockWatch::sessionFound(QDBusPendingCallWatcher* call) {
    call->deleteLater();
    const QDBusPendingReply<QDBusObjectPath> reply = *call;
    if (reply.isValid()) {
        watchSession(reply.value().path());
    } else if (const QString id = qEnvironmentVariable("XDG_SESSION_ID"); !id.isEmpty()) {
        watchSession(sessionPath(id));
    }
    Q_EMIT sessionLookupDone();
}

void DesktopLockWatch::watchSession(const QString& path) {
    if (systemBus_.connect(latin1(kLogindService), path, latin1(kLogindSession),
                           QStringLiteral("Lock"), this, SLOT(sessionLocked()))) {
        sessionPath_ = path;
    }
}

void DesktopLockWatch::screenSaverActiveChanged(bool active) {
    if (active) {
        Q_EMIT locked();
    }
}

void DesktopLockWatch::sessionLocked() {
    Q_EMIT locked();
}

}  // namespace tzo::ui
