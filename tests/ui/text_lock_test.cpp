// Locking the window's text: the command, the idle time, a lock during a
// load or save, the key that unlocks it and the key that does not.
#include <QAccessible>
#include <QAccessibleTextInterface>
#include <QClipboard>
#include <QMenuBar>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

#include "editor_fixture.h"
#include "long_file_work.h"
#include "ui/adapters/text_view_adapter.h"
#include "ui/commands/file_commands.h"
#include "ui/commands/file_drop.h"
#include "ui/commands/find_controller.h"
#include "ui/dialogs/find_replace.h"
#include "ui/dialogs/key_edit.h"
#include "ui/dialogs/set_dialog.h"
#include "ui/profile/auto_lock_setting.h"
#include "ui/profile/profile.h"
#include "ui/window/desktop_lock_watch.h"
#include "ui/window/idle_watch.h"
#include "ui/window/lock_screen.h"
#include "ui/window/secret_clipboard.h"
#include "ui/window/status_panes.h"
#include "ui/window/text_locker.h"

using tzo::ui::LockScreen;
using tzo::ui::TextLocker;
using tzo::ui::test::EditorFixture;
using tzo::ui::test::onFirstProgressOf;
using tzo::ui::test::onFirstReportOf;
using tzo::ui::test::saveLongText;
using tzo::ui::test::scratchPath;

namespace {

// What the settings hold and what the tests type: the same characters in two forms. Change both
// together, or no test can unlock its text.
constexpr tzo::KeyField kKey{'l', 'o', 'c', 'k', '-', 'k', 'e', 'y'};
constexpr auto kKeyText = "lock-key";
// The word the tests look for to see whether the text still shows anywhere. It must not occur in
// the window's own labels or on the lock screen, or a hidden text would seem to be visible.
const QString kSecretWord = QStringLiteral("極秘の議事録");

void useKey(EditorFixture& editor) {
    // Key and confirmation are set alike, as if the user had entered the key twice in the
    // settings.
    editor.doc().updateSettings(
        [](tzo::WorkingSettings& s) { s.fileKey = s.fileKeyConfirm = kKey; });
}

TextLocker& locker(const EditorFixture& editor) {
    return editor.frame().textLocker();
}

// The lock screen exists before any lock as well: plainTextIsNeverLocked asks for it in a window
// that stays open.
LockScreen& lockScreen(const EditorFixture& editor) {
    return *locker(editor).lockScreen();
}

// The editor and the lock screen share a stack, so "shown" means that the lock screen is its
// current page. A central widget that is no stack counts as not shown.
bool lockScreenShown(const EditorFixture& editor) {
    auto* stack = qobject_cast<QStackedWidget*>(editor.frame().centralWidget());
    return stack != nullptr && stack->currentWidget() == &lockScreen(editor);
}

// Types into the key box and confirms with Return. An empty key sends Return alone, which is how a
// test tries to unlock without a key.
void typeKey(const EditorFixture& editor, const QString& key) {
    QTest::keyClicks(lockScreen(editor).keyBox(), key);
    QTest::keyClick(lockScreen(editor).keyBox(), Qt::Key_Return);
}

// Every word a screen reader can find in the window: names, descriptions,
// values and the text of every accessible object below it.
void collectAccessibleWords(QAccessibleInterface* face, QStringList& words, int depth = 0) {
    // A child may have no interface, so null simply ends that branch. The depth limit keeps an
    // unusually deep or circular tree from recursing without end.
    if (face == nullptr || depth > 64) {
        return;
    }
    for (QAccessible::Text kind :
         {QAccessible::Name, QAccessible::Description, QAccessible::Value, QAccessible::Help}) {
        words << face->text(kind);
    }
    if (QAccessibleTextInterface* text = face->textInterface()) {
        // Takes the whole text from 0 to its length, since a word outside the visible part can be
        // read out too.
        words << text->text(0, text->characterCount());
    }
    for (int i = 0; i < face->childCount(); ++i) {
        collectAccessibleWords(face->child(i), words, depth + 1);
    }
}

bool screenReaderFinds(QWidget& window, const QString& word) {
    QStringList words;
    collectAccessibleWords(QAccessible::queryAccessibleInterface(&window), words);
    // Joined with line breaks, so that the end of one text and the start of the next cannot
    // together make up a word that neither holds.
    return words.join(QLatin1Char('\n')).contains(word);
}

// A text of about three megabytes in many lines under the editor's key,
// each piece of its load a step of its own; the window then holds the
// text unmodified under `name`.
QString largeEncryptedText(EditorFixture& editor, const QString& name) {
    // Each line starts with the secret word and a space; the load test later expects the first
    // line to end in the number 0.
    return saveLongText(editor, name, kSecretWord + QLatin1Char(' '));
}

// A clock and a timer the test turns by hand.
struct FakeIdleTime {
    qint64 now = 0;
    // Milliseconds the watch last asked its timer for; -1 means the timer is stopped.
    qint64 armedFor = -1;
    void install(tzo::ui::IdleWatch& watch) {
        watch.setClock([this] { return now; });
        // The callbacks hold this object's address, so it must not be moved or copied once it is
        // installed. The watch arms the new timer right away: with the default setting, armedFor
        // reads 600,000 afterwards.
        watch.setTimer({[this](qint64 ms) { armedFor = ms; }, [this] { armedFor = -1; }});
    }
};

constexpr qint64 kMinute = 60'000;

}  // namespace

// Each test builds its own window through EditorFixture. Most give it kKey, put kSecretWord into
// the text, lock by one route and then check three things: the locker's state, the page shown and
// what the editor still holds. Typing the key has to bring the text back.
class TextLockTest : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    void init();
    void lockWithUnsavedChangesAndTheRightKeyBringsEverythingBack();
    void wrongKeyKeepsTheTextLockedAndAsksAgain();
    void lockDuringALoadHidesAtOnceAndLocksTheLoadedText_data();
    void lockDuringALoadHidesAtOnceAndLocksTheLoadedText();
    void lockDuringASaveLetsItFinishThenLocks();
    void ctrlLIsTheMenuCommand();
    void idleTimeLocks();
    void idleTimeComesFromTheSettingsDialog();
    void desktopScreenLockLocks();
    void plainTextIsNeverLocked();
    void dropWhileLockedWaitsForTheKey();
    void textShownInCutLinesComesBackReadOnlyWithoutItsMessageAgain();
    void keyNotStoredIsAskedForByTheCommandOnly();
    void batchKeepsRunningWhileLocked();
    void dialogsShowingTheTextOrAKeyCloseAtTheLock();
};

void TextLockTest::init() {
    tzo::ui::openProfile()->clear();
    QFile::remove(scratchPath(QStringLiteral("tzoEditor.ini")));
    // The current folder belongs to the whole process, so it is set again for each test and not
    // carried over from the one before.
    QDir::setCurrent(tzo::ui::test::userFolders().path());
}

void TextLockTest::lockWithUnsavedChangesAndTheRightKeyBringsEverythingBack() {
    EditorFixture editor;
    useKey(editor);
    const QString text = QStringLiteral("一行目\n") + kSecretWord + QStringLiteral("\n三行目");
    editor.view().textView().setText(text.toStdU16String());
    // Typed rather than set, so that the document is modified and has an undo step. The lock has
    // to keep the first and drop the second.
    QTest::keyClicks(&editor.editor(), QStringLiteral("added "));
    QTextCursor caret = editor.editor().textCursor();
    caret.setPosition(6);
    // The first call moves both ends to 6, this one moves only the position to 9. With two
    // different ends, the checks after unlocking can tell a restored selection from a restored
    // caret.
    caret.setPosition(9, QTextCursor::KeepAnchor);
    editor.editor().setTextCursor(caret);
    editor.frame().actions().editCopy->trigger();
    // The hint marks the copy as one of the editor's secret ones. It shows that there really was a
    // copy for the lock to clear, so the empty clipboard below means something.
    QVERIFY(QGuiApplication::clipboard()->mimeData()->hasFormat(
        QString::fromLatin1(tzo::ui::SecretClipboard::kHintType)));
    const QString before = editor.editor().toPlainText();

    QVERIFY(editor.frame().lockText());
    QCOMPARE(locker(editor).state(), TextLocker::State::locked);
    QVERIFY(lockScreenShown(editor));
    QCOMPARE(editor.editor().toPlainText(), QString());
    // An empty editor is not enough: the undo history would still hold the text and could bring it
    // back.
    QVERIFY(!editor.editor().document()->isUndoAvailable());
    QVERIFY(!screenReaderFinds(editor.frame(), kSecretWord));
    // The counter-check to the line above: the search does find the prompt, so not finding the
    // secret word is no accident of an empty or broken accessible tree.
    QVERIFY(screenReaderFinds(editor.frame(), QString::fromUtf8(LockScreen::kPrompt)));
    QVERIFY(QGuiApplication::clipboard()->text().isEmpty());
    // What would show, change or replace the text is off.
    for (QAction* off :
         {editor.frame().actions().fileSave, editor.frame().actions().fileOpen,
          editor.frame().actions().editPaste, editor.frame().actions().editUndo,
          editor.frame().actions().settingsEncryption, editor.frame().actions().fileLock}) {
        QVERIFY2(!off->isEnabled(), qPrintable(off->text()));
    }
    // Someone without the key must still be able to leave the program.
    QVERIFY(editor.frame().actions().fileExit->isEnabled());

    typeKey(editor, QString::fromLatin1(kKeyText));
    QCOMPARE(locker(editor).state(), TextLocker::State::open);
    QVERIFY(!lockScreenShown(editor));
    QCOMPARE(editor.editor().toPlainText(), before);
    // Unlocking puts the text back as unsaved: marked as unmodified, it could be closed without a
    // question and the typed words would be lost.
    QVERIFY(editor.editor().document()->isModified());
    QVERIFY(editor.frame().isWindowModified());
    QCOMPARE(editor.editor().textCursor().anchor(), 6);
    QCOMPARE(editor.editor().textCursor().position(), 9);
    QVERIFY(editor.frame().actions().fileSave->isEnabled());
    QVERIFY(editor.frame().actions().editPaste->isEnabled());
    // Emptying and refilling the editor must not leave a step of its own that the user could redo.
    QVERIFY(!editor.frame().actions().editRedo->isEnabled());
    QVERIFY(editor.shown.empty());
    // The typed key does not stay in the hidden box once it has done its work.
    QVERIFY(lockScreen(editor).keyBox()->text().isEmpty());
}

void TextLockTest::wrongKeyKeepsTheTextLockedAndAsksAgain() {
    EditorFixture editor;
    useKey(editor);
    editor.view().textView().setText(kSecretWord.toStdU16String());
    QVERIFY(editor.frame().lockText());

    typeKey(editor, QStringLiteral("not-the-key"));
    QCOMPARE(editor.shown.size(), 1u);
    QCOMPARE(editor.shown[0].text, QString::fromUtf8(TextLocker::kWrongKey));
    QCOMPARE(locker(editor).state(), TextLocker::State::locked);
    QVERIFY(lockScreenShown(editor));
    QCOMPARE(editor.editor().toPlainText(), QString());
    // The box has to be emptied after a wrong key. Otherwise the next attempt would be added to
    // "not-the-key" and even the right key would fail.
    QVERIFY(lockScreen(editor).keyBox()->text().isEmpty());
    // Nothing typed is no key either.
    typeKey(editor, QString());
    // Return on an empty box counts as an attempt and gets its own message, so the total rises to
    // two.
    QCOMPARE(editor.shown.size(), 2u);
    QCOMPARE(locker(editor).state(), TextLocker::State::locked);

    typeKey(editor, QString::fromLatin1(kKeyText));
    QCOMPARE(locker(editor).state(), TextLocker::State::open);
    QCOMPARE(editor.editor().toPlainText(), kSecretWord);
    // The text was set and not typed, so it was unmodified at the lock and has to come back that
    // way.
    QVERIFY(!editor.editor().document()->isModified());
}

void TextLockTest::lockDuringALoadHidesAtOnceAndLocksTheLoadedText_data() {
    QTest::addColumn<QString>("step");
    // In this row the lock comes while the file is still being decrypted, in the other while its
    // lines are already going into the editor.
    QTest::newRow("while decrypting") << QStringLiteral("復号中 %p%");
    QTest::newRow("while the text is shown") << QStringLiteral("読み込み中 %p%");
}

// The lock screen comes at once; the text is put away once the load has
// brought it, and the key gives back the loaded text, not the old one.
void TextLockTest::lockDuringALoadHidesAtOnceAndLocksTheLoadedText() {
    QFETCH(QString, step);
    EditorFixture editor;
    useKey(editor);
    const QString path = largeEncryptedText(editor, QStringLiteral("large-lock.tzo"));
    QVERIFY(!path.isEmpty());
    editor.view().textView().setText(u"previous text");
    bool hiddenAtOnce = false;
    bool waited = false;
    onFirstProgressOf(editor, step, [&] {
        // A failed QVERIFY here leaves only the callback. Both flags then stay false, and the
        // checks after the load stop the test itself.
        QVERIFY(editor.frame().lockText());
        hiddenAtOnce = lockScreenShown(editor);
        // While the locker waits there is no text put away that a key could open, so the OK button
        // has to be off.
        waited = locker(editor).state() == TextLocker::State::waiting &&
                 !lockScreen(editor).okButton()->isEnabled();
    });

    editor.frame().fileCommands().openFile();
    QVERIFY(editor.waitForFileWork());
    QVERIFY(hiddenAtOnce);
    QVERIFY(waited);
    // The end of the file work and the step from waiting to locked need not fall together, so the
    // state is polled while events run.
    QTRY_COMPARE(locker(editor).state(), TextLocker::State::locked);
    QVERIFY(lockScreenShown(editor));
    QCOMPARE(editor.editor().toPlainText(), QString());
    QVERIFY(!screenReaderFinds(editor.frame(), kSecretWord));
    // The load was not broken off by the lock: the document has taken on the path of the new file.
    QCOMPARE(editor.doc().docPath(), path.toStdString());

    typeKey(editor, QString::fromLatin1(kKeyText));
    QCOMPARE(locker(editor).state(), TextLocker::State::open);
    QVERIFY(editor.editor().document()->blockCount() > 1000);
    // "previous text" would fail here, and so would a load that had lost its first line.
    QVERIFY(editor.editor().toPlainText().startsWith(kSecretWord + QStringLiteral(" 0\n")));
    QVERIFY(!editor.editor().document()->isModified());
    QVERIFY(!editor.frame().statusPanes().fileProgressBar()->isVisible());
}

// The save goes on with the text it took and writes it whole; the text is
// put away once it is written.
void TextLockTest::lockDuringASaveLetsItFinishThenLocks() {
    EditorFixture editor;
    useKey(editor);
    const QString path = largeEncryptedText(editor, QStringLiteral("large-save.tzo"));
    QVERIFY(!path.isEmpty());
    // Makes the text differ from the file on disk, so that the save has something new to write and
    // the last comparison can tell old from new.
    QTest::keyClicks(&editor.editor(), QStringLiteral("added "));
    const QString edited = editor.editor().toPlainText();
    bool hiddenAtOnce = false;
    bool waited = false;
    // The lock comes during encryption, when the save is already at work on the text it took.
    onFirstReportOf(editor, tzo::TextFileStep::encrypting, [&] {
        QVERIFY(editor.frame().lockText());
        hiddenAtOnce = lockScreenShown(editor);
        waited = locker(editor).state() == TextLocker::State::waiting;
    });

    editor.frame().actions().fileSave->trigger();
    QVERIFY(editor.waitForFileWork());
    QVERIFY(hiddenAtOnce);
    QVERIFY(waited);
    QTRY_COMPARE(locker(editor).state(), TextLocker::State::locked);
    QCOMPARE(editor.editor().toPlainText(), QString());
    // The save ends without a message, so locking in the middle of it did not make it fail.
    QVERIFY(editor.shown.empty());

    typeKey(editor, QString::fromLatin1(kKeyText));
    QCOMPARE(editor.editor().toPlainText(), edited);
    // The finished save cleared the modified mark before the text was put away, and unlocking must
    // not set it again.
    QVERIFY(!editor.editor().document()->isModified());
    // What the save wrote is the edited text.
    editor.view().textView().setText(u"");
    editor.frame().fileCommands().open(path, tzo::TextCommandOrigin::menu);
    QVERIFY(editor.waitForFileWork());
    QCOMPARE(editor.editor().toPlainText(), edited);
}

void TextLockTest::ctrlLIsTheMenuCommand() {
    EditorFixture editor;
    useKey(editor);
    QAction* lock = editor.frame().actions().fileLock;
    QCOMPARE(lock->text(), QStringLiteral("ロック(&L)"));
    // Compares the whole list, so a second shortcut on the command would fail as well.
    QCOMPARE(lock->shortcuts(), QList<QKeySequence>{QKeySequence(QStringLiteral("Ctrl+L"))});
    const QList<QAction*> menus = editor.frame().menuBar()->actions();
    QVERIFY(menus.first()->menu()->actions().contains(lock));

    editor.view().textView().setText(kSecretWord.toStdU16String());
    editor.frame().activateWindow();
    // Qt delivers shortcuts only in the active window. Without this wait the key press could come
    // too early and lock nothing.
    QVERIFY(QTest::qWaitForWindowActive(&editor.frame()));
    editor.editor().setFocus();
    QTest::keyClick(&editor.editor(), Qt::Key_L, Qt::ControlModifier);
    QCOMPARE(locker(editor).state(), TextLocker::State::locked);
    // The focus has to move to the key box, so that the user can type the key at once and the keys
    // do not go to the hidden editor.
    QVERIFY(lockScreen(editor).keyBox()->hasFocus());
    QCOMPARE(editor.editor().toPlainText(), QString());
}

// No real minutes pass: the test moves the watch's clock and fires its timer.
void TextLockTest::idleTimeLocks() {
    EditorFixture editor;
    useKey(editor);
    editor.view().textView().setText(kSecretWord.toStdU16String());
    tzo::ui::IdleWatch& watch = editor.frame().idleWatch();
    QCOMPARE(watch.minutes(), tzo::ui::kDefaultAutoLockMinutes);
    FakeIdleTime time;
    time.install(watch);
    // Installing the fake timer arms it for the full default time of ten minutes.
    QCOMPARE(time.armedFor, 10 * kMinute);

    time.now = 6 * kMinute;
    // End moves the caret but leaves the text alone, so the comparison after unlocking still
    // holds.
    QTest::keyClick(&editor.editor(), Qt::Key_End);  // input moves the time
    time.now = 10 * kMinute;
    watch.timeReached();
    QCOMPARE(locker(editor).state(), TextLocker::State::open);
    // The last input was at minute 6, so at minute 10 only four have been idle. The watch does not
    // lock, and arms the timer for the six that remain.
    QCOMPARE(time.armedFor, 6 * kMinute);

    // Minute 16 is ten minutes after the input at minute 6, so this time the limit is reached.
    time.now = 16 * kMinute;
    watch.timeReached();
    QCOMPARE(locker(editor).state(), TextLocker::State::locked);
    QCOMPARE(editor.editor().toPlainText(), QString());
    typeKey(editor, QString::fromLatin1(kKeyText));
    QCOMPARE(editor.editor().toPlainText(), kSecretWord);

    // 0 minutes: never.
    watch.setMinutes(0);
    QCOMPARE(time.armedFor, -1);
    time.now = 1000 * kMinute;
    // Even a timer that still fires after the time was set to 0 must not lock.
    watch.timeReached();
    QCOMPARE(locker(editor).state(), TextLocker::State::open);
}

void TextLockTest::idleTimeComesFromTheSettingsDialog() {
    EditorFixture editor;
    tzo::ui::CSetDialog& dialog = editor.frame().settingsDialog();
    // showSettingsDialog() returns only when the dialog is closed, so the clicks are queued
    // beforehand and run from the dialog's own event loop.
    QTimer::singleShot(0, &dialog, [&dialog] {
        QCOMPARE(dialog.autoLockBox()->value(), tzo::ui::kDefaultAutoLockMinutes);
        dialog.autoLockBox()->setValue(3);
        dialog.okButton()->click();
    });
    editor.frame().showSettingsDialog();
    // OK has to reach both places: the running watch, for this session, and the profile, for the
    // next start.
    QCOMPARE(editor.frame().idleWatch().minutes(), 3);
    QCOMPARE(tzo::ui::readAutoLockMinutes(), 3);
    // Cancel keeps what was stored.
    QTimer::singleShot(0, &dialog, [&dialog] {
        QCOMPARE(dialog.autoLockBox()->value(), 3);
        // Zero would turn the idle lock off, so a value that slipped through despite Cancel would
        // show up in the watch as 0 and not 3.
        dialog.autoLockBox()->setValue(0);
        dialog.cancelButton()->click();
    });
    editor.frame().showSettingsDialog();
    QCOMPARE(editor.frame().idleWatch().minutes(), 3);
}

// The desktop announcing its screen lock locks the window as Ctrl+L does.
void TextLockTest::desktopScreenLockLocks() {
    EditorFixture editor;
    useKey(editor);
    editor.view().textView().setText(kSecretWord.toStdU16String());

    // The test emits the signal in place of the desktop. Only the way from the announcement to the
    // lock is checked, not whether a desktop sends it.
    Q_EMIT editor.frame().desktopLockWatch().locked();
    QCOMPARE(locker(editor).state(), TextLocker::State::locked);
    QVERIFY(!screenReaderFinds(editor.frame(), kSecretWord));

    typeKey(editor, QString::fromLatin1(kKeyText));
    QCOMPARE(editor.editor().toPlainText(), kSecretWord);
}

void TextLockTest::plainTextIsNeverLocked() {
    EditorFixture editor;
    useKey(editor);
    // Checked first, so that the disabled command below is known to come from saving under a plain
    // name and not from a missing key.
    QVERIFY(editor.frame().actions().fileLock->isEnabled());  // "無題.tzo"
    const QString path = scratchPath(QStringLiteral("plain.txt"));
    editor.view().textView().setText(kSecretWord.toStdU16String());
    QVERIFY(editor.saveAs(path));
    QVERIFY(!editor.frame().actions().fileLock->isEnabled());

    // All three routes are tried: the direct call, the command and the idle time. 60 idle minutes
    // are well over the default of ten.
    QVERIFY(!editor.frame().lockText());
    editor.frame().actions().fileLock->trigger();
    FakeIdleTime time;
    time.install(editor.frame().idleWatch());
    time.now = 60 * kMinute;
    editor.frame().idleWatch().timeReached();
    QCOMPARE(locker(editor).state(), TextLocker::State::open);
    QVERIFY(!lockScreenShown(editor));
    QCOMPARE(editor.editor().toPlainText(), kSecretWord);
}

// A file dropped on the locked window would replace the text: it is
// opened once the key has been typed.
void TextLockTest::dropWhileLockedWaitsForTheKey() {
    const QString path = scratchPath(QStringLiteral("dropped.txt"));
    tzo::ui::test::writeFile(path, "dropped words");
    EditorFixture editor;
    useKey(editor);
    editor.view().textView().setText(kSecretWord.toStdU16String());
    QVERIFY(editor.frame().lockText());
    // Calls the drop handler directly with a path; no mouse or drag event is needed.
    editor.app().fileDrop().drop({path.toStdString()});
    QCOMPARE(editor.editor().toPlainText(), QString());
    // The path has to stay as it was, too: a changed one would show that the dropped file had been
    // taken on behind the lock.
    QCOMPARE(editor.doc().docPath(), std::string(tzo::kUntitledPath));

    typeKey(editor, QString::fromLatin1(kKeyText));
    QVERIFY(editor.waitForFileWork());
    // The waiting file may be opened only after control has returned to the event loop, so the
    // text is polled for.
    QTRY_COMPARE(editor.editor().toPlainText(), QStringLiteral("dropped words"));
}

void TextLockTest::textShownInCutLinesComesBackReadOnlyWithoutItsMessageAgain() {
    EditorFixture editor;
    useKey(editor);
    const std::u16string longLine(300, u'x');
    // 300 units are over the limit of 100, so the line is shown in pieces of 40: seven full ones
    // and one of 20.
    editor.view().textView().setLongLineLimits(100, 40);
    editor.view().textView().setText(longLine);
    QCOMPARE(editor.shown.size(), 1u);  // why it is read-only
    QVERIFY(editor.editor().isReadOnly());
    QVERIFY(!editor.frame().actions().editPaste->isEnabled());

    QVERIFY(editor.frame().lockText());
    typeKey(editor, QString::fromLatin1(kKeyText));
    // text() gives the line without its cuts. If the lock had kept the shown lines instead, the
    // breaks between them would have become part of the text.
    QCOMPARE(editor.view().textView().text(), longLine);
    // Still one message: bringing the text back goes through the same cutting, but the user has
    // already been told why it is read-only.
    QCOMPARE(editor.shown.size(), 1u);
    QVERIFY(editor.editor().isReadOnly());
    QVERIFY(!editor.frame().actions().editPaste->isEnabled());
}

// A key kept in memory only and not yet typed in this run is asked for by
// the command, where the user is at the keyboard; an idle lock asks nothing
// and leaves such a text as it is.
void TextLockTest::keyNotStoredIsAskedForByTheCommandOnly() {
    EditorFixture editor;
    editor.doc().updateSettings([](tzo::WorkingSettings& s) { tzo::setFileKeyNotStored(s, true); });
    editor.view().textView().setText(kSecretWord.toStdU16String());
    // lockText() itself does not ask for the key. Without one the text could not be opened again,
    // so it returns false and leaves the window as it is.
    QVERIFY(!editor.frame().lockText());
    QVERIFY(editor.keyRequests.empty());
    QVERIFY(!lockScreenShown(editor));

    // The answer to the request that the command is about to make. That key becomes the one that
    // unlocks the text, as the two attempts below show.
    editor.keys = {QString::fromLatin1(kKeyText)};
    editor.frame().actions().fileLock->trigger();
    QCOMPARE(editor.keyRequests.size(), 1u);
    QCOMPARE(locker(editor).state(), TextLocker::State::locked);
    typeKey(editor, QStringLiteral("another"));
    QCOMPARE(locker(editor).state(), TextLocker::State::locked);
    typeKey(editor, QString::fromLatin1(kKeyText));
    QCOMPARE(editor.editor().toPlainText(), kSecretWord);
}

void TextLockTest::batchKeepsRunningWhileLocked() {
    const QString source = scratchPath(QStringLiteral("while-locked.jpg"));
    // Three megabytes give the batch enough work to be still running when the lock comes. The
    // content need not be a real picture.
    tzo::ui::test::writeFile(source, QByteArray(3 * 1024 * 1024, 'b'));
    EditorFixture editor;
    useKey(editor);
    editor.view().textView().setText(kSecretWord.toStdU16String());
    bool ended = false;
    QVERIFY(editor.app().runBatch({source.toStdString()}, [&ended] { ended = true; }));
    QVERIFY(editor.frame().lockText());

    // Keeps the event loop turning for up to a minute, since the end of the batch is reported
    // through it.
    QTRY_VERIFY_WITH_TIMEOUT(ended, 60'000);
    QCOMPARE(editor.doc().batchRunner().lastEnd(), tzo::BatchEnd::completed);
    const auto outcomes = editor.doc().batchRunner().lastOutcomes();
    QCOMPARE(outcomes.size(), std::size_t(1));
    QCOMPARE(outcomes[0].status, tzo::TzoStatus::ok);
    // The end of the batch must not open the window again.
    QCOMPARE(locker(editor).state(), TextLocker::State::locked);
}

// The find dialog holds words of the text, the settings dialog can show the
// key in clear: neither stays over the lock screen.
void TextLockTest::dialogsShowingTheTextOrAKeyCloseAtTheLock() {
    EditorFixture editor;
    useKey(editor);
    editor.view().textView().setText(kSecretWord.toStdU16String());
    editor.frame().findReplace().showFind();
    QTest::keyClicks(editor.frame().findReplace().dialog()->findWhatEdit(), QStringLiteral("x"));
    QVERIFY(editor.frame().findReplace().dialog()->isVisible());
    tzo::ui::CSetDialog& settings = editor.frame().settingsDialog();
    bool settingsShown = false;
    // Queued before the dialog opens, because the lock has to come while the dialog's own event
    // loop is running.
    QTimer::singleShot(0, &settings, [&] {
        settingsShown = settings.isVisible();
        QVERIFY(editor.frame().lockText());
    });
    editor.frame().showSettingsDialog();  // returns once the lock has closed it

    QVERIFY(settingsShown);
    QVERIFY(!settings.isVisible());
    // The lock may either destroy the find dialog or only hide it, so both are accepted.
    QVERIFY(editor.frame().findReplace().dialog() == nullptr ||
            !editor.frame().findReplace().dialog()->isVisible());
    QCOMPARE(locker(editor).state(), TextLocker::State::locked);
    // The lock closes the settings dialog without applying it, so the key is still the one set at
    // the start.
    QVERIFY(editor.doc().settings().fileKey == kKey);
}

QTEST_MAIN(TextLockTest)
#include "text_lock_test.moc"
