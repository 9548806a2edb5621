#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdlib>

namespace tzo::ui::test {

// Each UI test process keeps its profile, settings, locks and home in a
// temporary folder, set up before main() so that Qt and the document never
// see the real user's folders.
inline QTemporaryDir& userFolders() {
    static QTemporaryDir folder;
    return folder;
}

inline bool useTemporaryUserFolders() {
    const QByteArray root = userFolders().path().toLocal8Bit();
    for (const char* name : {"config", "runtime", "home"}) {
        QDir(userFolders().path()).mkpath(QString::fromLatin1(name));
    }
    ::setenv("XDG_CONFIG_HOME", (root + "/config").constData(), 1);
    ::setenv("XDG_RUNTIME_DIR", (root + "/runtime").constData(), 1);
    ::setenv("HOME", (root + "/home").constData(), 1);
    QFile::setPermissions(userFolders().path() + QStringLiteral("/runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return true;
}

inline const bool kUserFoldersReady = useTemporaryUserFolders();

// A path inside the test's temporary folder.
inline QString scratchPath(const QString& name) {
    return userFolders().path() + QLatin1Char('/') + name;
}

// The bytes of a file; empty when it cannot be read.
inline QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Makes `bytes` the whole content of `path`.
inline void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

}  // namespace tzo::ui::test
