/*
 * Tests the batch progress dialog in two ways: alone, on a hand-filled BatchProgress with a clock
 * the test controls, and joined by a BatchController to a real batch worker. The dialog reads the
 * figures through the pointer given to begin(), and reports a wish to cancel through the callback
 * given with it; it stays open until end() is called. Environment variables are pointed at a
 * temporary folder before main() runs, so locks and settings stay apart from the user's own.
 */
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdlib>

#include "document/batch_progress.h"
#include "document/tzo_editor_doc.h"
#include "platform/named_lock.h"
#include "ui/adapters/prompt_adapter.h"
#include "ui/commands/batch_controller.h"
#include "ui/dialogs/progress_dialog.h"

using tzo::ui::BatchController;
using tzo::ui::CProgressDialog;

namespace {

// Locks and settings of this process live in a temporary folder, set before
// anything reads the environment.
QTemporaryDir& userFolder() {
    // Created on first use, which happens during the initialization of kFoldersReady, and removed
    // with its contents when the process ends.
    static QTemporaryDir folder;
    return folder;
}

// An initializer at namespace scope runs before main(), and so before the QApplication or a lock
// can read the old environment. The value itself carries no information; it is there so that the
// lambda runs.
const bool kFoldersReady = [] {
    const QByteArray root = userFolder().path().toLocal8Bit();
    QDir(userFolder().path()).mkpath(QStringLiteral("runtime"));
    // The runtime folder must be accessible to its owner alone, as the XDG rules for
    // XDG_RUNTIME_DIR demand.
    QFile::setPermissions(userFolder().path() + QStringLiteral("/runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    ::setenv("XDG_RUNTIME_DIR", (root + "/runtime").constData(), 1);
    ::setenv("XDG_CONFIG_HOME", root.constData(), 1);
    ::setenv("HOME", root.constData(), 1);
    return true;
}();

// The index follows the order in which findChildren returns the labels, so the Label enum must be
// kept in step with the dialog.
QString labelText(const CProgressDialog& dialog, int index) {
    return dialog.findChildren<QLabel*>().at(index)->text();
}

// The labels in their order on the dialog.
enum Label { waiting, remaining, total, current };

// Takes the first push button found, which relies on the dialog having no other one ahead of
// Cancel.
QPushButton* cancelButton(const CProgressDialog& dialog) {
    return dialog.findChild<QPushButton*>();
}

// Counts how often a widget is shown.
class ShowCounter final : public QObject {
  public:
    explicit ShowCounter(QWidget& widget) { widget.installEventFilter(this); }
    int count() const { return count_; }

  protected:
    // Only counts; the base class returns false, so the event goes on to the widget as usual.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            ++count_;
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    int count_ = 0;
};

// A failed check here marks the running test as failed but returns only to the caller.
void writeFile(const QString& path, int bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QByteArray block(bytes, 'x');
    QCOMPARE(file.write(block), qint64(bytes));
}

}  // namespace

class ProgressDialogTest : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void initTestCase() { QVERIFY(kFoldersReady && userFolder().isValid()); }
    void showsTheEstimateAfterTenSecondsAtAQuarter();
    void keepsItsTextsUntilTheFirstChunk();
    void cancelKeepsTheDialogUntilTheWorkerStops();
    void cancelWhileWaitingForAnotherBatch();
    void smallBatchRunsWithTheDialog();
};

// The figures are chosen for easy checking: 1000 of 4000 in all and 500 of 2000 in the current
// file are both 25%. With 1000 done in 10 seconds, the remaining 3000 take another 30.
void ProgressDialogTest::showsTheEstimateAfterTenSecondsAtAQuarter() {
    tzo::BatchProgress progress;
    progress.totalSize = 4000;
    progress.fileSizes[1] = 2000;
    progress.currentIndex = 1;
    progress.currentDone = 500;
    progress.totalDone = 1000;
    progress.progressStarted = true;

    CProgressDialog dialog;
    // Starts away from zero to show that the elapsed time counts from begin(). Measured from zero
    // it would be 80 seconds and the estimate 240.
    std::int64_t now = 70000;
    dialog.setClock([&now] { return now; });
    dialog.begin(&progress, {});
    QVERIFY(dialog.isVisible());
    QCOMPARE(dialog.windowTitle(), QStringLiteral("tzoEditor  進捗状況"));
    now += 10000;
    // The timer brings the estimate within one refresh period.
    QTRY_COMPARE_WITH_TIMEOUT(labelText(dialog, remaining),
                              QStringLiteral("総処理の残り時間：00時間00分30秒"), 3000);
    QCOMPARE(labelText(dialog, total), QStringLiteral("総処理量率：25%"));
    QCOMPARE(labelText(dialog, current), QStringLiteral("現在処理中のファイル：25%"));
    const auto bars = dialog.findChildren<QProgressBar*>();
    QCOMPARE(bars.at(0)->value(), 25);
    QCOMPARE(bars.at(1)->value(), 25);
    QVERIFY(!dialog.findChildren<QLabel*>().at(waiting)->isVisible());
}

void ProgressDialogTest::keepsItsTextsUntilTheFirstChunk() {
    tzo::BatchProgress progress;
    progress.totalSize = 4000;
    progress.totalDone = 1000;  // not yet published as started
    CProgressDialog dialog;
    std::int64_t now = 0;
    dialog.setClock([&now] { return now; });
    dialog.begin(&progress, {});
    // Ten seconds and a quarter of the work would be enough for an estimate, but progressStarted
    // is still false, so the figures must be ignored and the initial texts stay.
    now = 10000;
    dialog.refresh();
    QCOMPARE(labelText(dialog, remaining), QStringLiteral("残り時間：00時間00分00秒"));
    QCOMPARE(labelText(dialog, total), QStringLiteral("0%"));
    QCOMPARE(labelText(dialog, current), QStringLiteral("0%"));
}

void ProgressDialogTest::cancelKeepsTheDialogUntilTheWorkerStops() {
    tzo::BatchProgress progress;
    CProgressDialog dialog;
    int cancelRequests = 0;
    dialog.begin(&progress, [&cancelRequests] { ++cancelRequests; });

    // The button, Escape and the close box are three ways to the same request. Each one calls the
    // callback, hence the count of 3, and none of them hides the dialog.
    QTest::mouseClick(cancelButton(dialog), Qt::LeftButton);
    QTest::keyClick(&dialog, Qt::Key_Escape);
    dialog.close();  // the close box
    // Lets any hiding that was merely queued take effect before visibility is checked.
    QCoreApplication::processEvents();
    QCOMPARE(cancelRequests, 3);
    QVERIFY(dialog.cancelRequested());
    QVERIFY(dialog.isVisible());

    dialog.end();  // the worker has stopped
    QVERIFY(!dialog.isVisible());
}

void ProgressDialogTest::cancelWhileWaitingForAnotherBatch() {
    // Another batch holds the lock: the worker waits, the dialog says why.
    tzo::NamedLock otherBatch(tzo::kBatchLockName);
    std::error_code error;
    QVERIFY(otherBatch.tryAcquire(error));

    tzo::ui::PromptAdapter prompt;
    tzo::BatchRunner runner(prompt, [] { return tzo::BatchFileSettings(); });
    CProgressDialog dialog;
    BatchController controller(dialog);
    // The spy is set up before the start so that it catches the end of the batch however soon it
    // comes.
    QSignalSpy finished(&controller, &BatchController::batchFinished);
    const QString path = userFolder().filePath(QStringLiteral("waiting.txt"));
    writeFile(path, 100);
    QVERIFY(runner.start({path.toStdString()}, controller.events(runner)));

    QTRY_VERIFY(dialog.isVisible());
    QVERIFY(dialog.findChildren<QLabel*>().at(waiting)->isVisible());
    QTest::mouseClick(cancelButton(dialog), Qt::LeftButton);
    // The other lock is still held, so only the cancellation can have ended the wait; the signal's
    // argument is false for a batch that did not complete.
    QTRY_COMPARE(finished.count(), 1);
    QCOMPARE(finished.at(0).at(0).toBool(), false);
    QVERIFY(!dialog.isVisible());
    QVERIFY(!QFile::exists(path + QStringLiteral(".tzo")));
}

void ProgressDialogTest::smallBatchRunsWithTheDialog() {
    tzo::ui::PromptAdapter prompt;
    QStringList messages;
    prompt.setResponder([&messages](const QString& text, tzo::MessageStyle, const QString&) {
        messages << text;
        return tzo::MessageAnswer::ok;
    });
    QTemporaryDir files;
    QVERIFY(files.isValid());
    tzo::CtzoEditorDoc doc(prompt,
                           {files.filePath(QStringLiteral("tzoEditor.ini")).toStdString(), false});
    const QStringList names = {QStringLiteral("a.jpg"), QStringLiteral("b.txt")};
    std::vector<std::string> paths;
    for (int i = 0; i < names.size(); ++i) {
        // Adding i gives the files different lengths, 3145728 and 3145729 bytes.
        writeFile(files.filePath(names[i]), 3 * 1024 * 1024 + i);
        paths.push_back(files.filePath(names[i]).toStdString());
    }

    CProgressDialog dialog;
    BatchController controller(dialog);
    QSignalSpy finished(&controller, &BatchController::batchFinished);
    ShowCounter shows(dialog);
    // The events must be in place before runBatch(), since the dialog learns of the batch through
    // them.
    doc.setBatchEvents(controller.events(doc.batchRunner()));
    QVERIFY(doc.runBatch(paths));

    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 60000);
    QCOMPARE(finished.at(0).at(0).toBool(), true);
    QVERIFY(!dialog.isVisible());
    // Encrypting with the factory key warns once, before the batch starts.
    QCOMPARE(messages, QStringList{QString::fromUtf8(tzo::document_messages::kFactoryKeyInUse)});
    // Read only after batchFinished has arrived, when the worker no longer adds results.
    const auto outcomes = doc.batchRunner().lastOutcomes();
    QCOMPARE(outcomes.size(), std::size_t(2));
    for (const auto& outcome : outcomes) {
        QCOMPARE(outcome.status, tzo::TzoStatus::ok);
        QVERIFY(QFile::exists(QString::fromStdString(outcome.destination)));
    }
    // The dialog must open once for the whole batch, not once per file.
    QCOMPARE(shows.count(), 1);
}

QTEST_MAIN(ProgressDialogTest)
#include "progress_dialog_test.moc"
