/*
 * Takes the recent-files list through a whole editor, from opening files by menu command to the
 * entries left in the settings file. The list is reached through static calls on RecentFiles and
 * outlives a single editor, so init() empties it before each case, and some cases empty it again
 * to imitate a new process. A typical run builds a fixture on a settings file name, calls
 * loadFromSettings(), opens files and waits for them, then calls finish() before the file is read
 * back. Two fixtures built in turn on the same name stand for two launches.
 */
#include <QtTest>

#include <QAction>

#include <memory>

#include "editor_fixture.h"
#include "formats/init_file.h"
#include "ui/commands/file_commands.h"
#include "ui/commands/recent_files.h"

using tzo::ui::RecentFileMenu;
using tzo::ui::RecentFiles;
using tzo::ui::test::EditorFixture;
using tzo::ui::test::scratchPath;

using tzo::ui::test::readAll;

namespace {

// A plain text file in the test's folder; returns its path.
QString writeText(const QString& name, const QByteArray& content) {
    const QString path = scratchPath(name);
    QFile file(path);
    // A short write counts as a failure just like a failed open. qFatal() ends the whole run,
    // since the cases mean nothing without their files.
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size()) {
        qFatal("cannot write %s", qPrintable(path));
    }
    return path;
}

// Puts a fixed answer in place of the file dialog, runs the ordinary open command and waits until
// the file work is over. The chooser stays installed after this function returns, so it holds the
// path by value.
void openThroughFileMenu(EditorFixture& editor, const QString& path) {
    editor.frame().fileCommands().setFileChooser(
        [path](const tzo::ui::FileDialogRequest&) { return path; });
    editor.frame().fileCommands().openFile();
    QVERIFY(editor.waitForFileWork());
}

// The recent files that the settings file holds.
QStringList storedEntries(const QString& settingsPath) {
    // Reads through a separate CInitFile and not through an editor's settings, so the result is
    // what the disk holds.
    tzo::CInitFile file(settingsPath.toStdString());
    file.setDefaults();
    file.loadFile();
    QStringList paths;
    // Empty fields are not filtered out. Cases that store fewer than four files therefore look at
    // the first item and do not compare the whole list.
    for (const auto& field : file.record().mruPath) {
        paths << QString::fromStdU16String(field.text());
    }
    return paths;
}

}  // namespace

class RecentFilesTest : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void init();
    void menuTextsAreNumberedAndShortened_data();
    void menuTextsAreNumberedAndShortened();
    void fiveOpenedFilesLeaveTheNewestFour();
    void openingTheThirdEntryMovesItFirst();
    void deletedFileIsDroppedAtTheNextLaunch();
    void launchWithFilesLeavesTheStoredEntries();
    void runEndingBeforeStartUpCompletedKeepsTheStoredEntries();
    void cancelAtTheDiscardQuestionChangesNothing();
    void entryThatNoLongerLoadsKeepsTheTextsPathAndMovesFirst();
};

void RecentFilesTest::init() {
    RecentFiles::setEntries({});
}

void RecentFilesTest::menuTextsAreNumberedAndShortened_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("text");

    QTest::newRow("shortPathWhole") << 0 << "/tmp/memo.txt"
                                    << "&1 /tmp/memo.txt";
    // Exactly 30 characters, the longest length that is still shown whole.
    QTest::newRow("thirtyCharactersWhole") << 1 << "/home/user/docs/a/b/memo00.txt"
                                           << "&2 /home/user/docs/a/b/memo00.txt";
    // Keeping "/documents" behind the ellipsis would make 35 characters, so leading folders go
    // until the rest fits; what is left here has 25.
    QTest::newRow("folderElidedFromTheStart") << 2 << "/home/user/documents/projects/2026/memo.txt"
                                              << "&3 /…/projects/2026/memo.txt";
    // The name alone has 28 characters. Putting "/…/" in front would make 31, one too many, so the
    // folder part vanishes altogether.
    QTest::newRow("onlyTheNameFits") << 3 << "/home/user/a-long-file-name-here-00.txt"
                                     << "&4 a-long-file-name-here-00.txt";
    // The name has 45 characters. Its first 14, the ellipsis and its last 15 add up to exactly 30,
    // and the extension survives.
    QTest::newRow("nameTooLongLosesItsMiddle")
        << 0 << "/x/this-file-name-is-much-longer-than-thirty.txt"
        << "&1 this-file-name…than-thirty.txt";
    // In a menu text a single ampersand marks the access key, so the one in the name is doubled.
    // The one before the number stays single and makes the digit the key.
    QTest::newRow("ampersandShownAsItself") << 0 << "/tmp/R&D.txt"
                                            << "&1 /tmp/R&&D.txt";
}

void RecentFilesTest::menuTextsAreNumberedAndShortened() {
    QFETCH(int, index);
    QFETCH(QString, path);
    QFETCH(QString, text);
    const QString shown = RecentFiles::menuText(index, path);
    QCOMPARE(shown, text);
    // The limit holds for the shortened path, not for the number put before it: the second row's
    // menu text has 33 characters.
    QVERIFY(RecentFiles::shortenPath(path).size() <= 30);
}

void RecentFilesTest::fiveOpenedFilesLeaveTheNewestFour() {
    EditorFixture editor(QStringLiteral("five.ini"));
    // This start-up step decides whether the run may change the stored list:
    // runEndingBeforeStartUpCompletedKeepsTheStoredEntries() leaves it out and expects the old
    // entries to stay.
    editor.frame().recentFileMenu().loadFromSettings();
    QStringList paths;
    for (const char* name : {"A.txt", "B.txt", "C.txt", "D.txt", "E.txt"}) {
        paths << writeText(QString::fromLatin1(name), name);
        openThroughFileMenu(editor, paths.last());
    }
    // The newest comes first: after A, B, C, D, E the list reads E, D, C, B, and paths[0] has
    // dropped out.
    QCOMPARE(RecentFiles::entries(), (QStringList{paths[4], paths[3], paths[2], paths[1]}));
    RecentFileMenu& menu = editor.frame().recentFileMenu();
    menu.refresh();
    // Actions are counted from 0 but numbered from 1, so action 0 carries the text that starts
    // with "&1".
    QCOMPARE(menu.entryAction(0)->text(), RecentFiles::menuText(0, paths[4]));
    QCOMPARE(menu.entryAction(0)->statusTip(), QStringLiteral("指定のファイルを開く"));
    QVERIFY(menu.entryAction(3)->isVisible());
    QVERIFY(!editor.frame().actions().recentFilesPlaceholder->isVisible());
    // The run has to end before the settings file is read, so that the comparison sees what a
    // closed editor leaves.
    editor.finish();
    QCOMPARE(storedEntries(scratchPath(QStringLiteral("five.ini"))),
             (QStringList{paths[4], paths[3], paths[2], paths[1]}));
}

void RecentFilesTest::openingTheThirdEntryMovesItFirst() {
    EditorFixture editor(QStringLiteral("third.ini"));
    editor.frame().recentFileMenu().loadFromSettings();
    const QString a = writeText(QStringLiteral("third-A.txt"), "text of A");
    const QString b = writeText(QStringLiteral("third-B.txt"), "text of B");
    const QString c = writeText(QStringLiteral("third-C.txt"), "text of C");
    for (const QString& path : {a, b, c}) {
        openThroughFileMenu(editor, path);
    }
    // Opening a, b, c in turn gives the list c, b, a, so index 2 is a.
    editor.frame().recentFileMenu().entryAction(2)->trigger();
    QVERIFY(editor.waitForFileWork());
    QCOMPARE(editor.editor().toPlainText(), QStringLiteral("text of A"));
    QCOMPARE(editor.frame().windowTitle(), tzo::ui::FileCommands::captionFor(a));
    QCOMPARE(QString::fromStdString(editor.doc().docPath()), a);
    // The entry is moved, not added a second time: c, b, a becomes a, c, b.
    QCOMPARE(RecentFiles::entries(), (QStringList{a, c, b}));
    // The settings' copy follows at once.
    QCOMPARE(QString::fromStdU16String(editor.doc().settings().mruPath[0].text()), a);
}

void RecentFilesTest::deletedFileIsDroppedAtTheNextLaunch() {
    const QString a = writeText(QStringLiteral("gone-A.txt"), "A");
    const QString b = writeText(QStringLiteral("gone-B.txt"), "B");
    const QString c = writeText(QStringLiteral("gone-C.txt"), "C");
    {
        // The first launch lives in its own scope, so its fixture is gone before the second one is
        // built on the same settings file.
        EditorFixture editor(QStringLiteral("gone.ini"));
        editor.frame().recentFileMenu().loadFromSettings();
        for (const QString& path : {a, b, c}) {
            openThroughFileMenu(editor, path);
        }
        editor.finish();
    }
    // The stored list is c, b, a, so the dead path lies in the middle and the order of the
    // remaining two can be checked.
    QVERIFY(QFile::remove(b));
    RecentFiles::setEntries({});  // the list comes back from the settings file
    EditorFixture editor(QStringLiteral("gone.ini"));
    editor.frame().recentFileMenu().loadFromSettings();
    QCOMPARE(RecentFiles::entries(), (QStringList{c, a}));
    // The entry is dropped silently; the user gets no message about it.
    QVERIFY(editor.shown.empty());
}

void RecentFilesTest::launchWithFilesLeavesTheStoredEntries() {
    const QString a = writeText(QStringLiteral("batch-A.txt"), "A");
    const QString b = writeText(QStringLiteral("batch-B.txt"), "B");
    {
        EditorFixture editor(QStringLiteral("batch.ini"));
        editor.frame().recentFileMenu().loadFromSettings();
        openThroughFileMenu(editor, a);
        editor.finish();
    }
    // Keeping the whole file as bytes makes a change to any setting visible, not just one to the
    // recent files.
    const QByteArray before = readAll(scratchPath(QStringLiteral("batch.ini")));
    {
        // With false as the second argument the stored entries are not taken into the settings:
        // the first slot is empty although the file holds a.
        EditorFixture editor(QStringLiteral("batch.ini"), false);
        QVERIFY(editor.doc().settings().mruPath[0].isEmpty());
        openThroughFileMenu(editor, b);
        editor.finish();
    }
    QCOMPARE(readAll(scratchPath(QStringLiteral("batch.ini"))), before);
    // Equal bytes would also be found if the first run had stored nothing, so the entry itself is
    // checked too.
    QCOMPARE(storedEntries(scratchPath(QStringLiteral("batch.ini"))).first(), a);
}

void RecentFilesTest::runEndingBeforeStartUpCompletedKeepsTheStoredEntries() {
    const QString a = writeText(QStringLiteral("early-A.txt"), "A");
    {
        EditorFixture editor(QStringLiteral("early.ini"));
        editor.frame().recentFileMenu().loadFromSettings();
        openThroughFileMenu(editor, a);
        editor.finish();
    }
    // A new process would begin with an empty list. That empty list must not replace the stored
    // entry when the next run ends.
    RecentFiles::setEntries({});
    {
        // Start-up never reached the recent-file list.
        EditorFixture editor(QStringLiteral("early.ini"));
        editor.finish();
    }
    QCOMPARE(storedEntries(scratchPath(QStringLiteral("early.ini"))).first(), a);
}

void RecentFilesTest::cancelAtTheDiscardQuestionChangesNothing() {
    EditorFixture editor(QStringLiteral("cancel.ini"));
    editor.frame().recentFileMenu().loadFromSettings();
    const QString a = writeText(QStringLiteral("cancel-A.txt"), "A");
    const QString b = writeText(QStringLiteral("cancel-B.txt"), "B");
    openThroughFileMenu(editor, a);
    openThroughFileMenu(editor, b);
    // Typing marks the document as modified, which is what brings up the question when another
    // file is opened.
    QTest::keyClicks(&editor.editor(), QStringLiteral("typed"));
    const QString text = editor.editor().toPlainText();
    // The answer is queued before the entry is triggered, because the question comes up while the
    // open command is under way.
    editor.answers.push_back(tzo::MessageAnswer::cancel);
    // Forgets messages from the two earlier opens, so the count below covers this attempt alone.
    editor.shown.clear();
    // The list is b, a at this point, so index 1 is a.
    editor.frame().recentFileMenu().entryAction(1)->trigger();
    QVERIFY(editor.waitForFileWork());
    QCOMPARE(editor.shown.size(), std::size_t{1});
    QCOMPARE(editor.shown[0].text, QStringLiteral("現在のデータを破棄して良いですか？"));
    QCOMPARE(editor.shown[0].style, tzo::MessageStyle::question);
    QCOMPARE(editor.editor().toPlainText(), text);
    QVERIFY(editor.editor().document()->isModified());
    // A cancelled open does not count as a use of a, so the order stays b, a.
    QCOMPARE(RecentFiles::entries(), (QStringList{b, a}));
    QCOMPARE(QString::fromStdString(editor.doc().docPath()), b);
}

// Saving after a failed open must not overwrite the file that failed.
void RecentFilesTest::entryThatNoLongerLoadsKeepsTheTextsPathAndMovesFirst() {
    EditorFixture editor(QStringLiteral("fail.ini"));
    editor.frame().recentFileMenu().loadFromSettings();
    const QString a = writeText(QStringLiteral("fail-A.txt"), "A");
    const QString b = writeText(QStringLiteral("fail-B.txt"), "B");
    openThroughFileMenu(editor, a);
    openThroughFileMenu(editor, b);
    // The file vanishes while the editor is running, so its entry is still in the menu and the
    // open gets as far as failing to load.
    QVERIFY(QFile::remove(a));
    editor.shown.clear();
    editor.frame().recentFileMenu().entryAction(1)->trigger();
    QVERIFY(editor.waitForFileWork());
    QVERIFY(!editor.shown.empty());
    // Caption, document path and text must all stay with b; a path that had already moved to a
    // would send the next save there.
    QCOMPARE(editor.frame().windowTitle(), tzo::ui::FileCommands::captionFor(b));
    QCOMPARE(QString::fromStdString(editor.doc().docPath()), b);
    QCOMPARE(editor.editor().toPlainText(), QStringLiteral("B"));
    // In contrast to a cancelled question, a failed load still moves the entry: b, a becomes a, b.
    QCOMPARE(RecentFiles::entries(), (QStringList{a, b}));
}

QTEST_MAIN(RecentFilesTest)
#include "recent_files_test.moc"
