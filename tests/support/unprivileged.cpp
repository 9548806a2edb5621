#include "support/unprivileged.h"

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

namespace tzo::test {

namespace {

void handOver(const std::string& path, unsigned id) {
    std::error_code ec;
    ::lchown(path.c_str(), id, id);
    if (!std::filesystem::is_directory(std::filesystem::symlink_status(path, ec))) {
        return;
    }
    for (const auto& entry : std::filesystem::recursive_directory_iterator(path, ec)) {
        ::lchown(entry.path().c_str(), id, id);
    }
}

}  // namespace

void runUnprivileged(const std::function<void()>& body, const std::vector<std::string>& ownedPaths,
                     unsigned id) {
    if (::geteuid() != 0) {
        body();
        return;
    }
    for (const std::string& path : ownedPaths) {
        handOver(path, id);
    }
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const gid_t gid = id;
        const uid_t uid = id;
        if (::setgroups(0, nullptr) != 0 || ::setresgid(gid, gid, gid) != 0 ||
            ::setresuid(uid, uid, uid) != 0 || ::geteuid() == 0) {
            ::_exit(3);
        }
        body();
        ::_exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the unprivileged run ended by a signal";
    ASSERT_NE(WEXITSTATUS(status), 3) << "could not give up root";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the unprivileged run failed (see above)";
}

}  // namespace tzo::test
