#pragma once

#include <QString>
#include <QStringList>

namespace tzo::ui {

// The recent-file list: the newest first, at most four paths, kept in the
// profile under "RecentFileList/File1" to "File4".
class RecentFiles final {
  public:
    static constexpr int kMaxEntries = 4;

    // Puts `path` at the top, dropping an older copy and the oldest entry.
    static void addRecentFile(const QString& path);
    static QStringList entries();
};

}  // namespace tzo::ui
