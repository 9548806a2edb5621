/*
 * Feeds lists of dropped names to handleDroppedFiles() and checks what the user is told or asked
 * and what is opened or started. Each table row sets the mode, the busy and modified states and
 * the scripted answers, then lists the expected events as strings. Messages are collected by a
 * ScriptedPrompt, while dialogs, discard questions, opens and batches are appended to one list by
 * callbacks, so drops() splits the expected events into these two groups before comparing.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "support/scripted_prompt.h"
#include "ui/commands/file_drop.h"
#include "ui/dialogs/drag_start_dialog.h"

using tzo::test::ScriptedPrompt;
using tzo::ui::CDragApStart;

// A drop on the window, with the window's part recorded: what was opened or
// started and what was asked. Names are relative to a fresh current folder.
class FileDropTest : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    // Runs before each row, so no row sees files from another.
    void init() {
        dir_.reset(new QTemporaryDir);
        QVERIFY(dir_->isValid());
        QVERIFY(QDir::setCurrent(dir_->path()));
        // Empty files are enough, as the drop is judged by name, kind and existence. "gone.txt"
        // must stay out of this list, because the rows for missing files depend on it.
        for (const char* f : {"a.txt", "b.txt", "a.tzo", "b.tzo", "report.txt", "report.tzo"}) {
            QFile file(QString::fromLatin1(f));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        QVERIFY(QDir().mkdir("d"));
    }
    // The responder refers to local variables of drops(), so it must not outlive the row. Qt Test
    // calls this even after a failed check.
    void cleanup() { CDragApStart::setResponder({}); }

    void drops_data() {
        QTest::addColumn<bool>("allFiles");
        QTest::addColumn<bool>("busy");
        QTest::addColumn<bool>("modified");
        QTest::addColumn<QStringList>(
            "answers");  // "yes"/"no" for the dialog, "ok"/"cancel" for questions
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("expected");  // what was shown, asked, opened and started
        // The message texts are fragments that need only occur in what was shown, whereas the
        // dialog texts have to match in full.
        const QString folderAlone = "message 【フォルダ】です。";
        const QString folderAmong = "message 【フォルダ】が含まれていました。";
        const QString duplicate = "message 【同じファイル名】";
        const QString missing = "message 【ファイル】が見つかりません。";
        // Ends in the space that drops() puts between the message line and the prompt line, so a
        // row only appends its prompt.
        const QString dropped = "dialog ファイルのドラッグ＆ドロップ操作が行われました。 ";
        const QString busy = "message 暗号化・復号化の処理中です。";
        QTest::newRow("text mode: one folder alone")
            << false << false << false << QStringList{} << QStringList{"d"}
            << QStringList{folderAlone};
        // The folder is reported and left out, and the one file that remains is opened as if it
        // had been dropped alone.
        QTest::newRow("text mode: folder and file")
            << false << false << false << QStringList{} << QStringList{"d", "a.txt"}
            << QStringList{folderAmong, "open a.txt"};
        QTest::newRow("text mode: two files")
            << false << false << false << QStringList{} << QStringList{"a.txt", "b.txt"}
            << QStringList{"message テキスト編集モードが【有効】になっています。"};
        QTest::newRow("text mode: modified text kept on cancel")
            << false << false << true << QStringList{"cancel"} << QStringList{"a.tzo"}
            << QStringList{"discard?"};
        QTest::newRow("text mode: modified text discarded")
            << false << false << true << QStringList{"ok"} << QStringList{"a.tzo"}
            << QStringList{"discard?", "open a.tzo"};
        // The text is modified, yet no discard question is expected: existence is checked first,
        // so nobody is asked to give up a text for a file that is not there.
        QTest::newRow("text mode: nothing exists")
            << false << false << true << QStringList{} << QStringList{"gone.txt"}
            << QStringList{missing};
        // A running batch holds up only the all-files mode; opening a text goes ahead.
        QTest::newRow("text mode: opens during a batch")
            << false << true << false << QStringList{} << QStringList{"a.txt"}
            << QStringList{"open a.txt"};
        // Names that differ only in .txt and .tzo count as the same file name, and the whole drop
        // is turned down, in either mode.
        QTest::newRow("text mode: report.txt and report.tzo")
            << false << false << false << QStringList{} << QStringList{"report.txt", "report.tzo"}
            << QStringList{duplicate};
        QTest::newRow("all files: report.txt and report.tzo")
            << true << false << false << QStringList{} << QStringList{"report.txt", "report.tzo"}
            << QStringList{duplicate};
        // A batch leaves the edited text alone, so even a modified one brings no discard question.
        // The prompt follows the kinds dropped: .tzo files alone ask about decrypting, texts alone
        // about encrypting, a mix about both.
        QTest::newRow("all files: two tzo, はい")
            << true << false << true << QStringList{"yes"} << QStringList{"a.tzo", "b.tzo"}
            << QStringList{dropped + "全てのファイルの【復号化処理】を開始しますか？",
                           "batch a.tzo b.tzo"};
        QTest::newRow("all files: one text, いいえ")
            << true << false << false << QStringList{"no"} << QStringList{"a.txt"}
            << QStringList{dropped + "全てのファイルの【暗号化処理】を開始しますか？"};
        QTest::newRow("all files: mixed, folder skipped")
            << true << false << false << QStringList{"yes"} << QStringList{"a.tzo", "d", "b.txt"}
            << QStringList{folderAmong,
                           dropped + "【暗号化】、及び、【復号化】処理を開始しますか？",
                           "batch a.tzo b.txt"};
        // A "yes" is ready but must stay unused: with no file left, the dialog does not appear.
        QTest::newRow("all files: nothing exists, nothing is asked")
            << true << false << false << QStringList{"yes"} << QStringList{"gone.txt"}
            << QStringList{missing};
        QTest::newRow("all files: batch still running")
            << true << true << false << QStringList{} << QStringList{"a.txt"} << QStringList{busy};
    }
    void drops() {
        QFETCH(bool, allFiles);
        QFETCH(bool, busy);
        QFETCH(bool, modified);
        QFETCH(QStringList, answers);
        QFETCH(QStringList, names);
        QFETCH(QStringList, expected);

        QStringList happened;
        CDragApStart::setResponder([&](const CDragApStart& d) {
            happened << "dialog " + d.messageLine() + " " + d.promptLine();
            // Dialog and discard question draw on the same answer list in the order they come up.
            // An empty list counts as a refusal.
            return !answers.isEmpty() && answers.takeFirst() == "yes";
        });
        tzo::ui::DropActions actions;
        actions.allFilesMode = [allFiles] { return allFiles; };
        actions.batchRunning = [busy] { return busy; };
        actions.mayDiscardText = [&] {
            if (!modified) {
                return true;
            }
            happened << "discard?";
            return !answers.isEmpty() && answers.takeFirst() == "ok";
        };
        actions.openText = [&](const std::string& path) {
            happened << "open " + QString::fromStdString(path);
        };
        actions.startBatch = [&](const std::vector<std::string>& paths) {
            QStringList list;
            for (const std::string& p : paths) {
                list << QString::fromStdString(p);
            }
            happened << "batch " + list.join(' ');
        };
        ScriptedPrompt prompt;
        CDragApStart dialog;
        std::vector<std::string> dropped;
        for (const QString& n : names) {
            dropped.push_back(n.toStdString());
        }
        // The callbacks run before this returns, so the record can be checked straight away.
        tzo::ui::handleDroppedFiles(dropped, prompt, dialog, actions);

        // Messages come first in the record only where they were shown first.
        QStringList shown;
        for (const ScriptedPrompt::Shown& s : prompt.shown()) {
            shown << QString::fromStdString(s.text);
        }
        QStringList got;
        int message = 0;
        // For the folder and file row, the folder message is matched against shown[0] and got
        // becomes {"open a.txt"}. Order is compared within each group, not between messages and
        // other events.
        for (const QString& e : expected) {
            if (e.startsWith("message ")) {
                QVERIFY2(message < shown.size(), qPrintable(e));
                // Skips the eight characters of "message ", leaving the fragment to look for.
                QVERIFY2(shown[message].contains(e.mid(8)), qPrintable(shown[message]));
                ++message;
            } else {
                got << e;
            }
        }
        // A message that no row entry accounts for fails here.
        QCOMPARE(message, shown.size());
        QCOMPARE(happened, got);
    }

  private:
    // Owns the current folder of the running row; replacing it deletes the folder before it, with
    // its files.
    std::unique_ptr<QTemporaryDir> dir_;
};

QTEST_MAIN(FileDropTest)
#include "file_drop_test.moc"
