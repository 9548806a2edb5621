#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/tzocrypt_app.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"

// tzocrypt run by a user id that has no account, with HOME unset (a
// container started under an arbitrary id): there is no home, so there is
// no settings file, and the current folder must not stand in for one, or a
// file planted in a shared folder would be read as the user's settings.
namespace tzo::cli {
namespace {

using test::TempDir;

struct NoHomeCase {
    const char* name;
    bool keyGiven;
    int status;
    const char* said;
};

void PrintTo(const NoHomeCase& c, std::ostream* os) {
    *os << c.name;
}

class TzocryptWithoutHome : public testing::TestWithParam<NoHomeCase> {};

TEST_P(TzocryptWithoutHome, NeitherReadsNorWritesASettingsFileInTheCurrentFolder) {
    const NoHomeCase& c = GetParam();
    if (::geteuid() != 0) {
        GTEST_SKIP() << "taking a user id without an account needs root";
    }
    ASSERT_EQ(::getpwuid(test::kIdWithoutAccount), nullptr);
    TempDir shared;
    test::writeBytes(shared.file("report.txt"), {'h', 'i'});
    test::writeBytes(shared.file("key"), {'O', 'w', 'n', '-', 'k', 'e', 'y'});
    ::chmod(shared.file("key").c_str(), 0600);
    ::mkdir(shared.file("run").c_str(), 0700);
    test::runUnprivileged(
        [&] {
            ::unsetenv("HOME");
            ::unsetenv("XDG_CONFIG_HOME");
            ::setenv("XDG_RUNTIME_DIR", shared.file("run").c_str(), 1);
            ASSERT_EQ(::chdir(shared.path().c_str()), 0);
            std::vector<std::string> args = {"encrypt", "report.txt"};
            if (c.keyGiven) {
                args = {"encrypt", "--key-file", "key", "report.txt"};
            }
            std::ostringstream out;
            std::ostringstream err;
            EXPECT_EQ(runTzocrypt(args, out, err), c.status) << err.str();
            EXPECT_NE(err.str().find("no settings file is used"), std::string::npos) << err.str();
            EXPECT_NE(err.str().find(c.said), std::string::npos) << err.str();
        },
        {shared.path()}, test::kIdWithoutAccount);
    const std::vector<std::string> entries = shared.entries();
    EXPECT_EQ(std::count(entries.begin(), entries.end(), "tzoEditor.ini"), 0);
    EXPECT_EQ(std::count(entries.begin(), entries.end(), "report.tzo"), c.keyGiven ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, TzocryptWithoutHome,
    testing::Values(NoHomeCase{"keyFileIsEnough", true, kExitOk, "the defaults stand for"},
                    NoHomeCase{"noKeyNoRun", false, kExitFailed, "give the key with --key-file"}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace tzo::cli
