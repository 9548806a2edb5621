/*
 * Keeps a bounded list of recently used paths in the profile and shows it as entries of a menu.
 * The profile is the shared state: the list is read from it afresh for each change, refresh or
 * opening, and the menu keeps only its reusable actions. The document's settings hold a second
 * copy, which is loaded into the profile at one point and written back at others. Loading has to
 * come first, as storing does nothing until then.
 */
#include "ui/commands/recent_files.h"

#include <QAction>
#include <QFileInfo>
#include <QMenu>
#include <QWidget>

#include "document/tzo_editor_doc.h"
#include "ui/commands/file_commands.h"
#include "ui/profile/profile.h"

namespace tzo::ui {

namespace {

const QString kEllipsis = QStringLiteral("…");

// Keys count from one, so index 0 is stored under "RecentFileList/File1".
QString entryKey(int index) {
    return QStringLiteral("RecentFileList/File%1").arg(index + 1);
}

// The middle of a name that does not fit by itself, keeping its end (and so
// its extension) a little longer than its start.
QString elideMiddle(const QString& name, int maxLength) {
    // An odd remainder favours the end: with maxLength 10, one place goes to the ellipsis and 9
    // are kept, 4 from the start and 5 from the end.
    const int kept = maxLength - static_cast<int>(kEllipsis.size());
    const int head = kept / 2;
    return name.left(head) + kEllipsis + name.right(kept - head);
}

}  // namespace

QStringList RecentFiles::entries() {
    const auto profile = openProfile();
    QStringList paths;
    for (int i = 0; i < kMaxEntries; ++i) {
        const QString path = profile->value(entryKey(i)).toString();
        // Empty slots are skipped, so a path's index in the result can be lower than its slot:
        // with only File1 and File3 set, the indexes are 0 and 1.
        if (!path.isEmpty()) {
            paths.append(path);
        }
    }
    return paths;
}

void RecentFiles::setEntries(const QStringList& paths) {
    const auto profile = openProfile();
    for (int i = 0; i < kMaxEntries; ++i) {
        if (i < paths.size()) {
            profile->setValue(entryKey(i), paths[i]);
        } else {
            // Clearing the slots beyond a shorter list keeps its former entries from coming back.
            profile->remove(entryKey(i));
        }
    }
}

void RecentFiles::addRecentFile(const QString& path) {
    QStringList paths = entries();
    // A path already listed moves to the top instead of appearing twice. Only an exactly equal
    // string counts as the same path.
    paths.removeAll(path);
    paths.prepend(path);
    setEntries(paths.mid(0, kMaxEntries));
}

// Replaces the whole profile list, keeping the order of the fields but dropping empty ones and
// paths that are not existing files.
void RecentFiles::setMruFilePath(const WorkingSettings& settings) {
    QStringList paths;
    for (const RecentPathField& field : settings.mruPath) {
        const std::u16string text = field.text();
        const QString path = QString::fromStdU16String(text);
        if (!path.isEmpty() && QFileInfo(path).isFile()) {
            paths.append(path);
        }
    }
    setEntries(paths);
}

// Each field is either filled or cleared, so no earlier path lingers in the settings. A path that
// does not fit leaves a gap between its neighbours.
void RecentFiles::getMruFilePath(WorkingSettings& settings) {
    const QStringList paths = entries();
    for (int i = 0; i < kMaxEntries; ++i) {
        RecentPathField& field = settings.mruPath[static_cast<std::size_t>(i)];
        // A path too long for its field is left out rather than cut.
        if (i >= paths.size() || !field.setText(paths[i].toStdU16String())) {
            field.clear();
        }
    }
}

QString RecentFiles::menuText(int index, const QString& path) {
    QString shown = shortenPath(path);
    // A single ampersand would mark a shortcut key in the menu. Doubling comes after shortening,
    // so the length limit counts shown characters and no pair is cut in half.
    shown.replace(QLatin1Char('&'), QStringLiteral("&&"));
    // The path is filled in last, so a "%1" within it is not taken for a placeholder.
    return QStringLiteral("&%1 %2").arg(index + 1).arg(shown);
}

// Keeps the file name and as many of the nearest folders as fit. With a limit of 14,
// "/home/work/docs/a.txt" becomes "/…/docs/a.txt" (13 characters), since adding "work/" would make
// 18.
QString RecentFiles::shortenPath(const QString& path, int maxLength) {
    if (path.size() <= maxLength) {
        return path;
    }
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const QString name = path.mid(slash + 1);
    // "/…/" in front of an absolute path, "…/" in front of a relative one.
    const QString lead = (path.startsWith(QLatin1Char('/')) ? QStringLiteral("/") : QString()) +
                         kEllipsis + QLatin1Char('/');
    // When there is no folder part, or the name does not fit behind the lead, the name stands
    // alone and is elided only if it is itself too long.
    if (slash < 0 || lead.size() + name.size() > maxLength) {
        return name.size() <= maxLength ? name : elideMiddle(name, maxLength);
    }
    QString tail = name;
    const QStringList folders = path.left(slash).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (qsizetype i = folders.size() - 1; i >= 0; --i) {
        const QString longer = folders[i] + QLatin1Char('/') + tail;
        if (lead.size() + longer.size() > maxLength) {
            break;
        }
        tail = longer;
    }
    return lead + tail;
}

RecentFileMenu::RecentFileMenu(QMenu* fileMenu, QAction* placeholder, FileCommands& files,
                               CtzoEditorDoc& doc, QWidget* window)
    : QObject(window), files_(files), doc_(doc), placeholder_(placeholder) {
    for (int i = 0; i < RecentFiles::kMaxEntries; ++i) {
        auto* action = new QAction(window);
        action->setStatusTip(QString::fromUtf8(kStatusTip));
        action->setVisible(false);
        connect(action, &QAction::triggered, this, [this, i] { openEntry(i); });
        // Inserting each action before the placeholder leaves them in list order above it.
        fileMenu->insertAction(placeholder, action);
        actions_[static_cast<std::size_t>(i)] = action;
    }
    connect(fileMenu, &QMenu::aboutToShow, this, &RecentFileMenu::refresh);
    connect(&files, &FileCommands::commandFinished, this, &RecentFileMenu::followOutcome);
    refresh();
}

void RecentFileMenu::loadFromSettings() {
    RecentFiles::setMruFilePath(doc_.settings());
    loaded_ = true;
    refresh();
}

void RecentFileMenu::storeIntoSettings() {
    // Before loading, the profile may hold a different list, which would overwrite the paths in
    // the settings.
    if (!loaded_) {
        return;
    }
    doc_.updateSettings([](WorkingSettings& s) { RecentFiles::getMruFilePath(s); });
}

void RecentFileMenu::refresh() {
    const QStringList paths = RecentFiles::entries();
    for (int i = 0; i < RecentFiles::kMaxEntries; ++i) {
        QAction* action = actions_[static_cast<std::size_t>(i)];
        action->setVisible(i < paths.size());
        if (i < paths.size()) {
            action->setText(RecentFiles::menuText(i, paths[i]));
            action->setToolTip(paths[i]);
        }
    }
    placeholder_->setVisible(paths.isEmpty());
}

void RecentFileMenu::openEntry(int index) {
    if (!files_.confirmDiscard()) {
        return;
    }
    // The list is read again after the question, and an index it no longer covers opens nothing.
    const QStringList paths = RecentFiles::entries();
    if (index >= 0 && index < paths.size()) {
        files_.open(paths[index], TextCommandOrigin::recentList);
    }
}

// Texts opened through the menu and through the list, and texts saved under
// a new name, enter the list; a dropped text does not. An entry that no
// longer loads keeps its place at the top of the list.
void RecentFileMenu::followOutcome(const TextCommandOutcome& outcome) {
    const bool fromList = outcome.origin == TextCommandOrigin::recentList;
    const bool enters =
        (outcome.command == TextCommand::open &&
         (fromList || (outcome.succeeded() && outcome.origin == TextCommandOrigin::menu))) ||
        (outcome.command == TextCommand::saveAs && outcome.succeeded());
    if (!enters || outcome.result == TextCommandResult::refused) {
        return;
    }
    RecentFiles::addRecentFile(QString::fromStdString(outcome.path));
    // Opening from the list updates the settings at once; other additions change only the profile
    // and the menu here.
    if (fromList) {
        storeIntoSettings();
    }
    refresh();
}

}  // namespace tzo::ui
