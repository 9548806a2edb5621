#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <ostream>
#include <string>

#include "platform/named_lock.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"

namespace tzo {
namespace {

// The lock's fallback folder lies in /tmp, where anybody may create things:
// only a folder that this user alone controls may hold the lock.
enum class Prepared {
    missing,
    privateFolder,
    worldWritable,
    groupWritable,
    link,
    file,
    otherOwner
};

struct FolderCase {
    const char* name;
    Prepared prepared;
    std::error_code expected;
};

void PrintTo(const FolderCase& c, std::ostream* os) {
    *os << c.name;
}

class PrivateFolder : public ::testing::TestWithParam<FolderCase> {};

TEST_P(PrivateFolder, IsUsedOnlyWhenNoOtherUserControlsIt) {
    test::TempDir dir;
    const std::string folder = dir.file("tzoEditor-test");
    switch (GetParam().prepared) {
        case Prepared::missing:
            break;
        case Prepared::privateFolder:
            ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
            break;
        case Prepared::worldWritable:
        case Prepared::groupWritable:
            ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
            ::chmod(folder.c_str(), GetParam().prepared == Prepared::worldWritable ? 0777 : 0770);
            break;
        case Prepared::link:
            ASSERT_EQ(::mkdir(dir.file("elsewhere").c_str(), 0700), 0);
            ASSERT_EQ(::symlink("elsewhere", folder.c_str()), 0);
            break;
        case Prepared::file:
            test::writeBytes(folder, {1});
            break;
        case Prepared::otherOwner:
            ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
            break;
    }
    auto check = [&] {
        EXPECT_EQ(preparePrivateFolder(folder), GetParam().expected)
            << preparePrivateFolder(folder).message();
    };
    if (GetParam().prepared != Prepared::otherOwner) {
        check();
        if (!GetParam().expected) {
            struct stat st {};
            ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0700u);
        }
        return;
    }
    // Another user's folder: as root, one made by root and checked by an
    // ordinary user; otherwise a folder that root owns.
    if (::geteuid() == 0) {
        ::chmod(dir.path().c_str(), 0755);
        test::runUnprivileged(check);
    } else {
        EXPECT_EQ(preparePrivateFolder("/usr"),
                  folderProblemError(FolderProblem::ownedByAnotherUser));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Folders, PrivateFolder,
    ::testing::Values(
        FolderCase{"missingIsCreated", Prepared::missing, {}},
        FolderCase{"privateIsUsed", Prepared::privateFolder, {}},
        FolderCase{"worldWritable", Prepared::worldWritable,
                   folderProblemError(FolderProblem::writableByOthers)},
        FolderCase{"groupWritable", Prepared::groupWritable,
                   folderProblemError(FolderProblem::writableByOthers)},
        FolderCase{"linkToAFolder", Prepared::link, folderProblemError(FolderProblem::notAFolder)},
        FolderCase{"plainFile", Prepared::file, folderProblemError(FolderProblem::notAFolder)},
        FolderCase{"ownedByAnotherUser", Prepared::otherOwner,
                   folderProblemError(FolderProblem::ownedByAnotherUser)}),
    [](const auto& p) { return std::string(p.param.name); });

// A runtime folder that does not exist is named with the reason.
TEST(NamedLockFolder, MissingRuntimeFolderNamesPathAndReason) {
    test::TempDir dir;
    const std::string missing = dir.file("no-such-runtime");
    const char* old = std::getenv("XDG_RUNTIME_DIR");
    const std::string saved = old != nullptr ? old : "";
    ::setenv("XDG_RUNTIME_DIR", missing.c_str(), 1);
    NamedLock lock("TZOEDITOR_MUTEX0");
    std::error_code ec;
    EXPECT_FALSE(lock.tryAcquire(ec));
    EXPECT_EQ(ec, std::errc::no_such_file_or_directory) << ec.message();
    EXPECT_EQ(lock.path(), missing + "/TZOEDITOR_MUTEX0");
    EXPECT_FALSE(::access(missing.c_str(), F_OK) == 0) << "the folder must not be made up";
    old != nullptr ? ::setenv("XDG_RUNTIME_DIR", saved.c_str(), 1) : ::unsetenv("XDG_RUNTIME_DIR");
}

// Found by the lock test: a FIFO in the lock's place was opened and locked
// as if it were the lock file; a link is never followed.
struct LockFileCase {
    const char* name;
    bool fifo;  // else a symbolic link to a file that does not exist yet
};

class LockFileInItsPlace : public testing::TestWithParam<LockFileCase> {};

TEST_P(LockFileInItsPlace, IsRefusedAndLeftAlone) {
    // The test's main() gives every process a private runtime folder.
    NamedLock lock("TZOEDITOR_MUTEX0-test-" + std::string(GetParam().name));
    test::TempDir dir;
    const std::string target = dir.file("elsewhere");
    if (GetParam().fifo) {
        ASSERT_EQ(::mkfifo(lock.path().c_str(), 0600), 0);
    } else {
        ASSERT_EQ(::symlink(target.c_str(), lock.path().c_str()), 0);
    }
    std::error_code ec;
    EXPECT_FALSE(lock.tryAcquire(ec));
    EXPECT_TRUE(ec) << "refused with a reason";
    EXPECT_FALSE(lock.held());
    EXPECT_NE(::access(target.c_str(), F_OK), 0) << "the link's target was created";
    ::unlink(lock.path().c_str());
}

INSTANTIATE_TEST_SUITE_P(Refused, LockFileInItsPlace,
                         testing::Values(LockFileCase{"fifo", true},
                                         LockFileCase{"symlink", false}),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace tzo
