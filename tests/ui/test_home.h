#pragma once

#include <QByteArray>
#include <QDir>
#include <QTemporaryDir>

namespace tzo::ui::test {

// Gives a test process configuration, runtime and home folders of its own, so
// that no test reads or writes a real user's settings, profile or locks.
// Create it before the first document or QSettings object.
class TestHome {
  public:
    TestHome() {
        QDir root(dir_.path());
        root.mkpath(QStringLiteral("config"));
        root.mkpath(QStringLiteral("runtime"));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(root.filePath(QStringLiteral("config"))));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(root.filePath(QStringLiteral("runtime"))));
        qputenv("HOME", QFile::encodeName(dir_.path()));
    }
    QString path() const { return dir_.path(); }
    QString filePath(const QString& name) const { return QDir(dir_.path()).filePath(name); }

  private:
    QTemporaryDir dir_;
};

}  // namespace tzo::ui::test
