/*
 * Checks how a list of names becomes a batch: which names are accepted, which are passed over and
 * why, and whether the rest is to be encrypted, decrypted or both. Each table case fills a fresh
 * current directory, calls selectBatchFiles and hands the result to reportBatchSelection, whose
 * boxes a ScriptedPrompt records. A list to encrypt then also goes to existingBatchOutputs.
 * Separate tests cover the limit on files, the order of listener and boxes, the question's text
 * and forced directions.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "document/batch_progress.h"
#include "document/batch_selection.h"
#include "support/scripted_prompt.h"
#include "support/temp_dir.h"

namespace tzo {
namespace {

using test::ScriptedPrompt;
using test::TempDir;
using Names = std::vector<std::string>;
namespace m = batch_selection_messages;

// Names are relative to a fresh folder that is the current directory;
// "{dir}" in a name or message stands for that folder.
class InFreshFolder {
  public:
    InFreshFolder() : before_(std::filesystem::current_path()) {
        std::filesystem::current_path(dir_.path());
    }
    // The body runs before dir_ is destroyed, so the process has left the folder by then. The old
    // directory comes back even when an ASSERT ends the test early.
    ~InFreshFolder() { std::filesystem::current_path(before_); }
    InFreshFolder(const InFreshFolder&) = delete;
    InFreshFolder& operator=(const InFreshFolder&) = delete;

    std::string expand(std::string text) const {
        // 5 is the length of "{dir}". With the folder at /tmp/x, "{dir}/none/b.txt" becomes
        // "/tmp/x/none/b.txt"; a text without the mark comes back unchanged.
        for (std::size_t at = text.find("{dir}"); at != std::string::npos;
             at = text.find("{dir}", at)) {
            text.replace(at, 5, dir_.path());
        }
        return text;
    }
    Names expand(Names names) const {
        for (std::string& name : names) {
            name = expand(name);
        }
        return names;
    }

  private:
    TempDir dir_;
    std::filesystem::path before_;
};

void createFile(const std::string& name) {
    const int fd = ::open(name.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
    ASSERT_GE(fd, 0) << name;
    ::close(fd);
}

// A field left out keeps its default, so a case lists just what differs. The cases use designated
// initializers, which have to follow the order of declaration, so moving a field here can break
// them.
struct SelectionCase {
    // Becomes part of the test's name, so it has to be unique and made of letters, digits or
    // underscores.
    const char* name = "";
    Names files = {};
    Names folders = {};
    Names pipes = {};
    Names names = {};  // as given, in order
    NameChecks checks = NameChecks::beforeAsking;
    Names accepted = {};
    Names messages = {};  // caption, then text, per box
    BatchListKind kind = BatchListKind::encryptAll;
    // What the question before the batch names as about to be replaced.
    Names existing = {};
};

std::string folderAmong(const std::string& name) {
    return m::kFolderAmongOthers + name;
}
std::string missingAmong(const std::string& name) {
    return m::kMissingAmongOthers + name;
}
// The box names the shared stem, not either file: a.txt and ./a.tzo are reported as "a". A short
// name such as abc is its own stem.
std::string duplicateOf(const std::string& stem) {
    return m::kDuplicate + stem;
}

const SelectionCase kSelectionCases[] = {
    {.name = "SingleFolder",
     .folders = {"d"},
     .names = {"{dir}/d"},
     .messages = {m::kFolderCaption, std::string(m::kFolderAlone) + "{dir}/d"}},
    {.name = "FolderThenFile",
     .files = {"a.txt"},
     .folders = {"d"},
     .names = {"d", "a.txt"},
     .accepted = {"a.txt"},
     .messages = {m::kFolderCaption, folderAmong("d")}},
    {.name = "FileThenFolder",
     .files = {"a.txt"},
     .folders = {"d"},
     .names = {"a.txt", "d"},
     .accepted = {"a.txt"},
     .messages = {m::kFolderCaption, folderAmong("d")}},
    {.name = "NameWithBlanksStaysOneName",
     .files = {"my notes.txt", "b.txt"},
     .names = {"my notes.txt", "b.txt"},
     .accepted = {"my notes.txt", "b.txt"}},
    {.name = "SingleMissingName",
     .names = {"typo.txt"},
     .messages = {m::kMissingCaption, std::string(m::kMissingAlone) + "typo.txt"}},
    {.name = "EachMissingNameReported",
     .files = {"a.txt"},
     .names = {"gone.txt", "a.txt", "{dir}/none/b.txt"},
     .accepted = {"a.txt"},
     .messages = {m::kMissingCaption, missingAmong("gone.txt"), m::kMissingCaption,
                  missingAmong("{dir}/none/b.txt")}},
    {.name = "PipeIsNotAFile",
     .pipes = {"pipe.txt"},
     .names = {"pipe.txt"},
     .messages = {m::kNotAFileCaption, std::string(m::kNotAFile) + "pipe.txt"}},
    // The command-line tool lets the batch refuse these at their turn.
    {.name = "AtEachTurnKeepsEveryName",
     .files = {"report.txt", "report.tzo"},
     .folders = {"d"},
     .names = {"d", "gone.txt", "report.txt", "report.tzo"},
     .checks = NameChecks::atEachTurn,
     .accepted = {"d", "gone.txt", "report.txt", "report.tzo"},
     .kind = BatchListKind::mixed},
    {.name = "ReportTxtAndReportTzo",
     .files = {"report.txt", "report.tzo"},
     .names = {"{dir}/report.txt", "{dir}/report.tzo"},
     .accepted = {"{dir}/report.txt", "{dir}/report.tzo"},
     .messages = {m::kDuplicateCaption, duplicateOf("{dir}/report")},
     .kind = BatchListKind::mixed},
    {.name = "OneFileNamedInTwoWays",
     .files = {"a.txt", "a.tzo"},
     .names = {"a.txt", "./a.tzo"},
     .accepted = {"a.txt", "./a.tzo"},
     .messages = {m::kDuplicateCaption, duplicateOf("a")},
     .kind = BatchListKind::mixed},
    {.name = "ShortNamesCompareWhole",
     .files = {"a.tx", "b.tx", "c"},
     .names = {"a.tx", "b.tx", "c"},
     .accepted = {"a.tx", "b.tx", "c"}},
    {.name = "ShortNameNamedTwice",
     .files = {"abc"},
     .names = {"abc", "abc"},
     .accepted = {"abc", "abc"},
     .messages = {m::kDuplicateCaption, duplicateOf("abc")}},
    {.name = "CaseMattersForTheName",
     .files = {"Report.txt", "report.tzo"},
     .names = {"Report.txt", "report.tzo"},
     .accepted = {"Report.txt", "report.tzo"},
     .kind = BatchListKind::mixed},
    {.name = "MultibyteNamesShortenedByCharacters",
     .files = {"日記.txt", "日記.tzo"},
     .names = {"日記.txt", "日記.tzo"},
     .accepted = {"日記.txt", "日記.tzo"},
     .messages = {m::kDuplicateCaption, duplicateOf("日記")},
     .kind = BatchListKind::mixed},
    // ".tzo or not": the last three characters, exactly.
    {.name = "TzoOnlyIsDecrypted",
     .files = {"a.tzo", "b.tzo"},
     .names = {"a.tzo", "b.tzo"},
     .accepted = {"a.tzo", "b.tzo"},
     .kind = BatchListKind::decryptAll},
    {.name = "UpperCaseTzoIsEncrypted",
     .files = {"a.TZO"},
     .names = {"a.TZO"},
     .accepted = {"a.TZO"},
     .kind = BatchListKind::encryptAll},
    {.name = "NoDotNeededForTzo",
     .files = {"notes_xtzo"},
     .names = {"notes_xtzo"},
     .accepted = {"notes_xtzo"},
     .kind = BatchListKind::decryptAll},
    {.name = "ShorterThanThreeIsEncrypted", .files = {"zo"}, .names = {"zo"}, .accepted = {"zo"}},
    // An output that exists, even as a folder, is named once.
    {.name = "ExistingOutputsAreNamed",
     .files = {"notes.txt", "notes.tzo", "fresh.txt", "album.jpg"},
     .folders = {"album.tzo"},
     .names = {"notes.txt", "fresh.txt", "album.jpg"},
     .accepted = {"notes.txt", "fresh.txt", "album.jpg"},
     .existing = {"notes.tzo", "album.tzo"}},
};

class BatchSelectionTable : public ::testing::TestWithParam<SelectionCase> {};

TEST_P(BatchSelectionTable, TakesReportsAndClassifies) {
    const SelectionCase& c = GetParam();
    // Has to come before anything is created, because the case's file names are relative to the
    // current directory.
    InFreshFolder folder;
    for (const std::string& f : c.files) {
        createFile(f);
    }
    for (const std::string& d : c.folders) {
        ASSERT_EQ(::mkdir(d.c_str(), 0700), 0);
    }
    for (const std::string& p : c.pipes) {
        // A named pipe exists but is no regular file. Opening it to read would block with no
        // writer, so a selection that opened its names could hang here.
        ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0);
    }

    const BatchSelection selection =
        selectBatchFiles(folder.expand(c.names), {BatchDirection::byName, c.checks});
    EXPECT_EQ(selection.accepted, folder.expand(c.accepted));
    // An empty accepted list counts as encryptAll: the cases with just a folder, a missing name or
    // a pipe expect that default.
    EXPECT_EQ(selection.kind(), c.kind);
    // Where a case has a duplicate box, it is the first, so the front caption tells whether the
    // flag is due. The accepted list still holds both names then, so a caller has to look at the
    // flag.
    EXPECT_EQ(selection.duplicateFound,
              !c.messages.empty() && c.messages.front() == m::kDuplicateCaption);

    ScriptedPrompt prompt;
    reportBatchSelection(selection, prompt);
    Names shown;
    for (const ScriptedPrompt::Shown& s : prompt.shown()) {
        EXPECT_EQ(s.style, MessageStyle::information);
        shown.push_back(s.caption);
        shown.push_back(s.text);
    }
    EXPECT_EQ(shown, folder.expand(c.messages));

    // Files to encrypt need no key to name their outputs; those to decrypt
    // are covered with real .tzo files by the batch engine's tests.
    if (selection.kind() == BatchListKind::encryptAll) {
        // ADD_FAILURE rather than FAIL, because FAIL returns without a value and the lambda has to
        // return a key.
        const Names existing = existingBatchOutputs(selection.accepted, BatchDirection::byName, [] {
            ADD_FAILURE() << "a key was asked for";
            return KeyBytes{};
        });
        // In ExistingOutputsAreNamed, notes.txt leads to notes.tzo, a file, and album.jpg to
        // album.tzo, a folder, so both are listed; fresh.txt leads to fresh.tzo, which isn't
        // there.
        EXPECT_EQ(existing, c.existing);
    }
}

INSTANTIATE_TEST_SUITE_P(Names, BatchSelectionTable, ::testing::ValuesIn(kSelectionCases),
                         [](const auto& p) { return std::string(p.param.name); });

// More names than a batch takes: the first kMaxBatchFiles run, one box says
// so, whichever way the names are checked.
struct LimitCase {
    const char* name;
    NameChecks checks;
};

class BatchSelectionLimit : public ::testing::TestWithParam<LimitCase> {};

TEST_P(BatchSelectionLimit, CutsToTheFirstFilesWithOneMessage) {
    InFreshFolder folder;
    Names names;
    // Two names too many. They run f1000.txt, f1001.txt and so on, each with a stem of its own, so
    // no duplicate can blur the result.
    for (int i = 0; i < kMaxBatchFiles + 2; ++i) {
        names.push_back("f" + std::to_string(1000 + i) + ".txt");
        createFile(names.back());
    }
    const BatchSelection selection =
        selectBatchFiles(names, {BatchDirection::byName, GetParam().checks});
    ScriptedPrompt prompt;
    reportBatchSelection(selection, prompt);
    // Two names are cut off, yet one box is shown, in the plain style where the table's boxes are
    // informational.
    EXPECT_EQ(prompt.texts(), Names{m::kTooManyFiles});
    EXPECT_EQ(prompt.shown().at(0).style, MessageStyle::plain);
    EXPECT_TRUE(selection.overLimit());
    EXPECT_FALSE(selection.duplicateFound);
    // Copied first, because the resize below drops these names from the list.
    const Names cutOff(names.begin() + kMaxBatchFiles, names.end());
    names.resize(static_cast<std::size_t>(kMaxBatchFiles));
    EXPECT_EQ(selection.accepted, names);
    ASSERT_EQ(selection.skipped.size(), cutOff.size());
    for (std::size_t i = 0; i < cutOff.size(); ++i) {
        EXPECT_EQ(selection.skipped[i].name, cutOff[i]);
        EXPECT_EQ(selection.skipped[i].reason, SkippedName::Reason::overLimit);
    }
}

INSTANTIATE_TEST_SUITE_P(Checks, BatchSelectionLimit,
                         ::testing::Values(LimitCase{"BeforeAsking", NameChecks::beforeAsking},
                                           LimitCase{"AtEachTurn", NameChecks::atEachTurn}),
                         [](const auto& p) { return std::string(p.param.name); });

// A start from a terminal hears of every name passed over, with why, each
// before its box, so that the terminal shows it while the box waits.
TEST(BatchSelection, ListenerHearsEveryNamePassedOverBeforeItsBox) {
    InFreshFolder folder;
    ASSERT_EQ(::mkdir("d", 0700), 0);
    ASSERT_EQ(::mkfifo("pipe", 0600), 0);
    createFile("a.txt");
    createFile("a.tzo");
    ScriptedPrompt prompt;
    Names heard;
    reportBatchSelection(selectBatchFiles({"typo.txt", "d", "a.txt", "pipe", "a.tzo"}), prompt,
                         [&](const SkippedName& skipped) {
                             heard.push_back(skipped.name + ": " + skipReasonText(skipped));
                             // Each name is heard with one box fewer shown: at the first call
                             // heard has 1 entry and the prompt 0 boxes, at the fourth 4 and 3.
                             // The push_back has to come first for this count to hold.
                             EXPECT_EQ(prompt.shown().size(), heard.size() - 1);
                         });
    const std::string notFound =
        std::make_error_code(std::errc::no_such_file_or_directory).message();
    // The duplicate comes under its stem, "a", and its text says that processing is stopped, where
    // the other three say that the name is skipped.
    EXPECT_EQ(heard,
              (Names{"typo.txt: ファイルが見つかりません（" + notFound + "）。スキップします。",
                     "d: フォルダです。スキップします。",
                     "pipe: 通常のファイルではありません。スキップします。",
                     "a: 同じファイル名が含まれています。処理を中止します。"}));
}

TEST(BatchSelection, QuestionNamesTheDirection) {
    EXPECT_STREQ(batchQuestion(BatchListKind::encryptAll),
                 "全てのファイルの【暗号化処理】を開始しますか？");
    EXPECT_STREQ(batchQuestion(BatchListKind::decryptAll),
                 "全てのファイルの【復号化処理】を開始しますか？");
    EXPECT_STREQ(batchQuestion(BatchListKind::mixed),
                 "【暗号化】、及び、【復号化】処理を開始しますか？");
}

// A forced direction overrides the name: the command-line tool's encrypt
// and decrypt commands.
TEST(BatchSelection, ForcedDirectionOverridesTheName) {
    // By name this list is mixed, a.tzo to decrypt and b.txt to encrypt, so a result of encryptAll
    // or decryptAll has to come from the forced direction.
    const Names names{"a.tzo", "b.txt"};
    EXPECT_EQ(batchListKind(names, BatchDirection::encryptAll), BatchListKind::encryptAll);
    EXPECT_EQ(batchListKind(names, BatchDirection::decryptAll), BatchListKind::decryptAll);
    EXPECT_TRUE(batchEncryptsAny(names, BatchDirection::byName));
    EXPECT_FALSE(batchEncryptsAny(names, BatchDirection::decryptAll));
    EXPECT_FALSE(batchEncryptsAny({"a.tzo"}, BatchDirection::byName));
}

}  // namespace
}  // namespace tzo
