#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

class QDBusPendingCallWatcher;

namespace tzo::ui {

// Tells when the desktop locks the screen, as far as it says so on D-Bus:
// the screen saver turning active on the session bus
// (org.freedesktop.ScreenSaver ActiveChanged(true), on /ScreenSaver or
// /org/freedesktop/ScreenSaver), or logind asking this login session to lock
// (org.freedesktop.login1.Session Lock on the system bus). Where a bus is
// missing (no desktop, a container) it stays silent.
class DesktopLockWatch final : public QObject {
    Q_OBJECT
  public:
    static constexpr const char* kLogindService = "org.freedesktop.login1";
    static constexpr const char* kLogindPath = "/org/freedesktop/login1";
    static constexpr const char* kLogindManager = "org.freedesktop.login1.Manager";
    static constexpr const char* kLogindSession = "org.freedesktop.login1.Session";
    static constexpr const char* kScreenSaver = "org.freedesktop.ScreenSaver";

    // Watches the user's session bus and the system bus.
    explicit DesktopLockWatch(QObject* parent = nullptr);
    // Watches the buses given; tests pass a bus of their own.
    DesktopLockWatch(QDBusConnection sessionBus, QDBusConnection systemBus,
                     QObject* parent = nullptr);

    // The object path logind gives the session `id` (XDG_SESSION_ID): every
    // byte that is not a letter or a digit, and a leading digit, becomes
    // "_" and two hex digits.
    static QString sessionPath(const QString& id);
    // The session object being watched for Lock; empty until logind named it.
    QString watchedSessionPath() const { return sessionPath_; }

  Q_SIGNALS:
    void locked();
    // The look-up of this process's login session has ended, found or not.
    void sessionLookupDone();

  private Q_SLOTS:
    void screenSaverActiveChanged(bool active);
    void sessionLocked();

  private:
    void watchScreenSaver();
    void findSession();
    void sessionFound(QDBusPendingCallWatcher* call);
    void watchSession(const QString& path);

    QDBusConnection sessionBus_;
    QDBusConnection systemBus_;
    QString sessionPath_;
};

}  // namespace tzo::ui
