/*
 * Checks how a list of file names is sorted into encrypting, decrypting or both, and how names
 * that cannot be processed are reported. The classifying tests look at names alone; the checking
 * tests first create real files, folders and pipes in a fresh current directory and then pass the
 * names to checkFileList. What comes back is compared in three places: the accepted names, the
 * messages a scripted prompt collected, and the flag for duplicates. A duplicate leaves the names
 * in the accepted list, so the flag is what tells a caller to stop.
 */
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <system_error>

#include "string_lists.h"
#include "support/scripted_prompt.h"
#include "ui/commands/file_list_check.h"

using tzo::MessageStyle;
using tzo::test::ScriptedPrompt;
using tzo::ui::FileListKind;

// Lets the enum be a column of a test table. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(FileListKind)

namespace {

using tzo::ui::test::toStd;

// QCOMPARE on two QStringLists names the first entry that differs, which a plain vector comparison
// would not.
QStringList toQt(const std::vector<std::string>& list) {
    QStringList out;
    for (const std::string& s : list) {
        out << QString::fromStdString(s);
    }
    return out;
}

}  // namespace

// Names in the tables are relative to a fresh folder that is the current
// directory; "{dir}" in an expected message stands for that folder.
class FileListCheckTest : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    // Runs for each data row, so files of one row cannot turn up as duplicates or existing names
    // in the next. The new folder is made before reset() deletes the old one with its content.
    void init() {
        dir_.reset(new QTemporaryDir);
        QVERIFY(dir_->isValid());
        QVERIFY(QDir::setCurrent(dir_->path()));
    }

    void classifies_data() {
        QTest::addColumn<QStringList>("paths");
        QTest::addColumn<FileListKind>("kind");
        // With nothing to decrypt, the answer falls to encryption, for an empty list too.
        QTest::newRow("empty list") << QStringList{} << FileListKind::encryptAll;
        QTest::newRow("texts only") << QStringList{"a.txt", "b.doc"} << FileListKind::encryptAll;
        QTest::newRow("tzo only") << QStringList{"a.tzo", "b.tzo"} << FileListKind::decryptAll;
        QTest::newRow("tzo and txt") << QStringList{"a.tzo", "b.txt"} << FileListKind::mixed;
        // The comparison is case-sensitive: "TZO" does not count as "tzo".
        QTest::newRow("upper-case TZO is encrypted")
            << QStringList{"a.TZO"} << FileListKind::encryptAll;
        // The last three characters decide, with or without a dot before them: "notes_xtzo" ends
        // in "tzo".
        QTest::newRow("no dot needed") << QStringList{"notes_xtzo"} << FileListKind::decryptAll;
        // Two characters cannot hold the ending, and the check must not reach before the start of
        // the name.
        QTest::newRow("shorter than three") << QStringList{"zo"} << FileListKind::encryptAll;
    }
    // No file is created here: the kind follows from the names alone.
    void classifies() {
        QFETCH(QStringList, paths);
        QFETCH(FileListKind, kind);
        QCOMPARE(tzo::ui::classifyFileList(toStd(paths)), kind);
    }

    void promptsNameTheDirection() {
        QCOMPARE(QString::fromUtf8(tzo::ui::promptLineFor(FileListKind::encryptAll)),
                 QStringLiteral("全てのファイルの【暗号化処理】を開始しますか？"));
        QCOMPARE(QString::fromUtf8(tzo::ui::promptLineFor(FileListKind::decryptAll)),
                 QStringLiteral("全てのファイルの【復号化処理】を開始しますか？"));
        QCOMPARE(QString::fromUtf8(tzo::ui::promptLineFor(FileListKind::mixed)),
                 QStringLiteral("【暗号化】、及び、【復号化】処理を開始しますか？"));
    }

    // `files` and `folders` are created on disk, `names` is what gets checked. An empty `messages`
    // means that no box may appear.
    void checksNames_data() {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QStringList>("folders");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("accepted");
        QTest::addColumn<QStringList>("messages");  // caption, then text, per message
        const QString folderCaption =
            QStringLiteral("tzoEditor  処理対象に【フォルダ】がありました。");
        // This wording is for a list of one name; the next one is for a folder among several
        // names. Missing names have the same two forms.
        const QString alone =
            QStringLiteral("指定されたパスが【フォルダ】です。\n【ファイル】を指定して下さい。\n");
        const QString among = QStringLiteral(
            "指定されたパスに【フォルダ】が含まれていました。\nこの指定された処理はスキップします。"
            "\n"
            "【ファイル】を指定して下さい。\n");
        const QString missingCaption =
            QStringLiteral("tzoEditor  処理対象に【見つからないファイル】がありました。");
        const QString missingAlone = QStringLiteral(
            "指定されたパスに【ファイル】が見つかりません。\n【ファイル】を指定して下さい。\n");
        const QString missingAmong = QStringLiteral(
            "指定されたパスに【見つからないファイル】が含まれていました。\n"
            "この指定された処理はスキップします。\n");
        const QString duplicateCaption =
            QStringLiteral("tzoEditor  処理対象に【同じファイル名】がありました。");
        const QString duplicate = QStringLiteral(
            "指定されたパスに【同じファイル名】が含まれていました。\nこの処理は中止します。\n");

        QTest::newRow("single folder")
            << QStringList{} << QStringList{"d"} << QStringList{"{dir}/d"} << QStringList{}
            << QStringList{folderCaption, alone + "{dir}/d"};
        // This row and the next differ only in order and expect the same message: the length of
        // the list picks the wording, not what was accepted before the folder.
        QTest::newRow("folder then file")
            << QStringList{"a.txt"} << QStringList{"d"} << QStringList{"d", "a.txt"}
            << QStringList{"a.txt"} << QStringList{folderCaption, among + "d"};
        QTest::newRow("file then folder")
            << QStringList{"a.txt"} << QStringList{"d"} << QStringList{"a.txt", "d"}
            << QStringList{"a.txt"} << QStringList{folderCaption, among + "d"};
        QTest::newRow("name with blanks stays one name")
            << QStringList{"my notes.txt", "b.txt"} << QStringList{}
            << QStringList{"my notes.txt", "b.txt"} << QStringList{"my notes.txt", "b.txt"}
            << QStringList{};
        QTest::newRow("single missing name")
            << QStringList{} << QStringList{} << QStringList{"typo.txt"} << QStringList{}
            << QStringList{missingCaption, missingAlone + "typo.txt"};
        // Two of three names are missing, so four strings are expected: a caption and a text for
        // each, in list order.
        QTest::newRow("each missing name reported")
            << QStringList{"a.txt"} << QStringList{}
            << QStringList{"gone.txt", "a.txt", "{dir}/none/b.txt"} << QStringList{"a.txt"}
            << QStringList{missingCaption, missingAmong + "gone.txt", missingCaption,
                           missingAmong + "{dir}/none/b.txt"};
        // Without their last four characters both names are "{dir}/report", which is also what the
        // message shows. Encrypting one and decrypting the other would meet in the same names.
        QTest::newRow("report.txt and report.tzo")
            << QStringList{"report.txt", "report.tzo"} << QStringList{}
            << QStringList{"{dir}/report.txt", "{dir}/report.tzo"}
            << QStringList{"{dir}/report.txt", "{dir}/report.tzo"}
            << QStringList{duplicateCaption, duplicate + "{dir}/report"};
        // "a" and "./a" differ as strings but lead to the same place, so the paths behind them are
        // compared. The message shows the name as it was first given.
        QTest::newRow("one file named in two ways")
            << QStringList{"a.txt", "a.tzo"} << QStringList{} << QStringList{"a.txt", "./a.tzo"}
            << QStringList{"a.txt", "./a.tzo"} << QStringList{duplicateCaption, duplicate + "a"};
        // Taking four characters off "a.tx" and "b.tx" would leave two empty, equal names. Names
        // this short are compared uncut and stay different.
        QTest::newRow("short names compare whole")
            << QStringList{"a.tx", "b.tx", "c"} << QStringList{} << QStringList{"a.tx", "b.tx", "c"}
            << QStringList{"a.tx", "b.tx", "c"} << QStringList{};
        QTest::newRow("short name named twice")
            << QStringList{"abc"} << QStringList{} << QStringList{"abc", "abc"}
            << QStringList{"abc", "abc"} << QStringList{duplicateCaption, duplicate + "abc"};
        QTest::newRow("case matters") << QStringList{"Report.txt", "report.tzo"} << QStringList{}
                                      << QStringList{"Report.txt", "report.tzo"}
                                      << QStringList{"Report.txt", "report.tzo"} << QStringList{};
        // Each name has six characters; without the last four, the two of 日記 remain whole.
        QTest::newRow("multibyte names shortened by characters")
            << QStringList{"日記.txt", "日記.tzo"} << QStringList{}
            << QStringList{"日記.txt", "日記.tzo"} << QStringList{"日記.txt", "日記.tzo"}
            << QStringList{duplicateCaption, duplicate + "日記"};
    }
    void checksNames() {
        QFETCH(QStringList, files);
        QFETCH(QStringList, folders);
        QFETCH(QStringList, names);
        QFETCH(QStringList, accepted);
        QFETCH(QStringList, messages);
        for (const QString& f : files) {
            // Opening for writing creates the file, and the end of the loop body closes it.
            QFile file(f);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        for (const QString& d : folders) {
            QVERIFY(QDir().mkdir(d));
        }
        const QString dir = dir_->path();
        // The table is filled before init() makes the folder, so the real path can only be put in
        // here.
        names.replaceInStrings("{dir}", dir);
        accepted.replaceInStrings("{dir}", dir);
        messages.replaceInStrings("{dir}", dir);

        ScriptedPrompt prompt;
        tzo::ui::CheckedFileList checked = tzo::ui::checkFileList(toStd(names), prompt);
        QCOMPARE(toQt(checked.accepted), accepted);
        // Flattened to caption, text, caption, text, to match the layout of the `messages` column.
        QStringList shown;
        for (const ScriptedPrompt::Shown& s : prompt.shown()) {
            QCOMPARE(s.style, MessageStyle::information);
            shown << QString::fromStdString(s.caption) << QString::fromStdString(s.text);
        }
        QCOMPARE(shown, messages);
        // The flag has no column of its own: it must be set exactly when the row expects the
        // duplicate message.
        QCOMPARE(checked.duplicateFound, messages.contains(duplicateCaption()));
    }

    void pipeIsNotAFile() {
        // A named pipe exists and is no folder, so it passes both of those checks. Opening it to
        // read would wait for a writer.
        QVERIFY(::mkfifo("pipe.txt", 0600) == 0);
        ScriptedPrompt prompt;
        tzo::ui::CheckedFileList checked = tzo::ui::checkFileList({"pipe.txt"}, prompt);
        QVERIFY(checked.accepted.empty());
        QCOMPARE(prompt.texts(),
                 std::vector<std::string>{"指定されたパスは【ファイル】ではありません。\n"
                                          "この指定された処理はスキップします。\npipe.txt"});
    }

    // A start from a terminal hears of every name passed over, with why.
    void listenerHearsEveryNamePassedOver() {
        QVERIFY(QDir().mkdir("d"));
        QVERIFY(::mkfifo("pipe", 0600) == 0);
        for (const char* name : {"a.txt", "a.tzo"}) {
            QFile file(QString::fromUtf8(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        ScriptedPrompt prompt;
        QStringList heard;
        tzo::ui::checkFileList(
            {"typo.txt", "d", "a.txt", "pipe", "a.tzo"}, prompt,
            [&](const tzo::ui::SkippedName& skipped) {
                // The name is added first, so one less than the size is the number of earlier
                // boxes: 0 at the first call, 1 at the second.
                heard << QString::fromStdString(skipped.name + ": " + skipReasonText(skipped));
                // Said before its box, so a terminal shows it while the box waits.
                QCOMPARE(prompt.shown().size(), static_cast<std::size_t>(heard.size() - 1));
            });
        // The wording of the system error depends on the platform, so the expected text is built
        // from the same source.
        const QString notFound = QString::fromStdString(
            std::make_error_code(std::errc::no_such_file_or_directory).message());
        // Duplicates come last, after the names skipped one by one, and under the shortened name
        // "a" that both files share.
        QCOMPARE(heard, (QStringList{"typo.txt: ファイルが見つかりません（" + notFound +
                                         "）。スキップします。",
                                     "d: フォルダです。スキップします。",
                                     "pipe: 通常のファイルではありません。スキップします。",
                                     "a: 同じファイル名が含まれています。処理を中止します。"}));
    }

    // More names than the batch list holds: one message, the first ones run.
    void moreThanTheListHolds() {
        std::vector<std::string> names;
        // 262 names are two more than the 260 allowed, and both extra ones must share a single
        // message.
        for (int i = 0; i < 262; ++i) {
            // Three digits with leading zeros, f000.txt to f261.txt, keep the names distinct after
            // shortening, so no duplicate message mixes in.
            names.push_back(
                QStringLiteral("f%1.txt").arg(i, 3, 10, QLatin1Char('0')).toStdString());
            QFile file(QString::fromStdString(names.back()));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        ScriptedPrompt prompt;
        tzo::ui::CheckedFileList checked = tzo::ui::checkFileList(names, prompt);
        const std::vector<std::string> tooMany{
            "一度に処理できるファイルは260個までです。\n残りのファイルは処理しません。"};
        QVERIFY(prompt.texts() == tooMany);
        // Leaves f000.txt to f259.txt, the names expected to run.
        names.resize(260);
        QVERIFY(checked.accepted == names);
        QVERIFY(!checked.duplicateFound);
    }

  private:
    // Repeats the caption that checksNames_data() keeps in a local variable; the two texts must
    // stay equal.
    static QString duplicateCaption() {
        return QStringLiteral("tzoEditor  処理対象に【同じファイル名】がありました。");
    }
    std::unique_ptr<QTemporaryDir> dir_;
};

// No window is opened, as the prompt is scripted, so a core application without a GUI is enough.
QTEST_GUILESS_MAIN(FileListCheckTest)
#include "file_list_check_test.moc"
