#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <array>

#include "document/text_commands.h"
#include "formats/settings_record.h"

class QAction;
class QMenu;
class QWidget;

namespace tzo {
class CtzoEditorDoc;
}

namespace tzo::ui {

class FileCommands;

// The recent-file list: the newest first, at most four paths, kept in the
// profile under "RecentFileList/File1" to "File4". The settings file keeps a
// copy (the working settings' mruPath), from which the list is rebuilt at
// every plain launch.
class RecentFiles final {
  public:
    static constexpr int kMaxEntries = 4;
    // Menu entries show at most this many characters of a path.
    static constexpr int kMenuPathLength = 30;

    // Puts `path` at the top, dropping an older copy and the oldest entry.
    static void addRecentFile(const QString& path);
    static QStringList entries();
    static void setEntries(const QStringList& paths);

    // The list from the settings' copy, newest first, without the entries
    // that are empty or no longer name an existing file.
    static void setMruFilePath(const WorkingSettings& settings);
    // The list into the settings' copy; entries beyond the list are emptied.
    static void getMruFilePath(WorkingSettings& settings);

    // "&1 /home/…/memo.txt": the entry's number and its path shortened to
    // kMenuPathLength characters.
    static QString menuText(int index, const QString& path);
    // Keeps the file name and as much of the folder, from the end, as fits;
    // what is left out becomes "…". A name too long by itself loses its
    // middle.
    static QString shortenPath(const QString& path, int maxLength = kMenuPathLength);
};

// The four recent-file commands of the File menu: each opens its entry as
// the text, after the question that guards a modified text. Without entries
// the greyed placeholder item shows instead.
class RecentFileMenu final : public QObject {
    Q_OBJECT

  public:
    static constexpr const char* kStatusTip = "指定のファイルを開く";

    RecentFileMenu(QMenu* fileMenu, QAction* placeholder, FileCommands& files, CtzoEditorDoc& doc,
                   QWidget* window);

    // End of a plain launch: the list is rebuilt from the settings' copy.
    void loadFromSettings();
    // The list into the settings' copy, as the program does before it ends.
    // Does nothing before loadFromSettings: a run that ended before its
    // start-up completed keeps the stored entries.
    void storeIntoSettings();

    // Opens entry `index` (0 is the newest).
    void openEntry(int index);
    // The list follows the file commands' outcomes.
    void followOutcome(const TextCommandOutcome& outcome);
    // Puts the list into the menu items.
    void refresh();

    QAction* entryAction(int index) const { return actions_[static_cast<std::size_t>(index)]; }

  private:
    FileCommands& files_;
    CtzoEditorDoc& doc_;
    QAction* placeholder_;
    std::array<QAction*, RecentFiles::kMaxEntries> actions_{};
    bool loaded_ = false;
};

}  // namespace tzo::ui
