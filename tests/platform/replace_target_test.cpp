#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/file_io.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"

namespace tzo {
namespace {

using test::readBytes;
using test::TempDir;
using test::writeBytes;
using Bytes = std::vector<std::uint8_t>;

const Bytes kOld{'o', 'l', 'd'};
const Bytes kNew{'n', 'e', 'w'};

struct stat statOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st;
}

std::string realPath(const std::string& path) {
    char* resolved = ::realpath(path.c_str(), nullptr);
    std::string out = resolved != nullptr ? resolved : "";
    std::free(resolved);
    return out;
}

std::vector<std::string> entriesOf(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::error_code replaceWithNew(const std::string& path) {
    AtomicFileWriter writer;
    std::error_code ec = writer.open(path);
    if (!ec) {
        ec = writer.write(kNew.data(), kNew.size());
    }
    if (!ec) {
        ec = writer.commit(0600, true);
    }
    return ec;
}

// The file a link leads to gets the new content, beside it; the link, and
// the folder that holds the link, stay as they were.
TEST(ReplaceThroughLink, TheLinkedFileIsReplacedAndTheLinkKept) {
    TempDir dir;
    std::filesystem::create_directory(dir.file("elsewhere"));
    const std::string target = dir.file("elsewhere/notes.txt");
    writeBytes(target, kOld);
    ::chmod(target.c_str(), 0640);
    ASSERT_EQ(::symlink("elsewhere/notes.txt", dir.file("notes.txt").c_str()), 0);

    AtomicFileWriter writer;
    ASSERT_FALSE(writer.open(dir.file("notes.txt")));
    EXPECT_EQ(writer.path(), dir.file("notes.txt"));
    EXPECT_EQ(writer.targetPath(), realPath(target));
    ASSERT_FALSE(writer.write(kNew.data(), kNew.size()));
    ASSERT_FALSE(writer.commit(0600, true));

    EXPECT_TRUE(S_ISLNK(statOf(dir.file("notes.txt")).st_mode));
    EXPECT_EQ(readBytes(target), kNew);
    EXPECT_EQ(statOf(target).st_mode & 07777, 0640u);
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"elsewhere", "notes.txt"}));
    EXPECT_EQ(entriesOf(dir.file("elsewhere")), std::vector<std::string>{"notes.txt"});
}

TEST(ReplaceThroughLink, ALinkThatLeadsNowhereIsRefusedAndKept) {
    TempDir dir;
    ASSERT_EQ(::symlink("gone/notes.txt", dir.file("notes.txt").c_str()), 0);
    EXPECT_EQ(replaceWithNew(dir.file("notes.txt")), notRegularFileError(FileKind::danglingLink));
    EXPECT_TRUE(S_ISLNK(statOf(dir.file("notes.txt")).st_mode));
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"notes.txt"});
}

// Files whose owner said "keep": neither the new content nor the
// temporary file may appear, and mode and owner stay.
struct ProtectedCase {
    const char* name;
    mode_t mode;
    bool foreign;  // handed to another user (needs root to set up)
    std::error_code expected;
};

void PrintTo(const ProtectedCase& c, std::ostream* os) {
    *os << c.name;
}

class ProtectedFiles : public ::testing::TestWithParam<ProtectedCase> {};

TEST_P(ProtectedFiles, AreNeverReplaced) {
    const ProtectedCase& c = GetParam();
    TempDir dir;
    const std::string path = dir.file("kept.txt");
    writeBytes(path, kOld);
    ::chmod(path.c_str(), c.mode);
    if (c.foreign && ::chown(path.c_str(), test::kUnprivilegedId, test::kUnprivilegedId) != 0) {
        GTEST_SKIP() << "handing a file to another user needs root";
    }
    const struct stat before = statOf(path);

    EXPECT_EQ(replaceWithNew(path), c.expected);
    const struct stat after = statOf(path);
    EXPECT_EQ(readBytes(path), kOld);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"kept.txt"});
}

// Run as root as well: root passes every access check, so the owner's
// write bit is what must hold it back.
INSTANTIATE_TEST_SUITE_P(
    Files, ProtectedFiles,
    ::testing::Values(ProtectedCase{"readOnly", 0444, false,
                                    replaceRefusalError(ReplaceRefusal::readOnly)},
                      ProtectedCase{"othersMayWriteButNotTheOwner", 0466, false,
                                    replaceRefusalError(ReplaceRefusal::readOnly)},
                      ProtectedCase{"ownedByAnotherUser", 0666, true,
                                    replaceRefusalError(ReplaceRefusal::ownedByAnotherUser)}),
    [](const auto& p) { return std::string(p.param.name); });

// A file protected while its replacement was being written keeps its
// content too.
TEST(ProtectedFile, ProtectionSetDuringTheWriteStillHolds) {
    TempDir dir;
    const std::string path = dir.file("kept.txt");
    writeBytes(path, kOld);
    AtomicFileWriter writer;
    ASSERT_FALSE(writer.open(path));
    ASSERT_FALSE(writer.write(kNew.data(), kNew.size()));
    ::chmod(path.c_str(), 0400);
    EXPECT_EQ(writer.commit(0600, true), replaceRefusalError(ReplaceRefusal::readOnly));
    EXPECT_FALSE(writer.replacedTarget());
    EXPECT_EQ(readBytes(path), kOld);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"kept.txt"});
}

// As an ordinary user: another user's file in one's own folder (renaming
// over it would succeed) is refused; so is one of one's own files in a
// folder one may not write, with the system's reason.
TEST(ProtectedFile, AsAnOrdinaryUser) {
    TempDir dir;
    std::filesystem::create_directory(dir.file("mine"));
    std::filesystem::create_directory(dir.file("locked"));
    writeBytes(dir.file("mine/theirs.txt"), kOld);
    writeBytes(dir.file("locked/own.txt"), kOld);
    const bool root = ::geteuid() == 0;
    if (!root) {
        GTEST_SKIP() << "needs root to set up files of two users";
    }
    for (const char* path : {"", "/mine", "/locked", "/locked/own.txt"}) {
        ASSERT_EQ(
            ::chown((dir.path() + path).c_str(), test::kUnprivilegedId, test::kUnprivilegedId), 0);
    }
    ::chmod(dir.file("locked").c_str(), 0555);
    test::runUnprivileged([&dir] {
        EXPECT_EQ(replaceWithNew(dir.file("mine/theirs.txt")),
                  replaceRefusalError(ReplaceRefusal::ownedByAnotherUser));
        EXPECT_EQ(replaceWithNew(dir.file("locked/own.txt")), std::errc::permission_denied);
    });
    EXPECT_EQ(readBytes(dir.file("mine/theirs.txt")), kOld);
    EXPECT_EQ(readBytes(dir.file("locked/own.txt")), kOld);
    EXPECT_EQ(entriesOf(dir.file("mine")), std::vector<std::string>{"theirs.txt"});
    EXPECT_EQ(entriesOf(dir.file("locked")), std::vector<std::string>{"own.txt"});
}

}  // namespace
}  // namespace tzo
