/*
 * Drives the editor's new, open, save, save as and exit commands through the window's own actions,
 * then compares text, modified mark, caption, document path and bytes on disk. A test scripts its
 * answers first, triggers an action, waits with waitForFileWork() where files are read or written,
 * and only then checks. Message boxes are recorded in the fixture's shown list and take their
 * replies from its answers list, while file dialogs go to ScriptedDialogs. The settings file, the
 * scratch folder and the file fault hook outlive a single fixture, so init() and the tests that
 * use them put them back.
 */
#include <QDir>
#include <QFile>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <vector>

#include "cipher/key_bytes.h"
#include "editor_fixture.h"
#include "formats/init_file.h"
#include "formats/tzo_container.h"
#include "platform/file_io.h"
#include "ui/commands/file_commands.h"
#include "ui/commands/file_drop.h"
#include "ui/commands/recent_files.h"

using tzo::MessageAnswer;
using tzo::ui::FileCommands;
using tzo::ui::FileDialogRequest;
using tzo::ui::test::EditorFixture;
using tzo::ui::test::scratchPath;

using tzo::ui::test::readAll;
using tzo::ui::test::writeFile;

namespace {

// The file dialogs answer from a list and remember what they were asked.
struct ScriptedDialogs {
    // Kept in the order of asking, so asked[0] belongs to the first command that opened a dialog.
    std::vector<FileDialogRequest> asked;
    // Used up from the front, one path for each dialog. When the list has run out the chooser
    // returns a null string, which plays a dialog the user cancelled.
    QStringList answers;

    // The chooser holds a pointer to this object, so it must stay where it is, neither moved nor
    // destroyed, for as long as a command may still open a dialog.
    void install(EditorFixture& editor) {
        editor.frame().fileCommands().setFileChooser([this](const FileDialogRequest& request) {
            asked.push_back(request);
            return answers.isEmpty() ? QString() : answers.takeFirst();
        });
    }
};

// The content of an encrypted text, decrypted with the editor's file key.
QByteArray decryptedContent(EditorFixture& editor, const QString& path) {
    tzo::CCipherSuite suite;
    tzo::TzoReader reader;
    // The key is read from the settings at the time of the call, so a test must call this while
    // the editor still has the key it saved with.
    const tzo::KeyField key = editor.doc().settings().fileKey;
    // A file that does not open gives an empty array. That cannot pass for a saved text here,
    // because the expected contents hold at least the terminating zero.
    if (!reader.open(path.toStdString(), tzo::makeKeyBytes(key.data()), suite).succeeded()) {
        return {};
    }
    std::vector<std::uint8_t> content;
    reader.readAll(content);
    // Built with an explicit length, so zero bytes inside the content and the terminator at its
    // end survive the conversion.
    return QByteArray(reinterpret_cast<const char*>(content.data()),
                      static_cast<qsizetype>(content.size()));
}

}  // namespace

// Each slot is a test of its own, and a slot ending in _data fills the table for the test of the
// same name. A new test has to be declared among these slots, or Qt Test does not find it.
class FileCommandsTest : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    void init();
    void newWithoutChangesAsksNothing();
    void newWithChangesAndCancelKeepsEverything();
    void openWithDiscardThenCancelledDialogLeavesAnEmptyText();
    void failedOpenRestoresPathAndCaption_data();
    void failedOpenRestoresPathAndCaption();
    void saveOfAFreshTextWritesTheUntitledFile();
    void saveAsProposesThePathWithoutItsLastFourCharacters_data();
    void saveAsProposesThePathWithoutItsLastFourCharacters();
    void saveAsAsksWithTitleFilterAndSuffix();
    void saveToAReadOnlyFileKeepsTheTextModified();
    void failedCommandLeavesTheWindowAsItWas_data();
    void failedCommandLeavesTheWindowAsItWas();
    void exitWithChangesAndCancelKeepsRunning();
    void typedTextComesBackIdenticalWithCrLf();
    void newTextAfterAFileWithoutTerminatorGetsOne();
    void settingsAreWrittenAtExit();
    void settingsAreNotWrittenWhenToldNotTo();
};

// Qt Test calls this before each test and again before each row of a data table.
void FileCommandsTest::init() {
    // Without the settings file each test starts from default settings, the factory file key among
    // them. A key or word wrap state left by an earlier test would change what is asked and
    // written.
    QFile::remove(scratchPath("tzoEditor.ini"));
    // The untitled path has no folder in it, so a plain save writes it to the current folder.
    QDir::setCurrent(tzo::ui::test::userFolders().path());
}

void FileCommandsTest::newWithoutChangesAsksNothing() {
    EditorFixture editor;
    editor.editor().setPlainText("old");
    // The modified mark decides whether New asks, so it is cleared explicitly to reach the silent
    // case.
    editor.editor().document()->setModified(false);
    editor.frame().actions().fileNew->trigger();
    QVERIFY(editor.shown.empty());
    QCOMPARE(editor.editor().toPlainText(), QString());
    // Qt keeps the [*] placeholder in windowTitle() and turns it into an asterisk only on display.
    // The same string therefore matches a modified and an unmodified text.
    QCOMPARE(editor.frame().windowTitle(), QStringLiteral("無題.tzo[*] — tzoEditor"));
}

void FileCommandsTest::newWithChangesAndCancelKeepsEverything() {
    EditorFixture editor;
    QTest::keyClicks(&editor.editor(), "draft");
    // Queued before the trigger because the question comes up while trigger() is still running.
    // New needs no waitForFileWork(): its result is there when trigger() returns.
    editor.answers.push_back(MessageAnswer::cancel);
    editor.frame().actions().fileNew->trigger();
    QCOMPARE(editor.shown.size(), 1u);
    QCOMPARE(editor.shown[0].text, QString::fromUtf8(FileCommands::kDiscardQuestion));
    QCOMPARE(editor.editor().toPlainText(), QStringLiteral("draft"));
    QVERIFY(editor.editor().document()->isModified());
}

void FileCommandsTest::openWithDiscardThenCancelledDialogLeavesAnEmptyText() {
    EditorFixture editor;
    ScriptedDialogs dialogs;
    dialogs.install(editor);
    QTest::keyClicks(&editor.editor(), "draft");
    // No message answer is queued, and the fixture then lets the discard go ahead. The dialog list
    // is empty too, so the file dialog that follows counts as cancelled.
    editor.frame().actions().fileOpen->trigger();
    QVERIFY(editor.waitForFileWork());
    QCOMPARE(editor.shown.size(), 1u);
    QCOMPARE(dialogs.asked.size(), 1u);
    // Agreeing to discard is final: cancelling the dialog afterwards does not bring the draft
    // back, and the text left behind is an unmodified, untitled one.
    QCOMPARE(editor.editor().toPlainText(), QString());
    QVERIFY(!editor.editor().document()->isModified());
    QCOMPARE(QString::fromStdString(editor.doc().docPath()), QStringLiteral("無題.tzo"));
    QCOMPARE(editor.frame().windowTitle(), QStringLiteral("無題.tzo[*] — tzoEditor"));
}

void FileCommandsTest::failedOpenRestoresPathAndCaption_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    // The content is ordinary text, so it is the name that makes this open fail.
    QTest::newRow("neither txt nor tzo") << "notes.md" << QByteArray("text");
    // Sixteen bytes of a header with method 0, then an info block that the
    // default key does not turn into a text's.
    QTest::newRow("made with another key")
        << "other-key.tzo" << QByteArray(16, '\0') + QByteArray(16, '\x5a');
}

void FileCommandsTest::failedOpenRestoresPathAndCaption() {
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    EditorFixture editor;
    ScriptedDialogs dialogs;
    dialogs.install(editor);
    writeFile(scratchPath(name), content);
    editor.editor().setPlainText("kept");
    // An unmodified text keeps the discard question away, so the single message or key request
    // counted below can only come from the failed open.
    editor.editor().document()->setModified(false);
    dialogs.answers = {scratchPath(name)};
    editor.frame().actions().fileOpen->trigger();
    QVERIFY(editor.waitForFileWork());
    // The loader's message, or its question for the file's key.
    QCOMPARE(editor.shown.size() + editor.keyRequests.size(), 1u);
    QCOMPARE(QString::fromStdString(editor.doc().docPath()), QStringLiteral("無題.tzo"));
    QCOMPARE(editor.frame().windowTitle(), QStringLiteral("無題.tzo[*] — tzoEditor"));
    QCOMPARE(editor.editor().toPlainText(), QStringLiteral("kept"));
    QVERIFY(!editor.editor().document()->isModified());
    // A path may enter the recent list only once its file has been loaded.
    QVERIFY(!tzo::ui::RecentFiles::entries().contains(scratchPath(name)));
}

void FileCommandsTest::saveOfAFreshTextWritesTheUntitledFile() {
    EditorFixture editor;
    // init() removes only the settings file, so a file left by an earlier test could otherwise
    // satisfy the exists() check below.
    QFile::remove(scratchPath("無題.tzo"));
    QTest::keyClicks(&editor.editor(), "memo");
    // No file chooser is installed here: a plain save takes the untitled path as it is instead of
    // asking for a name.
    editor.frame().actions().fileSave->trigger();
    QVERIFY(editor.waitForFileWork());
    // The file key is still the factory key: the one warning before encrypting.
    QCOMPARE(editor.shown.size(), std::size_t{1});
    QCOMPARE(editor.shown[0].text, QString::fromUtf8(tzo::document_messages::kFactoryKeyInUse));
    QVERIFY(QFile::exists(scratchPath("無題.tzo")));
    QVERIFY(!editor.editor().document()->isModified());
    // Four letters and the terminator make 5 bytes. The length has to be given, since a QByteArray
    // made from the literal alone would end at the first zero.
    QCOMPARE(decryptedContent(editor, scratchPath("無題.tzo")), QByteArray("memo\0", 5));
}

void FileCommandsTest::saveAsProposesThePathWithoutItsLastFourCharacters_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("proposed");
    QTest::newRow("text file") << "/work/memo.txt"
                               << "/work/memo";
    // Four characters are cut whatever they are, not the extension: "/work/a.b" has nine, and the
    // five left are "/work", with the file name gone.
    QTest::newRow("short extension") << "/work/a.b"
                                     << "/work";
    QTest::newRow("untitled") << "無題.tzo"
                              << "無題";
    // Three characters are fewer than the four to be cut, so the result is empty.
    QTest::newRow("shorter than four") << "abc"
                                       << "";
}

void FileCommandsTest::saveAsProposesThePathWithoutItsLastFourCharacters() {
    QFETCH(QString, path);
    QFETCH(QString, proposed);
    QCOMPARE(FileCommands::saveAsInitialName(path), proposed);
}

void FileCommandsTest::saveAsAsksWithTitleFilterAndSuffix() {
    EditorFixture editor;
    ScriptedDialogs dialogs;
    dialogs.install(editor);
    // Both dialogs are cancelled for lack of answers, as only the requests matter here. The text
    // stays unmodified, so the open further down reaches its dialog without a discard question.
    editor.frame().actions().fileSaveAs->trigger();
    QVERIFY(editor.waitForFileWork());
    editor.frame().actions().fileOpen->trigger();
    QVERIFY(editor.waitForFileWork());
    QCOMPARE(dialogs.asked.size(), 2u);
    // Refers into the asked vector. Another dialog would append to it and might move its elements,
    // so no command may run while these references are in use.
    const FileDialogRequest& save = dialogs.asked[0];
    QCOMPARE(save.kind, FileDialogRequest::Kind::save);
    QCOMPARE(save.title, QStringLiteral("ファイルに書き込む"));
    QCOMPARE(save.defaultSuffix, QStringLiteral("tzo"));
    QCOMPARE(save.initialPath, QStringLiteral("無題"));
    const FileDialogRequest& open = dialogs.asked[1];
    QCOMPARE(open.kind, FileDialogRequest::Kind::open);
    QCOMPARE(open.title, QStringLiteral("ファイルを読み込む"));
    QCOMPARE(open.defaultSuffix, QString());
    for (const FileDialogRequest& request : dialogs.asked) {
        // Qt separates the filters of a file dialog with two semicolons. Both requests must offer
        // the same three in the same order.
        QCOMPARE(request.filter.split(QStringLiteral(";;")),
                 QStringList(
                     {"暗号化ファイル(*.tzo)", "テキストファイル(*.txt)", "すべてのファイル(*)"}));
    }
}

void FileCommandsTest::saveToAReadOnlyFileKeepsTheTextModified() {
    EditorFixture editor;
    ScriptedDialogs dialogs;
    dialogs.install(editor);
    const QString locked = scratchPath("locked-folder");
    QDir().mkpath(locked);
    const QString path = locked + QStringLiteral("/memo.tzo");
    writeFile(path, "old");
    ::chmod(locked.toLocal8Bit().constData(), 0500);
    // root may write there all the same: the file layer refuses as the
    // system would for anyone else.
    const std::string lockedPrefix = locked.toStdString() + "/";
    // The hook returns an errno value, and 0 lets the operation go on. It refuses only opens below
    // the locked folder, and only for root; for other users the folder's permission bits do the
    // refusing. The slash at the end of the prefix keeps a sibling such as "locked-folder2" out.
    tzo::setFileFaultHook([&lockedPrefix](tzo::FileOp op, const std::string& target) {
        const bool inside = target.compare(0, lockedPrefix.size(), lockedPrefix) == 0;
        return inside && op == tzo::FileOp::open && ::geteuid() == 0 ? EACCES : 0;
    });
    QTest::keyClicks(&editor.editor(), "new text");
    dialogs.answers = {path};
    editor.frame().actions().fileSaveAs->trigger();
    QVERIFY(editor.waitForFileWork());
    // Hook and folder rights are put back ahead of the checks, because a failed check leaves the
    // function at once and would pass both on to later tests.
    tzo::setFileFaultHook({});
    ::chmod(locked.toLocal8Bit().constData(), 0700);
    QVERIFY(!editor.shown.empty());  // the writer's message
    QVERIFY(editor.editor().document()->isModified());
    QCOMPARE(editor.frame().windowTitle(), QStringLiteral("無題.tzo[*] — tzoEditor"));
    QCOMPARE(QString::fromStdString(editor.doc().docPath()), QStringLiteral("無題.tzo"));
    // The old bytes are still there, so the failed save did not truncate the target.
    QCOMPARE(readAll(path), QByteArray("old"));
    // Cleared so that the count at the end covers the closing question alone. That question
    // appears because the text is still modified, and cancelling it makes close() return false.
    editor.shown.clear();
    editor.answers.push_back(MessageAnswer::cancel);
    QVERIFY(!editor.frame().close());
    QCOMPARE(editor.shown.size(), 1u);
}

namespace {

// Where a command that fails comes from.
enum class FailingCommand { openFromMenu, openFromRecentList, openByDrop, save, saveAs };

}  // namespace

void FileCommandsTest::failedCommandLeavesTheWindowAsItWas_data() {
    QTest::addColumn<FailingCommand>("command");
    // Serves both as the state to set up before the command and as the state expected after it.
    QTest::addColumn<bool>("modified");
    // An open asks before it discards a modified text, so the opens start
    // from an unmodified one.
    QTest::newRow("open from the menu") << FailingCommand::openFromMenu << false;
    QTest::newRow("open from the recent list") << FailingCommand::openFromRecentList << false;
    QTest::newRow("open by a drop") << FailingCommand::openByDrop << false;
    QTest::newRow("save") << FailingCommand::save << true;
    QTest::newRow("save as") << FailingCommand::saveAs << true;
}

// Path, caption, modified mark and text, whichever way the command came.
void FileCommandsTest::failedCommandLeavesTheWindowAsItWas() {
    QFETCH(FailingCommand, command);
    QFETCH(bool, modified);
    EditorFixture editor;
    ScriptedDialogs dialogs;
    dialogs.install(editor);
    const QString kept = scratchPath("kept.txt");
    writeFile(kept, "kept text");
    dialogs.answers = {kept};
    // A successful open first gives the window a path and caption of its own, so that going back
    // to the untitled ones would show as a failure.
    editor.frame().actions().fileOpen->trigger();
    QVERIFY(editor.waitForFileWork());
    if (modified) {
        QTest::keyClicks(&editor.editor(), "more ");
    }
    // Taken after the typing, so it holds whatever the failed command has to leave alone, wherever
    // the cursor put the new letters.
    const QString text = editor.editor().toPlainText();
    const QString caption = FileCommands::captionFor(kept);
    QCOMPARE(editor.frame().windowTitle(), caption);
    // Made with another key: the loader asks for that file's key, which the
    // script does not give.
    const QString unreadable = scratchPath("other-key.tzo");
    writeFile(unreadable, QByteArray(16, '\0') + QByteArray(16, '\x5a'));
    const std::string keptPrefix = kept.toStdString();
    switch (command) {
        case FailingCommand::openFromMenu:
            dialogs.answers = {unreadable};
            editor.frame().actions().fileOpen->trigger();
            break;
        case FailingCommand::openFromRecentList:
            // The unreadable file goes first because entryAction(0) triggers the first entry.
            tzo::ui::RecentFiles::setEntries({unreadable, kept});
            editor.frame().recentFileMenu().entryAction(0)->trigger();
            break;
        case FailingCommand::openByDrop:
            editor.app().fileDrop().drop({unreadable.toStdString()});
            break;
        case FailingCommand::save:
            // Searching with rfind from position 0 is a starts-with test, so opens of names that
            // merely extend the kept path, such as "kept.txt.new", are refused as well.
            tzo::setFileFaultHook([keptPrefix](tzo::FileOp op, const std::string& target) {
                return op == tzo::FileOp::open && target.rfind(keptPrefix, 0) == 0 ? EACCES : 0;
            });
            editor.frame().actions().fileSave->trigger();
            break;
        case FailingCommand::saveAs:
            // The folder does not exist, so the write fails by itself and needs no hook. No other
            // test may create a folder of that name.
            dialogs.answers = {scratchPath("no such folder/memo.txt")};
            editor.frame().actions().fileSaveAs->trigger();
            break;
    }
    QVERIFY(editor.waitForFileWork());
    // Taken away only after the wait, since a save still under way could otherwise succeed.
    tzo::setFileFaultHook({});
    // The writer's message, or the question for the file's own key.
    QVERIFY(!editor.shown.empty() || !editor.keyRequests.empty());
    QCOMPARE(QString::fromStdString(editor.doc().docPath()), kept);
    QCOMPARE(editor.frame().windowTitle(), caption);
    QCOMPARE(editor.editor().toPlainText(), text);
    QCOMPARE(editor.editor().document()->isModified(), modified);
    // In the save rows the editor holds the typed addition while the disk keeps the first content.
    QCOMPARE(readAll(kept), QByteArray("kept text"));
    // The next command runs: nothing was left busy.
    QVERIFY(editor.frame().actions().fileSave->isEnabled());
    QVERIFY(!editor.editor().isReadOnly());
}

void FileCommandsTest::exitWithChangesAndCancelKeepsRunning() {
    EditorFixture editor;
    QTest::keyClicks(&editor.editor(), "draft");
    editor.answers.push_back(MessageAnswer::cancel);
    editor.frame().actions().fileExit->trigger();
    QVERIFY(editor.frame().isVisible());
    QCOMPARE(editor.editor().toPlainText(), QStringLiteral("draft"));
}

void FileCommandsTest::typedTextComesBackIdenticalWithCrLf() {
    EditorFixture editor;
    ScriptedDialogs dialogs;
    dialogs.install(editor);
    QTest::keyClicks(&editor.editor(), "first line");
    QTest::keyClick(&editor.editor(), Qt::Key_Return);
    QTest::keyClicks(&editor.editor(), "second");
    // The second Return leaves the text ending in a line break, so the round trip also shows that
    // a trailing break is neither lost nor doubled.
    QTest::keyClick(&editor.editor(), Qt::Key_Return);
    const QString typed = editor.editor().toPlainText();
    const QString path = scratchPath("typed.tzo");
    // The first entry answers Save as, the second answers the open that reads the same file back.
    dialogs.answers = {path, path};
    editor.frame().actions().fileSaveAs->trigger();
    QVERIFY(editor.waitForFileWork());
    QCOMPARE(editor.frame().windowTitle(), tzo::ui::FileCommands::captionFor(path));
    QVERIFY(!editor.editor().document()->isModified());
    // The editor's single line feeds become CR LF in the file: 10 + 2 + 6 + 2 characters and the
    // terminator make 21 bytes.
    QCOMPARE(decryptedContent(editor, path), QByteArray("first line\r\nsecond\r\n\0", 21));

    // Empties the editor before the file is read, so the comparison with the typed text cannot
    // succeed on what was left in the window. After the save nothing is modified, so nothing is
    // asked.
    editor.frame().actions().fileNew->trigger();
    QCOMPARE(editor.editor().toPlainText(), QString());
    // Drops what the save showed, such as the factory key warning, so the loop below sees only
    // messages from the open.
    editor.shown.clear();
    editor.frame().actions().fileOpen->trigger();
    QVERIFY(editor.waitForFileWork());
    // The editor's own text, ASCII with its terminator, asks nothing.
    for (const tzo::ui::test::ShownMessage& message : editor.shown) {
        QFAIL(qPrintable(message.text));
    }
    QCOMPARE(editor.editor().toPlainText(), typed);
    QCOMPARE(editor.frame().windowTitle(), tzo::ui::FileCommands::captionFor(path));
    // The file used last stands first. value(0) gives an empty string on an empty list, so a
    // missing entry fails the comparison instead of stopping the program.
    QCOMPARE(tzo::ui::RecentFiles::entries().value(0), path);
}

// A file without the terminator is saved back without one; a new text made
// after it is saved as every new text is, with one.
void FileCommandsTest::newTextAfterAFileWithoutTerminatorGetsOne() {
    EditorFixture editor;
    ScriptedDialogs dialogs;
    dialogs.install(editor);
    const QString loaded = scratchPath("unterminated.txt");
    writeFile(loaded, QByteArray("abc"));
    dialogs.answers = {loaded};
    editor.frame().actions().fileOpen->trigger();
    QVERIFY(editor.waitForFileWork());
    QCOMPARE(editor.editor().toPlainText(), QStringLiteral("abc"));
    editor.frame().actions().fileSave->trigger();
    QVERIFY(editor.waitForFileWork());
    QCOMPARE(readAll(loaded), QByteArray("abc"));

    // New has to forget that the loaded file had no terminator; otherwise the text typed next
    // would be saved without one.
    editor.frame().actions().fileNew->trigger();
    QTest::keyClicks(&editor.editor(), "new");
    const QString fresh = scratchPath("fresh.txt");
    dialogs.answers = {fresh};
    editor.frame().actions().fileSaveAs->trigger();
    QVERIFY(editor.waitForFileWork());
    // A .txt file is written unencrypted, so its bytes compare directly: three letters and the
    // terminator make 4.
    QCOMPARE(readAll(fresh), QByteArray("new\0", 4));
}

void FileCommandsTest::settingsAreWrittenAtExit() {
    EditorFixture editor;
    const QString settings = editor.settingsPath();
    const QByteArray before = readAll(settings);
    // Word wrap is off by default, so one trigger turns it on and gives the settings file
    // something new to hold.
    editor.frame().actions().viewWordWrap->trigger();
    QVERIFY(editor.frame().close());
    editor.finish();
    QVERIFY(readAll(settings) != before);
    // A second editor reads the file the first one wrote, which shows that the changed setting can
    // be loaded and not just that some bytes differ.
    EditorFixture again;
    QCOMPARE(again.doc().settings().wordWrap, 1);
    QVERIFY(again.frame().actions().viewWordWrap->isChecked());
}

void FileCommandsTest::settingsAreNotWrittenWhenToldNotTo() {
    { EditorFixture first; }
    const QByteArray before = readAll(scratchPath("tzoEditor.ini"));
    // The short-lived first editor has left a settings file behind. An empty one would let the
    // last comparison succeed without showing anything.
    QVERIFY(!before.isEmpty());
    // The false tells this editor not to write its settings. The toggled word wrap gives it a
    // change that would otherwise reach the file.
    EditorFixture editor(QStringLiteral("tzoEditor.ini"), false);
    editor.frame().actions().viewWordWrap->trigger();
    QVERIFY(editor.frame().close());
    editor.finish();
    QCOMPARE(readAll(scratchPath("tzoEditor.ini")), before);
}

// Supplies a main() that creates the application object and runs the slots. The moc include after
// it is needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(FileCommandsTest)
#include "file_commands_test.moc"
