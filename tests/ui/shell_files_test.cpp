/*
 * Sends files to a real editor by two routes, synthetic drag events and runLaunchWithFiles, then
 * checks the files on disk, the text and the boxes shown. For each test and data row, init makes a
 * fresh folder and scripts the start question through a static responder, which a test may replace
 * and cleanup clears. A drop returns before its work need be done, so drop tests poll; a launch
 * blocks until it has an exit status. Two tests take the batch lock themselves to play the part of
 * another running batch.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include <atomic>

#include "editor_fixture.h"
#include "formats/tzo_container.h"
#include "platform/named_lock.h"
#include "support/file_faults.h"
#include "ui/commands/file_commands.h"
#include "ui/commands/file_drop.h"
#include "ui/dialogs/drag_start_dialog.h"
#include "ui/dialogs/progress_dialog.h"
#include "ui/window/main_frame.h"

using tzo::ui::CDragApStart;
using tzo::ui::CtzoEditorApp;
using tzo::ui::LaunchOptions;
using tzo::ui::test::EditorFixture;

using tzo::ui::test::readAll;
using tzo::ui::test::writeFile;

namespace {

// Drops `urls` on `target` as the desktop does: enter, then drop.
void dropUrls(QWidget* target, const QList<QUrl>& urls) {
    // The events keep only a pointer to this local object. That works because sendEvent delivers
    // before it returns; a posted event would find the data gone.
    QMimeData data;
    data.setUrls(urls);
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // QApplication remembers the widget that accepted the enter and hands the drop to it. A drop
    // without an accepted enter reaches no widget, so the order of the two sends matters.
    QApplication::sendEvent(target, &enter);
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
}

}  // namespace

// Files from the shell reach the real editor: dropped on its window or named
// on its command line. Dialog and message boxes answer by script.
class ShellFilesTest : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    void init() {
        // Replacing the old QTemporaryDir deletes its folder, so no output of an earlier test or
        // row can satisfy an existence check.
        files_.reset(new QTemporaryDir);
        QVERIFY(files_->isValid());
        asked_.clear();
        answerYes_ = true;
        // The question is recorded before the answer is given, so refused starts are counted in
        // asked_ too. Tests that install a responder of their own leave asked_ empty.
        CDragApStart::setResponder([this](const CDragApStart& d) {
            asked_ << d.promptLine();
            return answerYes_;
        });
    }
    // Qt Test runs this after a failed test as well. The responder is static and may hold
    // references to locals of the finished test, so it must not stay installed.
    void cleanup() { CDragApStart::setResponder({}); }

    void textModeDropOpensTheFile() {
        EditorFixture editor(QStringLiteral("drop-text.ini"));
        const QString path = files_->filePath("memo.txt");
        writeFile(path, "dropped text");
        // Aimed at the text area's viewport, not the frame: a text edit could take the drop itself
        // and insert the URL, and then the text would not be the file's content.
        dropUrls(editor.editor().viewport(), {QUrl::fromLocalFile(path)});
        QTRY_COMPARE(editor.editor().toPlainText(), QStringLiteral("dropped text"));
        QCOMPARE(editor.frame().windowTitle(), tzo::ui::FileCommands::captionFor(path));
        QVERIFY(!editor.editor().document()->isModified());
        QVERIFY(asked_.isEmpty());
    }

    void textModeDropOfTwoFilesOpensNothing() {
        EditorFixture editor(QStringLiteral("drop-two.ini"));
        writeFile(files_->filePath("a.txt"), "a");
        writeFile(files_->filePath("b.txt"), "b");
        dropUrls(&editor.frame(), {QUrl::fromLocalFile(files_->filePath("a.txt")),
                                   QUrl::fromLocalFile(files_->filePath("b.txt"))});
        // The single box and the empty editor together show that neither file was opened, not even
        // the first.
        QTRY_COMPARE(editor.shown.size(), std::size_t(1));
        QVERIFY(editor.shown[0].text.startsWith(
            QStringLiteral("テキスト編集モードが【有効】になっています。")));
        QVERIFY(editor.editor().toPlainText().isEmpty());
    }

    void urlsThatAreNotFilesAreNotTaken() {
        EditorFixture editor(QStringLiteral("drop-web.ini"));
        QMimeData data;
        data.setUrls({QUrl(QStringLiteral("https://example.org/a.txt"))});
        tzo::ui::localFilesOf(&data);
        QVERIFY(tzo::ui::localFilesOf(&data).empty());
        dropUrls(&editor.frame(), {QUrl(QStringLiteral("https://example.org/a.txt"))});
        // Nothing is expected to happen, so there is no condition to poll for. The short wait lets
        // queued work run before the lists are checked for being empty.
        QTest::qWait(20);
        QVERIFY(editor.shown.empty());
        QVERIFY(asked_.isEmpty());
    }

    // All-files mode: the drop decrypts and the window stays open.
    void allFilesDropRunsTheBatchAndKeepsTheWindow() {
        EditorFixture editor(QStringLiteral("drop-batch.ini"));
        editor.doc().updateSettings(
            [](tzo::WorkingSettings& s) { s.mode = tzo::OperatingMode::allFiles; });
        const QString plain = files_->filePath("report.txt");
        writeFile(plain, "secret report");
        dropUrls(&editor.frame(), {QUrl::fromLocalFile(plain)});
        // Wait for the output first and for the runner second. Asking only whether the runner is
        // idle could pass before the batch has begun, and a drop made while it still runs would be
        // refused.
        QTRY_VERIFY(QFile::exists(files_->filePath("report.tzo")));
        QTRY_VERIFY(!editor.doc().batchRunner().running());
        // Encrypting leaves the plaintext in place, so this removal must succeed. With the file
        // gone, its later existence can only come from the decryption.
        QVERIFY(QFile::remove(plain));

        // The same gesture now starts the other direction: the .tzo file leads to the decryption
        // question, as the second entry of asked_ shows.
        dropUrls(editor.editor().viewport(), {QUrl::fromLocalFile(files_->filePath("report.tzo"))});
        QTRY_VERIFY(QFile::exists(plain));
        QTRY_VERIFY(!editor.doc().batchRunner().running());
        QCOMPARE(readAll(plain), QByteArray("secret report"));
        QCOMPARE(asked_,
                 (QStringList{QStringLiteral("全てのファイルの【暗号化処理】を開始しますか？"),
                              QStringLiteral("全てのファイルの【復号化処理】を開始しますか？")}));
        // Gives a delayed close of the window time to arrive before visibility is checked.
        QTest::qWait(50);
        QVERIFY(editor.frame().isVisible());
        QVERIFY(editor.editor().toPlainText().isEmpty());
    }

    // While this window's batch waits for another one, a further drop is
    // refused with the busy message and asks nothing.
    void dropDuringABatchIsRefused() {
        EditorFixture editor(QStringLiteral("drop-busy.ini"));
        // A key of its own, so that no factory-key question comes first.
        editor.doc().updateSettings([](tzo::WorkingSettings& s) {
            s.mode = tzo::OperatingMode::allFiles;
            s.fileKey = tzo::KeyField{'o', 'w', 'n'};
        });
        writeFile(files_->filePath("a.txt"), "a");
        writeFile(files_->filePath("b.txt"), "b");
        // Holding the lock under the batch's own name keeps the first drop's batch waiting for as
        // long as the test needs, with no reliance on timing.
        tzo::NamedLock other(tzo::kBatchLockName);
        std::error_code error;
        QVERIFY(other.tryAcquire(error));
        dropUrls(&editor.frame(), {QUrl::fromLocalFile(files_->filePath("a.txt"))});
        // The runner counts as running while it still waits for the lock. The second drop must not
        // be sent earlier, or it could find an idle runner and be accepted.
        QTRY_VERIFY(editor.doc().batchRunner().running());
        dropUrls(&editor.frame(), {QUrl::fromLocalFile(files_->filePath("b.txt"))});
        QTRY_COMPARE(editor.shown.size(), std::size_t(1));
        QCOMPARE(
            editor.shown[0].text,
            QStringLiteral("暗号化・復号化の処理中です。\n終了してから、もう一度実行して下さい。"));
        // One question for two drops: a.txt was asked about, b.txt was turned away before its
        // question.
        QCOMPARE(asked_.size(), 1);
        // Only now can the first batch go on. It must end inside the test, so that a.tzo can be
        // checked and b.tzo shown never to have been made.
        other.release();
        QTRY_VERIFY(!editor.doc().batchRunner().running());
        QVERIFY(QFile::exists(files_->filePath("a.tzo")));
        QVERIFY(!QFile::exists(files_->filePath("b.tzo")));
    }

    // `status` is the exit status and `written` lists the new files in name order, as the folder
    // listing gives them. Answering いいえ is a normal end with status 0. a.txt with a.tzo counts as
    // duplicates, as the two names belong to one pair, so nothing starts. In the last row b.txt is
    // still encrypted although a.tzo fails, and the status is 1.
    void launchWithFiles_data() {
        QTest::addColumn<bool>("yes");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<int>("status");
        QTest::addColumn<QStringList>("written");
        QTest::newRow("はい encrypts both and ends")
            << true << QStringList{"a.txt", "b.txt"} << 0 << QStringList{"a.tzo", "b.tzo"};
        QTest::newRow("いいえ ends at once")
            << false << QStringList{"a.txt", "b.txt"} << 0 << QStringList{};
        QTest::newRow("duplicates end without asking")
            << true << QStringList{"a.txt", "a.tzo"} << 1 << QStringList{};
        QTest::newRow("no file ends without asking")
            << true << QStringList{"gone.txt"} << 1 << QStringList{};
        QTest::newRow("a file that fails fails the run")
            << true << QStringList{"b.txt", "a.tzo"} << 1 << QStringList{"b.tzo"};
    }
    void launchWithFiles() {
        QFETCH(bool, yes);
        QFETCH(QStringList, names);
        QFETCH(int, status);
        QFETCH(QStringList, written);
        answerYes_ = yes;
        for (const char* name : {"a.txt", "b.txt", "a.tzo"}) {
            writeFile(files_->filePath(QString::fromLatin1(name)), name);
        }
        QFile::remove(files_->filePath("a.tzo"));
        // a.tzo exists only in rows that name it, and its content is no valid container, so
        // decrypting it has to fail. gone.txt is never created.
        if (names.contains("a.tzo")) {
            writeFile(files_->filePath("a.tzo"), "not really encrypted");
        }
        const QString settings = tzo::ui::test::scratchPath(QStringLiteral("launch.ini"));
        {
            // A plain run leaves a settings file with a recent file in it.
            CtzoEditorApp plain(LaunchOptions{settings.toStdString(), true});
            plain.document().updateSettings(
                [](tzo::WorkingSettings& s) { s.mruPath[0].setText(u"/home/user/memo.txt"); });
        }
        // Taken after the plain run has ended and compared byte for byte at the end: a launch with
        // files must leave the user's settings, recent files included, untouched.
        const QByteArray settingsBefore = readAll(settings);
        QVERIFY(!settingsBefore.isEmpty());
        // Listed once the inputs are in place, so that whatever is added later is output of the
        // launch.
        const QStringList before = QDir(files_->path()).entryList(QDir::Files);

        std::vector<std::string> candidates;
        for (const QString& n : names) {
            candidates.push_back(files_->filePath(n).toStdString());
        }
        bool minimisedWhenAsked = false;
        int result = -1;
        {
            CtzoEditorApp app(LaunchOptions{settings.toStdString(), false});
            app.prompt().setResponder([](const QString&, tzo::MessageStyle, const QString&) {
                return tzo::MessageAnswer::ok;
            });
            // Replaces the responder from init because it has to look at this app's frame. It
            // captures locals by reference, so the question must come while this block is alive,
            // which the blocking call below ensures.
            CDragApStart::setResponder([&](const CDragApStart&) {
                minimisedWhenAsked = app.frame().isMinimized();
                return yes;
            });
            result = app.runLaunchWithFiles(candidates);
            QVERIFY(!app.frame().isVisible());
            QVERIFY(!app.document().batchRunner().running());
        }
        QCOMPARE(result, status);
        // Asked whenever the files got as far as the question.
        QCOMPARE(minimisedWhenAsked, status == 0 || !written.isEmpty());
        QStringList after = QDir(files_->path()).entryList(QDir::Files);
        // Removing the names known before leaves only new ones: a.tzo and b.tzo in the はい row,
        // none in the いいえ row.
        for (const QString& f : before) {
            after.removeOne(f);
        }
        QCOMPARE(after, written);
        QCOMPARE(readAll(settings), settingsBefore);
    }

    // Launched while another batch holds the lock: the progress dialog is
    // there at once and says it waits; the files run once the lock is free
    // and the program then ends.
    void launchWaitsForAnotherBatch() {
        writeFile(files_->filePath("w.txt"), "w");
        const QString settings = tzo::ui::test::scratchPath(QStringLiteral("waiting.ini"));
        tzo::NamedLock other(tzo::kBatchLockName);
        std::error_code error;
        QVERIFY(other.tryAcquire(error));
        // Both flags start with the value that fails the test, so a timer that never fires cannot
        // pass unnoticed.
        bool dialogWhileWaiting = false;
        bool fileWhileWaiting = true;
        int result = -1;
        {
            CtzoEditorApp app(LaunchOptions{settings.toStdString(), false});
            // The factory-key warning is answered OK.
            app.prompt().setResponder([](const QString&, tzo::MessageStyle, const QString&) {
                return tzo::MessageAnswer::ok;
            });
            // Set before the call because runLaunchWithFiles blocks; the timer fires in the event
            // loop that runs inside it. Releasing the lock here is what lets the launch finish.
            QTimer::singleShot(500, [&] {
                dialogWhileWaiting = app.frame().progressDialog().isVisible();
                fileWhileWaiting = QFile::exists(files_->filePath("w.tzo"));
                other.release();
            });
            result = app.runLaunchWithFiles({files_->filePath("w.txt").toStdString()});
            QVERIFY(!app.frame().progressDialog().isVisible());
        }
        QCOMPARE(result, 0);
        QVERIFY(dialogWhileWaiting);
        QVERIFY(!fileWhileWaiting);
        QVERIFY(QFile::exists(files_->filePath("w.tzo")));
    }

    // Before a newer plaintext would be replaced, the question names it;
    // いいえ leaves it as it is, はい replaces it with the decrypted file.
    void questionNamesTheFileItWouldReplace_data() {
        // Two routes times two answers. The expected question is the same in all four rows; only
        // the final content depends on the answer.
        QTest::addColumn<bool>("dropped");  // on the window, or named at launch
        QTest::addColumn<bool>("yes");
        QTest::newRow("launch, いいえ") << false << false;
        QTest::newRow("launch, はい") << false << true;
        QTest::newRow("drop, いいえ") << true << false;
        QTest::newRow("drop, はい") << true << true;
    }
    void questionNamesTheFileItWouldReplace() {
        QFETCH(bool, dropped);
        QFETCH(bool, yes);
        const QString settings = settingsWithOwnKey(QStringLiteral("replace.ini"));
        const QString plain = files_->filePath("report.txt");
        writeFile(plain, "version 1");
        tzo::TzoEncryptParams params;
        // Must be the key the editor is given in either route, or the decryption could not bring
        // back "version 1".
        params.key = tzo::makeKeyBytes(kOwnKey.data());
        tzo::CCipherSuite suite;
        QVERIFY(tzo::encryptFile(plain.toStdString(), params, suite).succeeded());
        // The container now holds "version 1" while the plaintext beside it says "version 2", so
        // the content alone tells whether it was replaced.
        writeFile(plain, "version 2");
        const QString tzoPath = files_->filePath("report.tzo");

        QStringList existing;
        CDragApStart::setResponder([&](const CDragApStart& d) {
            existing << d.existingLines();
            return yes;
        });
        if (dropped) {
            EditorFixture editor(QStringLiteral("replace-drop.ini"));
            editor.doc().updateSettings([](tzo::WorkingSettings& s) {
                s.mode = tzo::OperatingMode::allFiles;
                s.fileKey = kOwnKey;
                s.fileKeyConfirm = kOwnKey;
            });
            dropUrls(&editor.frame(), {QUrl::fromLocalFile(tzoPath)});
            // Wait for the question before looking at the runner, which is also idle before the
            // drop has been handled.
            QTRY_COMPARE(existing.size(), 1);
            QTRY_VERIFY(!editor.doc().batchRunner().running());
        } else {
            CtzoEditorApp app(LaunchOptions{settings.toStdString(), false});
            // The status is 0 for both answers: declining to overwrite is not a failure.
            QCOMPARE(app.runLaunchWithFiles({tzoPath.toStdString()}), 0);
        }
        QCOMPARE(
            existing,
            QStringList{QStringLiteral("既にあるファイル（1個）を上書きします：\nreport.txt")});
        QCOMPARE(readAll(plain), yes ? QByteArray("version 1") : QByteArray("version 2"));
    }

    // 中止 in a launch with files: the part written stays under the new
    // name, a box names it, and the program ends with a failure status.
    void cancelledLaunchNamesThePartialFileAndFails() {
        const QString settings = settingsWithOwnKey(QStringLiteral("cancel.ini"));
        const QString big = files_->filePath("big.bin");
        // Large enough that a cancel during the first write leaves most of the data unwritten.
        writeFile(big, QByteArray(4 * 1024 * 1024, 'b'));
        const QString partial = files_->filePath("big.tzo");
        QStringList shown;
        int result = -1;
        {
            CtzoEditorApp app(LaunchOptions{settings.toStdString(), false});
            app.prompt().setResponder([&](const QString& text, tzo::MessageStyle, const QString&) {
                shown << text;
                return tzo::MessageAnswer::ok;
            });
            tzo::test::FaultHookGuard guard;
            // Atomic because the hook may be called on another thread than the test's. exchange
            // returns the old value, so the cancel is requested once, at the first matching write.
            std::atomic<bool> first{true};
            tzo::BatchRunner* runner = &app.document().batchRunner();
            // 中止 while the first chunk of the output is written.
            tzo::setFileFaultHook([runner, &first](tzo::FileOp op, const std::string& path) {
                // The operation and path are tested before `first`, so reads or writes to other
                // files do not use up the one cancel.
                if (op == tzo::FileOp::write && path.find("big.tzo") != std::string::npos &&
                    first.exchange(false)) {
                    runner->requestCancel();
                }
                // Zero on every call: the hook serves only to pick the moment and injects no
                // error.
                return 0;
            });
            result = app.runLaunchWithFiles({big.toStdString()});
        }
        QCOMPARE(result, 1);
        // Comparing the whole list also proves that no other box came up, such as one about the
        // factory key.
        QCOMPARE(shown, QStringList{QStringLiteral("処理を中止しました。"
                                                   "途中まで書き込んだファイルが残っています。\n") +
                                    partial});
        // Between 32 and 4194336 bytes, both excluded: some data was written, but not all of it.
        QVERIFY(QFileInfo(partial).size() > 32);
        QVERIFY(QFileInfo(partial).size() < 32 + 4 * 1024 * 1024);
    }

  private:
    // A settings file holding a file key of its own, so that encrypting asks
    // no factory-key question.
    static QString settingsWithOwnKey(const QString& name) {
        // The app lives only inside this function, so its settings are written and it is gone
        // before the caller opens the same file with a second app.
        const QString settings = tzo::ui::test::scratchPath(name);
        CtzoEditorApp plain(LaunchOptions{settings.toStdString(), true});
        plain.document().updateSettings([](tzo::WorkingSettings& s) {
            s.fileKey = kOwnKey;
            s.fileKeyConfirm = kOwnKey;
        });
        return settings;
    }

    // Shared by the settings and by the direct encryptFile call, so that both sides work with one
    // key.
    static constexpr tzo::KeyField kOwnKey{'o', 'w', 'n', '-', 'k', 'e', 'y'};

    // Held by pointer so that init can swap in a new folder for each test.
    std::unique_ptr<QTemporaryDir> files_;
    QStringList asked_;
    bool answerYes_ = true;
};

QTEST_MAIN(ShellFilesTest)
#include "shell_files_test.moc"
