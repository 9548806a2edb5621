/*
 * Keeps the recent-file list in numbered profile keys with no copy in memory: adding a path reads
 * the stored list, reorders it and writes it back.
 */
#include "ui/recent_files.h"

#include "ui/profile.h"

namespace tzo::ui {

namespace {

QString entryKey(int index) {
    return QStringLiteral("RecentFileList/File%1").arg(index + 1);
}

}  // namespace

QStringList RecentFiles::entries() {
    const auto profile = openProfile();
    QStringList paths;
    for (int i = 0; i < kMaxEntries; ++i) {
        const QString path = profile->value(entryKey(i)).toString();
        if (!path.isEmpty()) {
            paths.append(path);
        }
    }
    return paths;
}

void RecentFiles::addRecentFile(const QString& path) {
    QStringList paths = entries();
    paths.removeAll(path);
    paths.prepend(path);
    const auto profile = openProfile();
    // With four stored paths a new one makes five, and the fifth is not written; slots beyond a
    // shorter list are removed.
    for (int i = 0; i < kMaxEntries; ++i) {
        if (i < paths.size()) {
            profile->setValue(entryKey(i), paths[i]);
        } else {
            profile->remove(entryKey(i));
        }
    }
}

}  // namespace tzo::ui
