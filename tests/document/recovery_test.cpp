#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "document/factory_key.h"
#include "document/recovery_keeper.h"
#include "support/file_faults.h"
#include "text_fixture.h"

namespace tzo {
namespace {

using namespace test;
using namespace std::chrono_literals;
using Clock = RecoverySchedule::Clock;

// ------------------------------------------------------------- the schedule

struct TimingCase {
    const char* name;
    std::vector<int> editsAt;  // seconds
    int dueAt;                 // seconds; -1: nothing due
};

void PrintTo(const TimingCase& c, std::ostream* os) {
    *os << c.name;
}

class SnapshotTiming : public ::testing::TestWithParam<TimingCase> {};

TEST_P(SnapshotTiming, FollowsTheLastEditAndTheLongestDelay) {
    RecoverySchedule schedule;
    const Clock::time_point start{};
    for (int at : GetParam().editsAt) {
        schedule.edited(start + std::chrono::seconds(at));
    }
    if (GetParam().dueAt < 0) {
        EXPECT_FALSE(schedule.due());
        return;
    }
    ASSERT_TRUE(schedule.due());
    EXPECT_EQ(*schedule.due(), start + std::chrono::seconds(GetParam().dueAt));
    EXPECT_FALSE(schedule.isDue(start + std::chrono::seconds(GetParam().dueAt) - 1ms));
    EXPECT_TRUE(schedule.isDue(start + std::chrono::seconds(GetParam().dueAt)));
}

INSTANTIATE_TEST_SUITE_P(
    Edits, SnapshotTiming,
    ::testing::Values(TimingCase{"NoEdit", {}, -1}, TimingCase{"OneEdit", {0}, 5},
                      TimingCase{"PauseAfterTyping", {0, 2, 4}, 9},
                      TimingCase{"TypingWithoutPause", {0, 4, 8, 12, 16, 20, 24, 28, 32}, 30}),
    [](const auto& tested) { return std::string(tested.param.name); });

TEST(SnapshotTiming, EditDuringTheSnapshotStartsTheNextPeriod) {
    RecoverySchedule schedule;
    const Clock::time_point start{};
    schedule.edited(start);
    schedule.edited(start + 31s);  // after the text was taken at 30 s
    schedule.snapshotTaken(start + 30s);
    ASSERT_TRUE(schedule.due());
    EXPECT_EQ(*schedule.due(), start + 36s);
    schedule.snapshotTaken(start + 36s);
    EXPECT_FALSE(schedule.due());
    schedule.edited(start + 40s);
    schedule.clear();
    EXPECT_FALSE(schedule.due());
}

// ------------------------------------------------------------ the keeper

const std::u16string kMarker = u"秘密の目印 MARKER-4711";

bool fileHolds(const std::string& path, const std::string& needle) {
    const Bytes bytes = readBytes(path);
    return std::search(bytes.begin(), bytes.end(), needle.begin(), needle.end()) != bytes.end();
}

bool anyFileHolds(const std::string& folder, const std::u16string& text) {
    const std::string utf8 = wideToUtf8(text);
    std::string utf16;
    for (char16_t c : text) {
        utf16.push_back(static_cast<char>(c & 0xFF));
        utf16.push_back(static_cast<char>(c >> 8));
    }
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file() &&
            (fileHolds(entry.path(), utf8) || fileHolds(entry.path(), utf16))) {
            return true;
        }
    }
    return false;
}

mode_t modeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

// One editor: a document over a temporary folder, its keeper writing into a
// recovery folder that several editors may share, on a clock of the test's.
struct Editor {
    explicit Editor(const std::string& recovery) {
        keeper = std::make_unique<RecoveryKeeper>(*f.doc, recovery, [this] { return now; });
    }
    void type(const std::u16string& text) {
        f.view.setText(f.view.text() + text);
        f.view.setModified(true);
        keeper->textEdited();
    }
    void after(std::chrono::seconds wait) {
        now += wait;
        keeper->poll();
        keeper->waitForWriter();
    }
    // What a killed editor leaves: its snapshot under an id whose lock
    // nobody holds.
    std::string leaveSnapshotAsIfKilled(const std::string& recovery, const std::string& id) {
        const std::string left = recovery + "/" + id + ".tzo";
        std::filesystem::copy_file(keeper->ownSnapshotPath(), left);
        return left;
    }

    TextFixture f;
    Clock::time_point now{};
    std::unique_ptr<RecoveryKeeper> keeper;
};

class Recovery : public ::testing::Test {
  protected:
    std::string recovery() const { return shared_.file("state/tzoEditor/recovery"); }
    TempDir shared_;
};

TEST_F(Recovery, SnapshotIsEncryptedPrivateAndWrittenFiveSecondsAfterTheLastEdit) {
    Editor a(recovery());
    ASSERT_TRUE(a.keeper->active());
    a.type(kMarker);
    a.after(4s);
    EXPECT_FALSE(std::filesystem::exists(a.keeper->ownSnapshotPath()));
    a.after(1s);
    ASSERT_TRUE(std::filesystem::exists(a.keeper->ownSnapshotPath()));
    EXPECT_EQ(modeOf(recovery()), 0700u);
    EXPECT_EQ(modeOf(a.keeper->ownSnapshotPath()), 0600u);
    EXPECT_FALSE(anyFileHolds(shared_.path(), kMarker));
    EXPECT_FALSE(fileHolds(a.keeper->ownSnapshotPath(), a.f.dir.path()));  // the path is inside
}

TEST_F(Recovery, SaveNewTextAndNormalEndLeaveNoSnapshot) {
    Editor a(recovery());
    a.type(kMarker);
    a.after(5s);
    ASSERT_TRUE(std::filesystem::exists(a.keeper->ownSnapshotPath()));
    ASSERT_TRUE(a.f.save("memo.tzo"));
    a.f.view.setModified(false);
    a.keeper->textKept();
    a.keeper->waitForWriter();
    EXPECT_FALSE(std::filesystem::exists(a.keeper->ownSnapshotPath()));

    a.type(u"more");
    a.after(5s);
    ASSERT_TRUE(std::filesystem::exists(a.keeper->ownSnapshotPath()));
    a.keeper.reset();  // the editor ends normally
    EXPECT_TRUE(std::filesystem::is_empty(recovery()));
}

// A lock empties the view while the text lies encrypted in memory: the
// snapshot taken as it begins holds the text, and stays meanwhile.
TEST_F(Recovery, LockTakesTheSnapshotAndKeepsItWhileTheViewIsEmpty) {
    Editor a(recovery());
    a.type(kMarker);
    a.after(2s);  // not due yet
    ASSERT_FALSE(std::filesystem::exists(a.keeper->ownSnapshotPath()));
    a.keeper->textLocking();
    a.f.doc->setTextLocked(true);
    a.keeper->waitForWriter();
    ASSERT_TRUE(std::filesystem::exists(a.keeper->ownSnapshotPath()));

    a.f.view.setText(u"");
    a.f.view.setModified(false);
    a.keeper->textEdited();
    a.keeper->textKept();
    EXPECT_FALSE(a.keeper->nextCheck());
    a.after(60s);
    EXPECT_TRUE(std::filesystem::exists(a.keeper->ownSnapshotPath()));

    a.leaveSnapshotAsIfKilled(recovery(), "3-dead");
    Editor b(recovery());
    std::vector<LeftSnapshot> found = b.keeper->findLeftBehind();
    ASSERT_EQ(found.size(), 1u);
    ASSERT_TRUE(b.keeper->restore(found[0]));
    EXPECT_EQ(b.f.view.text(), kMarker);
}

TEST_F(Recovery, SnapshotsOfARunningEditorAreNotOffered) {
    Editor a(recovery());
    a.type(kMarker);
    a.after(5s);
    Editor b(recovery());
    EXPECT_TRUE(b.keeper->findLeftBehind().empty());
    a.leaveSnapshotAsIfKilled(recovery(), "1-dead");
    const std::vector<LeftSnapshot> left = b.keeper->findLeftBehind();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].id, "1-dead");
    // While b holds it, a third editor does not offer it either.
    Editor c(recovery());
    EXPECT_TRUE(c.keeper->findLeftBehind().empty());
}

TEST_F(Recovery, SnapshotUnderAnotherKeyIsKeptAndNamesWhatItNeeds) {
    Editor a(recovery());
    a.f.setKey("first-key", CipherMethod::aes);
    a.type(kMarker);
    a.after(5s);
    const std::string left = a.leaveSnapshotAsIfKilled(recovery(), "2-dead");
    a.keeper.reset();

    Editor b(recovery());
    b.f.setKey("second-key");
    std::vector<LeftSnapshot> found = b.keeper->findLeftBehind();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].read.status, SnapshotReadStatus::wrongKey);
    EXPECT_FALSE(b.keeper->restore(found[0]));
    EXPECT_NE(neededKeyMessage(found[0]).find("AES-256"), std::string::npos);
    b.keeper->keepLeftBehind();
    EXPECT_TRUE(std::filesystem::exists(left));

    Editor c(recovery());
    c.f.setKey("first-key", CipherMethod::aes);
    found = c.keeper->findLeftBehind();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].read.status, SnapshotReadStatus::ok);
    ASSERT_TRUE(c.keeper->restore(found[0]));
    EXPECT_EQ(c.f.view.text(), kMarker);
    c.keeper->waitForWriter();
    EXPECT_FALSE(std::filesystem::exists(left));
    EXPECT_FALSE(std::filesystem::exists(recovery() + "/2-dead.lock"));
}

TEST_F(Recovery, SnapshotUnderTheFactoryKeyOpensWhateverKeyIsSet) {
    Editor a(recovery());
    a.f.doc->updateSettings([](WorkingSettings& s) { s.fileKey = factoryKey(); });
    a.type(kMarker);
    a.after(5s);
    EXPECT_TRUE(a.f.prompt.texts().empty());  // no factory-key question
    a.leaveSnapshotAsIfKilled(recovery(), "3-dead");
    Editor b(recovery());
    std::vector<LeftSnapshot> found = b.keeper->findLeftBehind();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].read.status, SnapshotReadStatus::ok);
}

// ------------------------------------------------ restore, byte for byte

class RestoredText : public ::testing::TestWithParam<RoundTripCase> {};

// A text loaded from a file and edited, kept by a snapshot, comes back in
// another editor under its path, marked modified, and saves to the bytes a
// save of the first editor would have written.
TEST_P(RestoredText, SavesTheBytesTheLostEditorWouldHaveSaved) {
    const RoundTripCase c = GetParam();
    TempDir shared;
    const std::string recovery = shared.file("recovery");
    Editor a(recovery);
    a.f.setEncoding(c.encoding);
    const std::u16string mixed =
        u"一行目\r\n二行目 ｶﾀｶﾅ\n三行目\r四行目" + std::u16string(c.crlf ? u"\r\n" : u"\n");
    const Bytes plain = concat({c.mark ? markOf(c.encoding) : Bytes{},
                                encodedBody(c.encoding, mixed), terminatorOf(c.encoding)});
    const std::string name = c.encrypted ? "in.tzo" : "in.txt";
    writeBytes(a.f.dir.file(name), c.encrypted ? a.f.encryptedFile(plain) : plain);
    ASSERT_TRUE(a.f.load(name));
    a.type(u"追記");
    a.after(5s);
    ASSERT_TRUE(a.f.save("expected." + name.substr(3)));
    const Bytes expected = readBytes(a.f.dir.file("expected." + name.substr(3)));
    const std::u16string text = a.f.view.text();
    a.leaveSnapshotAsIfKilled(recovery, "4-dead");

    Editor b(recovery);
    b.f.setEncoding(c.encoding == TextEncoding::UTF8 ? TextEncoding::ANSI : TextEncoding::UTF8);
    std::vector<LeftSnapshot> found = b.keeper->findLeftBehind();
    ASSERT_EQ(found.size(), 1u);
    ASSERT_TRUE(b.keeper->restore(found[0]));
    EXPECT_TRUE(b.f.view.text() == text);
    EXPECT_TRUE(b.f.view.isModified());
    EXPECT_EQ(b.f.doc->docPath(), a.f.dir.file(name));
    ASSERT_TRUE(b.f.doc->fileWriteProcess());
    EXPECT_EQ(readBytes(a.f.dir.file(name)), expected);
}

std::vector<RoundTripCase> restoreCases() {
    std::vector<RoundTripCase> cases;
    for (TextEncoding e :
         {TextEncoding::ANSI, TextEncoding::UTF16LE, TextEncoding::UTF16BE, TextEncoding::UTF8}) {
        for (bool encrypted : {false, true}) {
            cases.push_back({e, encrypted, e != TextEncoding::ANSI, encrypted});
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Encodings, RestoredText, ::testing::ValuesIn(restoreCases()),
                         [](const auto& tested) { return caseName(tested.param); });

// ---------------------------------------------- atomic replacement

// What a second editor finds after `a` was killed: the snapshot of the
// first version, whatever went wrong with the second.
void expectOnlyTheFirstVersionLeft(Editor& a, const std::string& recovery, const char* id) {
    a.leaveSnapshotAsIfKilled(recovery, id);
    for (const auto& entry : std::filesystem::directory_iterator(recovery)) {
        EXPECT_FALSE(entry.path().filename().string().ends_with(".tmp")) << entry.path();
    }
    Editor b(recovery);
    std::vector<LeftSnapshot> found = b.keeper->findLeftBehind();
    ASSERT_EQ(found.size(), 1u);
    ASSERT_EQ(found[0].read.status, SnapshotReadStatus::ok);
    EXPECT_TRUE(found[0].read.snapshot.text == u"first version");
}

class SnapshotReplacement : public ::testing::TestWithParam<FileOp> {};

TEST_P(SnapshotReplacement, FailureLeavesTheLastGoodSnapshot) {
    TempDir shared;
    const std::string recovery = shared.file("recovery");
    Editor a(recovery);
    a.type(u"first version");
    a.after(5s);
    {
        FaultHookGuard guard;
        const FileOp failing = GetParam();
        setFileFaultHook([failing](FileOp op, const std::string& path) {
            return op == failing && path.ends_with(".tzo") ? EIO : 0;
        });
        a.type(u" second version");
        a.after(5s);
    }
    expectOnlyTheFirstVersionLeft(a, recovery, "5-dead");
}

INSTANTIATE_TEST_SUITE_P(FailingStep, SnapshotReplacement,
                         ::testing::Values(FileOp::write, FileOp::fsync, FileOp::rename),
                         [](const auto& tested) { return fileOpName(tested.param); });

TEST(SnapshotReplacement, FlippedByteLeavesTheLastGoodSnapshot) {
    TempDir shared;
    const std::string recovery = shared.file("recovery");
    Editor a(recovery);
    a.type(u"first version");
    a.after(5s);
    {
        FaultHookGuard guard;
        flipByteInWrite(".tzo", 40);
        a.type(u" second version");
        a.after(5s);
    }
    expectOnlyTheFirstVersionLeft(a, recovery, "6-dead");
}

}  // namespace
}  // namespace tzo
