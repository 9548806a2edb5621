/*
 * Follows typed text from an editor that is lost to the next one, which offers to restore it,
 * discard it or leave it for later. RecoveringEditor joins an editor fixture to a RecoveryTimer
 * whose clock the test moves by hand, so the waiting time before a snapshot does not really pass.
 * A killed editor is imitated by copying its snapshot under another name, because a normal end
 * removes the original. The next editor finds the copy through offerLeftBehind(), and the test
 * clicks a button in the dialog this opens.
 */
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QtTest>

#include <chrono>
#include <memory>

#include "editor_fixture.h"
#include "ui/commands/recovery_timer.h"
#include "ui/dialogs/recovery_dialog.h"

namespace tzo::ui::test {
namespace {

using namespace std::chrono_literals;
using Clock = RecoveryKeeper::Clock;

// Distinctive enough that a hit in a file can hardly be chance, which the search for plain text
// depends on.
const QString kMarker = QStringLiteral("recovery-MARKER8812 typed");

QString recoveryFolder() {
    return scratchPath(QStringLiteral("state/tzoEditor/recovery"));
}

// True when some file under `folder` holds `text` as UTF-8 or UTF-16LE.
bool anyFileHolds(const QString& folder, const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    // A UTF-16 unit takes two bytes, so the length is doubled: the marker's 25 characters make 50
    // bytes.
    const QByteArray utf16(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    // Hidden files are included, or text kept in one would go unnoticed.
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QByteArray bytes = readAll(it.next());
        if (bytes.contains(utf8) || bytes.contains(utf16)) {
            return true;
        }
    }
    return false;
}

// The editor with its recovery driven on the test's clock.
struct RecoveringEditor {
    explicit RecoveringEditor(const QString& settings) : fixture(settings) {
        // The clock function reads `now` through `this`, so the object must stay at the address
        // where it was built.
        timer =
            std::make_unique<RecoveryTimer>(fixture.doc(), fixture.editor(),
                                            recoveryFolder().toStdString(), [this] { return now; });
    }
    // Moves the clock on, runs one check directly and waits for the writer, so the snapshot file
    // can be examined as soon as this returns.
    void after(std::chrono::seconds wait) {
        now += wait;
        timer->checkNow();
        timer->keeper().waitForWriter();
    }

    // Members are destroyed in reverse order, so the timer goes before the document and the editor
    // it was given.
    EditorFixture fixture;
    Clock::time_point now{};
    std::unique_ptr<RecoveryTimer> timer;
};

}  // namespace

class RecoveryTest : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    // Runs after each case and each data row, so a snapshot left by one is not offered in the
    // next.
    void cleanup() { QDir(recoveryFolder()).removeRecursively(); }

    void typedTextIsKeptEncryptedAndRestoredMarkedModified() {
        QString snapshot;
        {
            RecoveringEditor lost(QStringLiteral("lost.ini"));
            QTest::keyClicks(&lost.fixture.editor(), kMarker);
            lost.after(5s);
            snapshot = QString::fromStdString(lost.timer->keeper().ownSnapshotPath());
            QVERIFY(QFile::exists(snapshot));
            // Looks through all the user folders and not just the recovery folder, so a readable
            // copy anywhere among them fails the test.
            QVERIFY(!anyFileHolds(userFolders().path(), kMarker));
            // What a killed editor leaves behind.
            QVERIFY(QFile::copy(snapshot, recoveryFolder() + QStringLiteral("/9-killed.tzo")));
        }
        QVERIFY(!QFile::exists(snapshot));  // a normal end removes its own

        RecoveringEditor next(QStringLiteral("next.ini"));
        // Returns with the dialog still open, which is why the test can fetch it and click its
        // buttons afterwards.
        next.timer->offerLeftBehind(&next.fixture.frame(), next.fixture.app().prompt());
        RecoveryDialog* dialog = next.timer->openDialog();
        QVERIFY(dialog != nullptr);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("復元"));
        QCOMPARE(dialog->list()->count(), 1);
        // The lost text had never been given a file, so the entry goes by the untitled name.
        QVERIFY(dialog->list()->item(0)->text().startsWith(QStringLiteral("無題.tzo")));
        QCOMPARE(dialog->restoreButton()->text(), QStringLiteral("復元する"));
        QCOMPARE(dialog->discardButton()->text(), QStringLiteral("破棄する"));
        QCOMPARE(dialog->laterButton()->text(), QStringLiteral("後で"));
        QTest::mouseClick(dialog->restoreButton(), Qt::LeftButton);

        QCOMPARE(next.fixture.editor().toPlainText(), kMarker);
        // The restored text has not been saved as a document yet, so it must count as modified.
        QVERIFY(next.fixture.editor().document()->isModified());
        next.timer->keeper().waitForWriter();
        QVERIFY(!QFile::exists(recoveryFolder() + QStringLiteral("/9-killed.tzo")));
        const QString own = QString::fromStdString(next.timer->keeper().ownSnapshotPath());
        // The clock was not moved after the restore, yet the new editor already has its own
        // snapshot: the text stays covered although the old file is gone.
        QVERIFY(QFile::exists(own));

        // Saving removes the snapshot.
        // (The factory-key question is answered OK by the script.)
        QVERIFY(
            next.fixture.doc().setDocPath(scratchPath(QStringLiteral("saved.tzo")).toStdString()));
        QVERIFY(next.fixture.doc().fileWriteProcess());
        // The test writes through the document directly and so clears the editor's modified flag
        // itself.
        next.fixture.editor().document()->setModified(false);
        next.timer->keeper().waitForWriter();
        QVERIFY(!QFile::exists(own));
    }

    void discardRemovesAndLaterKeeps_data() {
        QTest::addColumn<bool>("discard");
        QTest::newRow("破棄する") << true;
        QTest::newRow("後で") << false;
    }

    void discardRemovesAndLaterKeeps() {
        QFETCH(bool, discard);
        const QString left = recoveryFolder() + QStringLiteral("/8-killed.tzo");
        {
            // This editor ends with the block and removes its own snapshot, so the copy is the one
            // file left to offer.
            RecoveringEditor lost(QStringLiteral("lost.ini"));
            QTest::keyClicks(&lost.fixture.editor(), kMarker);
            lost.after(5s);
            QVERIFY(
                QFile::copy(QString::fromStdString(lost.timer->keeper().ownSnapshotPath()), left));
        }
        RecoveringEditor next(QStringLiteral("next2.ini"));
        next.timer->offerLeftBehind(&next.fixture.frame(), next.fixture.app().prompt());
        QVERIFY(next.timer->openDialog() != nullptr);
        QTest::mouseClick(discard ? next.timer->openDialog()->discardButton()
                                  : next.timer->openDialog()->laterButton(),
                          Qt::LeftButton);
        QCOMPARE(QFile::exists(left), !discard);
        // Neither button puts the lost text into the editor; they differ just in whether the file
        // stays.
        QVERIFY(next.fixture.editor().toPlainText().isEmpty());
    }
};

}  // namespace tzo::ui::test

QTEST_MAIN(tzo::ui::test::RecoveryTest)
#include "recovery_test.moc"
