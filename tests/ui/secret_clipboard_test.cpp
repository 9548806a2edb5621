/*
 * Runs the editor window in a test program and follows a piece of text from the copy or cut to its
 * removal from the clipboard. A piece from a `.tzo` path must carry the hint, start a timer, and
 * go when its time is reached, the desktop locks or the editor finishes, unless something else has
 * replaced it. The timer is swapped for a record, so the tests call `clearTimeReached` themselves
 * instead of waiting. Tests of the selection have the editor watch a `TwoModeClipboard`, into
 * which they carry the piece by hand from the application's clipboard. That clipboard and the
 * profile outlast a test, so `init` resets both.
 */
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QPushButton>
#include <QSpinBox>
#include <QtTest>

#include <map>
#include <memory>
#include <vector>

#include "editor_fixture.h"
#include "ui/dialogs/set_dialog.h"
#include "ui/profile/profile.h"
#include "ui/window/desktop_lock_watch.h"
#include "ui/window/secret_clipboard.h"

using tzo::ui::ClipboardAccess;
using tzo::ui::SecretClipboard;
using tzo::ui::test::EditorFixture;
using tzo::ui::test::scratchPath;

namespace {

// The clearing timer replaced by a record of its starts and stops.
struct RecordedTimer {
    // Milliseconds handed to the timer, in order of the starts; comparing the whole vector checks
    // the number of starts as well as their length.
    std::vector<int> started;
    int stopped = 0;

    // Both callbacks capture this record by pointer, so it must not be copied or moved elsewhere
    // once installed. Each clipboard mode takes its own pair of callbacks.
    void install(SecretClipboard& clipboard, QClipboard::Mode mode = QClipboard::Clipboard) {
        clipboard.setTimer({[this](int ms) { started.push_back(ms); }, [this] { ++stopped; }},
                           mode);
    }
};

// Needs the application object that `QTEST_MAIN` creates, so it must not be used from static
// initialisers.
QClipboard& clipboard() {
    return *QGuiApplication::clipboard();
}

// An empty result means either that the clipboard holds nothing or that what it holds lacks the
// hint; the tests read both as "not marked".
QByteArray hintOnClipboard() {
    const QMimeData* data = clipboard().mimeData();
    return data != nullptr ? data->data(QString::fromLatin1(SecretClipboard::kHintType))
                           : QByteArray();
}

// A clipboard with a selection, as on X11; Qt's offscreen platform has none.
class TwoModeClipboard final : public ClipboardAccess {
  public:
    // Accepts both the clipboard and the selection, so the clearing of each can be tested.
    bool supports(QClipboard::Mode mode) const override { return mode != QClipboard::FindBuffer; }
    const QMimeData* mimeData(QClipboard::Mode mode) const override {
        // Looks up without inserting. A mode that was never filled and one that was cleared both
        // give a null pointer.
        const auto held = data_.find(mode);
        return held != data_.end() ? held->second.get() : nullptr;
    }
    // Goes through `put`, so a clearing is announced by `changed` just as a new piece is.
    void clear(QClipboard::Mode mode) override { put(mode, nullptr); }
    // Takes `data` into `mode`, as a copy or a selection (or another program) does.
    void put(QClipboard::Mode mode, QMimeData* data) {
        // Takes ownership and deletes the data held before, so pointers got earlier from
        // `mimeData` for this mode are dead. The new data is in place before the signal, because a
        // slot may read it at once.
        data_[mode].reset(data);
        Q_EMIT changed(mode);
    }
    void putText(QClipboard::Mode mode, const QString& text) {
        auto* data = new QMimeData;
        data->setText(text);
        put(mode, data);
    }
    // A cleared mode reads as a null string, which compares equal to an empty one.
    QString text(QClipboard::Mode mode) const {
        const QMimeData* data = mimeData(mode);
        return data != nullptr ? data->text() : QString();
    }

  private:
    std::map<QClipboard::Mode, std::unique_ptr<QMimeData>> data_;
};

// A copy of what the clipboard holds.
QMimeData* copyOfClipboard() {
    // Copies the raw bytes of each format, not just the text, so the hint travels with the piece.
    // The caller owns the result; the tests pass it to `put`, which takes it over.
    auto* copy = new QMimeData;
    for (const QString& format : clipboard().mimeData()->formats()) {
        copy->setData(format, clipboard().mimeData()->data(format));
    }
    return copy;
}

// Copies "secret words" out of a text named `path`.
void copyAll(EditorFixture& editor, const char* path) {
    // The path has to be set before the copy: it is what distinguishes the encrypted text
    // (`diary.tzo`) from the plain one (`notes.txt`) in these tests. No file is written here.
    editor.doc().setDocPath(scratchPath(QString::fromLatin1(path)).toStdString());
    editor.editor().setPlainText("secret words");
    editor.editor().selectAll();
    QTest::keyClick(&editor.editor(), Qt::Key_C, Qt::ControlModifier);
}

}  // namespace

class SecretClipboardTest : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    void init();
    void copyFromEncryptedTextIsMarkedAndClearedLater();
    void cutIsMarkedToo();
    void plainTextIsNeitherMarkedNorCleared();
    void pieceReplacedByAnotherProgramIsLeftAlone();
    void zeroSecondsNeverClears();
    void exitClearsThePiece();
    void pieceLeavesClipboardAndSelectionOnlyWhileOurs_data();
    void pieceLeavesClipboardAndSelectionOnlyWhileOurs();
    void clipboardAndSelectionKeepTimesOfTheirOwn();
    void timeChosenInSettingsDialogTimesTheNextPiece();
};

// Qt Test runs this before each test function and each data row. The profile key must go because
// the settings dialog test stores 5 seconds there, while the other tests expect the 30 seconds
// that apply without it.
void SecretClipboardTest::init() {
    QFile::remove(scratchPath("tzoEditor.ini"));
    QDir::setCurrent(tzo::ui::test::userFolders().path());
    clipboard().clear();
    tzo::ui::openProfile()->remove(QLatin1String(SecretClipboard::kClearSecondsKey));
}

void SecretClipboardTest::copyFromEncryptedTextIsMarkedAndClearedLater() {
    EditorFixture editor;
    RecordedTimer timer;
    timer.install(editor.frame().secretClipboard());
    copyAll(editor, "diary.tzo");
    QCOMPARE(clipboard().text(), QStringLiteral("secret words"));
    QCOMPARE(hintOnClipboard(), QByteArray("secret"));
    // One start of 30 s, given in milliseconds: 30 * 1000 = 30000.
    QCOMPARE(timer.started, std::vector<int>{30000});

    // The recorded timer does not fire, so the end of the time is announced by hand.
    editor.frame().secretClipboard().clearTimeReached();
    QVERIFY(clipboard().text().isEmpty());
}

void SecretClipboardTest::cutIsMarkedToo() {
    EditorFixture editor;
    editor.doc().setDocPath(scratchPath("diary.tzo").toStdString());
    editor.editor().setPlainText("secret words");
    editor.editor().selectAll();
    // Triggers the action directly, whereas `copyAll` presses the shortcut for copying.
    editor.frame().actions().editCut->trigger();
    QCOMPARE(clipboard().text(), QStringLiteral("secret words"));
    QCOMPARE(hintOnClipboard(), QByteArray("secret"));
}

void SecretClipboardTest::plainTextIsNeitherMarkedNorCleared() {
    EditorFixture editor;
    RecordedTimer timer;
    timer.install(editor.frame().secretClipboard());
    copyAll(editor, "notes.txt");
    QVERIFY(hintOnClipboard().isEmpty());
    QVERIFY(timer.started.empty());
    // Neither a forced end of the time nor the exit may remove text that was not marked.
    editor.frame().secretClipboard().clearTimeReached();
    editor.finish();
    QCOMPARE(clipboard().text(), QStringLiteral("secret words"));
}

void SecretClipboardTest::pieceReplacedByAnotherProgramIsLeftAlone() {
    EditorFixture editor;
    RecordedTimer timer;
    timer.install(editor.frame().secretClipboard());
    copyAll(editor, "diary.tzo");
    clipboard().setText(QStringLiteral("the other program's"));
    // The replacement itself has to stop the timer, before any clearing is asked for. The number
    // of stops is left open.
    QVERIFY(timer.stopped > 0);
    editor.frame().secretClipboard().clearTimeReached();
    QCOMPARE(clipboard().text(), QStringLiteral("the other program's"));
    editor.finish();
    QCOMPARE(clipboard().text(), QStringLiteral("the other program's"));
}

void SecretClipboardTest::zeroSecondsNeverClears() {
    EditorFixture editor;
    RecordedTimer timer;
    timer.install(editor.frame().secretClipboard());
    // Zero turns off the timed clearing but not the mark: the piece still carries the hint, and no
    // timer is started.
    editor.frame().secretClipboard().setClearSeconds(0);
    copyAll(editor, "diary.tzo");
    QVERIFY(timer.started.empty());
    QCOMPARE(hintOnClipboard(), QByteArray("secret"));
}

void SecretClipboardTest::exitClearsThePiece() {
    EditorFixture editor;
    copyAll(editor, "diary.tzo");
    QCOMPARE(clipboard().text(), QStringLiteral("secret words"));
    // No clearing time is announced here, so finishing the editor has to empty the clipboard by
    // itself.
    editor.finish();
    QVERIFY(clipboard().text().isEmpty());
}

// A new value needs both an entry in the `events` table and a case in the test's switch.
enum class ClearingEvent { timeReached, desktopLock, exit };

// Crosses 2 modes, 3 events and 2 states of replacement into 12 rows, named like "selection,
// desktop lock, replaced by another program".
void SecretClipboardTest::pieceLeavesClipboardAndSelectionOnlyWhileOurs_data() {
    QTest::addColumn<QClipboard::Mode>("mode");
    QTest::addColumn<ClearingEvent>("event");
    QTest::addColumn<bool>("replaced");
    const std::pair<const char*, QClipboard::Mode> modes[] = {{"clipboard", QClipboard::Clipboard},
                                                              {"selection", QClipboard::Selection}};
    const std::pair<const char*, ClearingEvent> events[] = {
        {"time reached", ClearingEvent::timeReached},
        {"desktop lock", ClearingEvent::desktopLock},
        {"exit", ClearingEvent::exit}};
    for (const auto& [modeName, mode] : modes) {
        for (const auto& [eventName, event] : events) {
            for (const bool replaced : {false, true}) {
                QTest::addRow("%s, %s%s", modeName, eventName,
                              replaced ? ", replaced by another program" : "")
                    << mode << event << replaced;
            }
        }
    }
}

// The piece goes where it still lies, and only there; what another program
// put in its place stays.
void SecretClipboardTest::pieceLeavesClipboardAndSelectionOnlyWhileOurs() {
    QFETCH(QClipboard::Mode, mode);
    QFETCH(ClearingEvent, event);
    QFETCH(bool, replaced);
    // Declared before the editor so that it is destroyed after the window that watches it.
    TwoModeClipboard desktop;
    const QClipboard::Mode other =
        mode == QClipboard::Clipboard ? QClipboard::Selection : QClipboard::Clipboard;
    // Lies in the mode not under test and must survive whichever event follows.
    desktop.putText(other, QStringLiteral("unrelated"));
    EditorFixture editor;
    editor.frame().secretClipboard().watch(desktop);
    RecordedTimer timer;
    timer.install(editor.frame().secretClipboard(), mode);
    copyAll(editor, "diary.tzo");
    // The key press put the piece on the application's clipboard; this carries it, hint included,
    // into the watched mode, and `changed` tells the editor.
    desktop.put(mode, copyOfClipboard());
    QCOMPARE(desktop.text(mode), QStringLiteral("secret words"));
    QCOMPARE(timer.started, std::vector<int>{30000});
    if (replaced) {
        desktop.putText(mode, QStringLiteral("the other program's"));
    }
    switch (event) {
        case ClearingEvent::timeReached:
            editor.frame().secretClipboard().clearTimeReached(mode);
            break;
        case ClearingEvent::desktopLock:
            // Sends the watch's signal directly, so the desktop does not have to be locked.
            Q_EMIT editor.frame().desktopLockWatch().locked();
            break;
        case ClearingEvent::exit:
            editor.finish();
            break;
    }
    QCOMPARE(desktop.text(mode), replaced ? QStringLiteral("the other program's") : QString());
    QCOMPARE(desktop.text(other), QStringLiteral("unrelated"));
}

// A selection made after a copy does not put off the clipboard's clearing.
void SecretClipboardTest::clipboardAndSelectionKeepTimesOfTheirOwn() {
    TwoModeClipboard desktop;
    EditorFixture editor;
    SecretClipboard& secrets = editor.frame().secretClipboard();
    secrets.watch(desktop);
    RecordedTimer clipboardTimer;
    RecordedTimer selectionTimer;
    clipboardTimer.install(secrets, QClipboard::Clipboard);
    selectionTimer.install(secrets, QClipboard::Selection);
    copyAll(editor, "diary.tzo");
    desktop.put(QClipboard::Clipboard, copyOfClipboard());
    copyAll(editor, "diary.tzo");
    desktop.put(QClipboard::Selection, copyOfClipboard());
    QCOMPARE(clipboardTimer.started, std::vector<int>{30000});
    QCOMPARE(clipboardTimer.stopped, 0);
    QCOMPARE(selectionTimer.started, std::vector<int>{30000});

    // The end of one mode's time clears that mode alone; the selection keeps its piece until its
    // own time.
    secrets.clearTimeReached(QClipboard::Clipboard);
    QVERIFY(desktop.text(QClipboard::Clipboard).isEmpty());
    QCOMPARE(desktop.text(QClipboard::Selection), QStringLiteral("secret words"));
    secrets.clearTimeReached(QClipboard::Selection);
    QVERIFY(desktop.text(QClipboard::Selection).isEmpty());
}

void SecretClipboardTest::timeChosenInSettingsDialogTimesTheNextPiece() {
    EditorFixture editor;
    RecordedTimer timer;
    timer.install(editor.frame().secretClipboard());
    tzo::ui::CSetDialog& dialog = editor.frame().settingsDialog();
    dialog.fill(&editor.doc());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // Selected first so that the typed 5 replaces the number shown instead of joining its digits.
    dialog.clipboardSecondsBox()->selectAll();
    QTest::keyClicks(dialog.clipboardSecondsBox(), QStringLiteral("5"));
    QTest::mouseClick(dialog.okButton(), Qt::LeftButton);
    copyAll(editor, "diary.tzo");
    // The time accepted with OK applies to the running editor without a restart: 5 s gives 5000
    // ms.
    QCOMPARE(timer.started, std::vector<int>{5000});
}

// The moc output is included below because the `Q_OBJECT` class is defined in this source file and
// not in a header.
QTEST_MAIN(SecretClipboardTest)
#include "secret_clipboard_test.moc"
