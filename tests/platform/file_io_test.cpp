/*
 * Runs the atomic writer, the input file and the path helpers against real files in a temporary
 * folder. A writer goes through open, write and commit in that order, and each step returns an
 * error code, so ASSERT_FALSE stands for success. The outcome is then read from the folder itself:
 * the target's bytes, its mode and the list of entries, where a leftover temporary file would show
 * as an extra name. Some tests install a hook that sees file operations and can fail one by
 * returning an errno value.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/file_io.h"
#include "support/file_faults.h"
#include "support/temp_dir.h"

namespace tzo {
namespace {

using test::readBytes;
using test::TempDir;
using test::writeBytes;
using Bytes = std::vector<std::uint8_t>;

using test::FaultHookGuard;

// The mask drops the file type but keeps set-id and sticky bits, so an unexpected one fails the
// comparison too.
mode_t modeOf(const std::string& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

TEST(AtomicFileWriter, CommitReplacesTargetAndKeepsItsMode) {
    TempDir dir;
    std::string target = dir.file("notes.txt");
    writeBytes(target, {1, 2, 3});
    ::chmod(target.c_str(), 0640);

    AtomicFileWriter writer;
    ASSERT_FALSE(writer.open(target));
    ASSERT_FALSE(writer.write("hello", 5));
    // The mode passed here differs from the target's 0640, so the check below can tell which of
    // the two was used.
    ASSERT_FALSE(writer.commit(0600, true));
    EXPECT_EQ(readBytes(target), (Bytes{'h', 'e', 'l', 'l', 'o'}));
    EXPECT_EQ(modeOf(target), 0640u);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"notes.txt"});
}

TEST(AtomicFileWriter, NewFileGetsTheGivenMode) {
    TempDir dir;
    std::string target = dir.file("secret.tzo");
    AtomicFileWriter writer;
    ASSERT_FALSE(writer.open(target));
    ASSERT_FALSE(writer.write("x", 1));
    ASSERT_FALSE(writer.commit(0600, true));
    EXPECT_EQ(modeOf(target), 0600u);
}

TEST(AtomicFileWriter, AbandonedWriterLeavesNothingBehind) {
    TempDir dir;
    {
        // The block ends without a commit, so the writer's destructor has to clean up before the
        // folder is listed.
        AtomicFileWriter writer;
        ASSERT_FALSE(writer.open(dir.file("never.txt")));
        ASSERT_FALSE(writer.write("partial", 7));
    }
    EXPECT_TRUE(dir.entries().empty());
}

class AtomicFileWriterFaults : public ::testing::TestWithParam<FileOp> {};

TEST_P(AtomicFileWriterFaults, FailureKeepsOldFileAndRemovesTemporary) {
    TempDir dir;
    FaultHookGuard guard;
    std::string target = dir.file("keep.txt");
    Bytes old{'o', 'l', 'd'};
    writeBytes(target, old);
    const FileOp failing = GetParam();
    // Zero lets an operation go ahead. With FileOp::write chosen, for instance, the open passes
    // and the write reports EIO.
    setFileFaultHook([failing](FileOp op, const std::string&) { return op == failing ? EIO : 0; });

    // Declared outside the block to outlive the writer, whose destructor must have run before the
    // folder is checked.
    std::error_code ec;
    {
        AtomicFileWriter writer;
        ec = writer.open(target);
        if (!ec) {
            ec = writer.write("new content", 11);
        }
        if (!ec) {
            ec = writer.commit(0600, true);
        }
    }
    EXPECT_EQ(ec.value(), EIO);
    // Clears the hook so that the checks below cannot run into the injected error.
    setFileFaultHook({});
    EXPECT_EQ(readBytes(target), old);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"keep.txt"});
}

INSTANTIATE_TEST_SUITE_P(Operations, AtomicFileWriterFaults,
                         ::testing::Values(FileOp::open, FileOp::write, FileOp::fsync,
                                           FileOp::close, FileOp::rename),
                         [](const auto& p) { return fileOpName(p.param); });

TEST(InputFile, ReadsWholeAndPositionedAndReportsSize) {
    TempDir dir;
    std::string path = dir.file("data.bin");
    Bytes data = test::randomBytes(5000, 42);
    writeBytes(path, data);

    InputFile file;
    ASSERT_FALSE(file.open(path));
    std::int64_t size = 0;
    ASSERT_FALSE(file.size(size));
    EXPECT_EQ(size, 5000);
    Bytes buffer(6000);
    std::size_t got = 0;
    // The request runs past the end: from 4990 just 10 of the 5000 bytes remain. A short read is
    // no error, so the count in got must tell how much of the buffer is valid.
    ASSERT_FALSE(file.readAt(4990, buffer.data(), buffer.size(), got));
    EXPECT_EQ(got, 10u);
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 10), Bytes(data.end() - 10, data.end()));
}

TEST(InputFile, RefusesFoldersAndMissingFiles) {
    TempDir dir;
    InputFile file;
    // The system would let a folder be opened for reading, so this refusal takes more than a plain
    // open.
    EXPECT_EQ(file.open(dir.path()).value(), EISDIR);
    EXPECT_EQ(file.open(dir.file("missing")).value(), ENOENT);
}

// Opening a named pipe would wait for a writer; it is refused at once.
TEST(InputFile, RefusesWhatIsNoRegularFileWithoutWaiting) {
    TempDir dir;
    ASSERT_EQ(::mkfifo(dir.file("pipe").c_str(), 0600), 0);
    InputFile file;
    EXPECT_EQ(file.open(dir.file("pipe")), notRegularFileError(FileKind::namedPipe));
    EXPECT_EQ(file.open("/dev/zero"), notRegularFileError(FileKind::characterDevice));
    EXPECT_EQ(fileKindOf(dir.file("pipe")), FileKind::namedPipe);
    EXPECT_EQ(fileKindOf(dir.file("none")), FileKind::missing);
}

// A partial output takes a name only where no file has it.
TEST(AtomicFileWriter, KeepExistingNeverReplacesAFile) {
    TempDir dir;
    for (bool exists : {true, false}) {
        std::string target = dir.file(exists ? "there.bin" : "new.bin");
        if (exists) {
            writeBytes(target, {'o', 'l', 'd'});
        }
        AtomicFileWriter writer;
        ASSERT_FALSE(writer.open(target));
        ASSERT_FALSE(writer.write("part", 4));
        std::error_code ec =
            writer.commit(0600, true, SyncPolicy::whenReplacing, ReplacePolicy::keepExisting);
        EXPECT_EQ(ec == std::errc::file_exists, exists) << ec.message();
        // Needed beside the check above: for the new file, some other error would also compare
        // unequal to file_exists and pass there.
        EXPECT_EQ(static_cast<bool>(ec), exists) << ec.message();
        EXPECT_EQ(readBytes(target), exists ? (Bytes{'o', 'l', 'd'}) : (Bytes{'p', 'a', 'r', 't'}));
    }
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"new.bin", "there.bin"}));
}

TEST(PathHelpers, SplitFolderAndName) {
    EXPECT_EQ(parentFolder("/a/b/c.txt"), "/a/b");
    // A bare name yields the current folder and a file in the root keeps the slash, so the result
    // is not empty in either case.
    EXPECT_EQ(parentFolder("c.txt"), ".");
    EXPECT_EQ(parentFolder("/c.txt"), "/");
    EXPECT_EQ(fileName("/a/b/c.txt"), "c.txt");
    EXPECT_EQ(fileName("c.txt"), "c.txt");
}

}  // namespace
}  // namespace tzo

namespace tzo {
namespace {

TEST(AtomicFileWriter, NewOutputsMaySkipTheSyncButReplacementsNever) {
    test::TempDir dir;
    FaultHookGuard guard;
    int syncs = 0;
    setFileFaultHook([&syncs](FileOp op, const std::string&) {
        syncs += op == FileOp::fsync ? 1 : 0;
        return 0;
    });
    // The first round finds no out.bin and adds no sync; the second replaces the first one's file
    // and brings the count to 1.
    for (int round = 0; round < 2; ++round) {
        AtomicFileWriter writer;
        ASSERT_FALSE(writer.open(dir.file("out.bin")));
        ASSERT_FALSE(writer.write("z", 1));
        ASSERT_FALSE(writer.commit(0600, true, SyncPolicy::whenReplacing));
    }
    EXPECT_EQ(syncs, 1) << "only the second commit replaced a file";
}

}  // namespace
}  // namespace tzo
