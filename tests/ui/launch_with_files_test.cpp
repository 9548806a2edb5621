/*
 * Launches with real files and a real document in a temporary folder and checks the outcome, the
 * dialog's question, the minimising, the files written and that the settings file is unchanged.
 * init makes the folder current, points the XDG folders into it and writes the settings, so
 * relative names and settings stay inside it. The answer comes from a responder shared by the
 * whole dialog class, which cleanup takes away. A row takes its snapshots before the launch and
 * waits for the batch before it looks at the results.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "document/tzo_editor_doc.h"
#include "support/scripted_prompt.h"
#include "ui/commands/launch_with_files.h"
#include "ui/dialogs/drag_start_dialog.h"
#include "ui_test_env.h"

using tzo::CtzoEditorDoc;
using tzo::test::ScriptedPrompt;
using tzo::ui::CDragApStart;
using tzo::ui::LaunchOutcome;

Q_DECLARE_METATYPE(LaunchOutcome)

using tzo::ui::test::readAll;

namespace {}  // namespace

// A launch with files against the real document and batch: names are
// relative to a fresh current folder, the dialog answers by script.
class LaunchWithFilesTest : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    void init() {
        dir_.reset(new QTemporaryDir);
        QVERIFY(dir_->isValid());
        // Has to come before the mkpath calls below and the creation of the row's files, which use
        // relative names.
        QVERIFY(QDir::setCurrent(dir_->path()));
        qputenv("XDG_CONFIG_HOME", dir_->filePath("config").toUtf8());
        qputenv("XDG_RUNTIME_DIR", dir_->filePath("run").toUtf8());
        QVERIFY(QDir().mkpath("config/tzoEditor"));
        QVERIFY(QDir().mkpath("run"));
        settingsPath_ = dir_->filePath("config/tzoEditor/tzoEditor.ini");
        writeSettingsWithRecentFile();
        // One test object serves all rows, so the questions of the last row would otherwise
        // remain.
        asked_.clear();
    }
    // The responder captures this and locals by way of a static setter, so it would outlive the
    // row that set it.
    void cleanup() { CDragApStart::setResponder({}); }

    void startsUp_data() {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QStringList>("folders");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<bool>("answerYes");
        QTest::addColumn<LaunchOutcome>("outcome");
        QTest::addColumn<QString>("prompt");  // empty: the dialog is not shown
        QTest::addColumn<QStringList>("written");
        const QString encrypt = QStringLiteral("全てのファイルの【暗号化処理】を開始しますか？");
        const QString mixed = QStringLiteral("【暗号化】、及び、【復号化】処理を開始しますか？");
        QTest::newRow("no candidate") << QStringList{} << QStringList{} << QStringList{} << true
                                      << LaunchOutcome::refused << QString() << QStringList{};
        QTest::newRow("single folder")
            << QStringList{} << QStringList{"d"} << QStringList{"d"} << true
            << LaunchOutcome::refused << QString() << QStringList{};
        // The name is passed on but never created as a file.
        QTest::newRow("only missing names")
            << QStringList{} << QStringList{} << QStringList{"gone.txt"} << true
            << LaunchOutcome::refused << QString() << QStringList{};
        // The folder is dropped and the file still goes ahead; the next row shows that the order
        // does not matter.
        QTest::newRow("folder then file")
            << QStringList{"a.txt"} << QStringList{"d"} << QStringList{"d", "a.txt"} << true
            << LaunchOutcome::batchStarted << encrypt << QStringList{"a.tzo"};
        QTest::newRow("file then folder")
            << QStringList{"a.txt"} << QStringList{"d"} << QStringList{"a.txt", "d"} << true
            << LaunchOutcome::batchStarted << encrypt << QStringList{"a.tzo"};
        // Encrypting report.txt would write report.tzo, which is itself one of the inputs, so the
        // launch is refused before any question.
        QTest::newRow("report.txt and report.tzo")
            << QStringList{"report.txt", "report.tzo"} << QStringList{}
            << QStringList{"report.txt", "report.tzo"} << true << LaunchOutcome::refused
            << QString() << QStringList{};
        // The extension is compared with case, so a.TZO counts as a plain file and its result
        // a.tzo appears beside it.
        QTest::newRow("a.TZO is encrypted")
            << QStringList{"a.TZO"} << QStringList{} << QStringList{"a.TZO"} << true
            << LaunchOutcome::batchStarted << encrypt << QStringList{"a.tzo"};
        // Declining leaves no new file, although the window was already minimised for the
        // question.
        QTest::newRow("names with blanks, いいえ")
            << QStringList{"my a.txt", "my b.txt"} << QStringList{}
            << QStringList{"my a.txt", "my b.txt"} << false << LaunchOutcome::declined << encrypt
            << QStringList{};
        QTest::newRow("names with blanks, はい")
            << QStringList{"my a.txt", "my b.txt"} << QStringList{}
            << QStringList{"my a.txt", "my b.txt"} << true << LaunchOutcome::batchStarted << encrypt
            << QStringList{"my a.tzo", "my b.tzo"};
        QTest::newRow("tzo and txt ask the mixed question")
            << QStringList{"b.txt", "c.tzo"} << QStringList{} << QStringList{"b.txt", "c.tzo"}
            << false << LaunchOutcome::declined << mixed << QStringList{};
    }
    void startsUp() {
        QFETCH(QStringList, files);
        QFETCH(QStringList, folders);
        QFETCH(QStringList, names);
        QFETCH(bool, answerYes);
        QFETCH(LaunchOutcome, outcome);
        QFETCH(QString, prompt);
        QFETCH(QStringList, written);
        for (const QString& f : files) {
            QFile file(f);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // The .tzo files get this plain text too; that does no harm, as the rows with such a
            // file are refused or declined before anything reads it.
            file.write("some text\r\n");
        }
        for (const QString& d : folders) {
            QVERIFY(QDir().mkdir(d));
        }
        const QByteArray settingsBefore = readAll(settingsPath_);
        // Two empty reads would compare equal at the end and prove nothing.
        QVERIFY(!settingsBefore.isEmpty());
        const QStringList before = QDir().entryList(QDir::Files);

        // Stands in for the person at the dialog: it notes two lines for each showing and gives
        // the row's answer.
        CDragApStart::setResponder([this, answerYes](const CDragApStart& d) {
            asked_ << d.messageLine() << d.promptLine();
            return answerYes;
        });
        bool minimised = false;
        LaunchOutcome result;
        {
            // The document lives in this block, so anything its destruction writes is done before
            // the settings and the folder are compared.
            ScriptedPrompt messages;
            CtzoEditorDoc doc(messages, {settingsPath_.toStdString(), false});
            CDragApStart dialog;
            tzo::ui::LaunchActions actions;
            actions.showMinimised = [&minimised] { minimised = true; };
            bool started = false;
            // Records whether a batch really began, apart from the outcome that launchWithFiles
            // reports.
            actions.runBatch = [&doc, &started](const std::vector<std::string>& paths) {
                started = doc.runBatch(paths);
                return started;
            };
            std::vector<std::string> candidates;
            for (const QString& n : names) {
                candidates.push_back(n.toStdString());
            }
            result = tzo::ui::launchWithFiles(candidates, messages, dialog, actions);
            // runBatch merely starts the work, so the new files can be counted on only after this.
            doc.batchRunner().wait();
            QCOMPARE(started, outcome == LaunchOutcome::batchStarted);
        }
        QCOMPARE(result, outcome);
        // The window is minimised exactly when the dialog is shown, whatever the answer.
        QCOMPARE(minimised, !prompt.isEmpty());
        if (prompt.isEmpty()) {
            QVERIFY(asked_.isEmpty());
        } else {
            // Comparing the whole list also shows that the dialog appeared just once.
            QCOMPARE(asked_,
                     (QStringList{
                         QStringLiteral("アイコンへのドラッグ＆ドロップ操作により起動しました。"),
                         prompt}));
        }
        // What remains after removing the earlier names is what the batch wrote. entryList sorts
        // by name, so the order agrees with the expected list.
        QStringList after = QDir().entryList(QDir::Files);
        for (const QString& f : before) {
            after.removeOne(f);
        }
        QCOMPARE(after, written);
        // Whatever happened, the settings file (with its recent files) is as it was.
        QCOMPARE(readAll(settingsPath_), settingsBefore);
    }

  private:
    // A settings file as a plain launch leaves it, with one recent file.
    void writeSettingsWithRecentFile() {
        // This document is gone before the launch under test opens its own on the same path.
        ScriptedPrompt messages;
        CtzoEditorDoc doc(messages, {settingsPath_.toStdString(), true});
        doc.updateSettings([](tzo::WorkingSettings& s) {
            s.mode = tzo::OperatingMode::allFiles;
            s.mruPath[0].setText(u"/home/user/memo.txt");
        });
    }

    // Replacing the object removes the previous row's folder with its contents.
    std::unique_ptr<QTemporaryDir> dir_;
    QString settingsPath_;
    QStringList asked_;
};

QTEST_MAIN(LaunchWithFilesTest)
#include "launch_with_files_test.moc"
