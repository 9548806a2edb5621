/*
 * Checks which path settingsFilePath picks for the settings file and which folders it creates on
 * the way. The parameterised test builds a program folder and an environment from each table row,
 * calls the function once, then checks the path, the folder modes and what was left on disk.
 * Separate tests cover a read-only program folder, a user with no known home, and programFolder
 * itself. HOME and XDG_CONFIG_HOME belong to the whole process, so they have to be set before the
 * call and put back afterwards.
 */
#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

#include "platform/file_io.h"
#include "platform/settings_location.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"

namespace tzo {
namespace {

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv final {
  public:
    // A null value unsets the variable. The old value is copied into a string before the change,
    // because setenv may invalidate the pointer getenv returned.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        value ? ::setenv(name, value, 1) : ::unsetenv(name);
    }
    // An empty optional means the variable was not set, so one that held an empty string comes
    // back as empty rather than unset.
    ~ScopedEnv() { old_ ? ::setenv(name_, old_->c_str(), 1) : ::unsetenv(name_); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    // Only the pointer is kept, so the name must outlive this object; the string literals used
    // here do.
    const char* name_;
    std::optional<std::string> old_;
};

// The mask drops the file type bits: a folder's 040700 comes back as 0700. If stat fails, the test
// is marked failed and the zeroed struct gives 0.
mode_t folderMode(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

// The program's folder: writable but empty (as a shared build folder, or
// root running an installed program), already holding a settings file or a
// link to one (portable use), missing, or unknown.
enum class ProgramFolder { writable, holdsFile, holdsLink, missing, unknown };
enum class ConfigHome { absolute, unset, relative };
enum class Expected { besideProgram, configHome, homeDotConfig };

struct LocationCase {
    const char* name;
    ProgramFolder program;
    ConfigHome config;
    Expected where;
};

// GoogleTest finds this by its name and prints the row's name in messages instead of its raw
// bytes.
void PrintTo(const LocationCase& c, std::ostream* os) {
    *os << c.name;
}

// GoogleTest builds a new fixture for each row, so no row sees folders left by another.
class SettingsLocation : public testing::TestWithParam<LocationCase> {
  protected:
    test::TempDir home;
    test::TempDir programDir;
};

TEST_P(SettingsLocation, ChoosesTheFolderByTheRules) {
    const LocationCase& c = GetParam();
    // Only a path so far: nothing creates it here, so if it exists later, the call made it.
    const std::string config = home.file("xdg-config");
    ScopedEnv homeVar("HOME", home.path().c_str());
    ScopedEnv xdg("XDG_CONFIG_HOME", c.config == ConfigHome::absolute   ? config.c_str()
                                     : c.config == ConfigHome::relative ? "relative/config"
                                                                        : nullptr);
    if (c.program == ProgramFolder::holdsFile) {
        test::writeBytes(programDir.file("tzoEditor.ini"), {1});
    } else if (c.program == ProgramFolder::holdsLink) {
        // The link dangles, since nothing creates its target. A check that followed the link would
        // miss it, yet the link must still count as a settings file.
        ASSERT_EQ(::symlink("elsewhere/tzoEditor.ini", programDir.file("tzoEditor.ini").c_str()),
                  0);
    }
    // "gone" is never created, and an empty string stands for an unknown folder.
    std::string program = c.program == ProgramFolder::missing   ? programDir.file("gone")
                          : c.program == ProgramFolder::unknown ? std::string()
                                                                : programDir.path();

    const std::string path = settingsFilePath(program);

    switch (c.where) {
        case Expected::besideProgram:
            EXPECT_EQ(path, programDir.file("tzoEditor.ini"));
            // With the file beside the program, neither possible configuration folder may be
            // created.
            EXPECT_FALSE(pathExists(config));
            EXPECT_FALSE(pathExists(home.file(".config")));
            break;
        case Expected::configHome:
            EXPECT_EQ(path, config + "/tzoEditor/tzoEditor.ini");
            EXPECT_EQ(folderMode(config + "/tzoEditor"), 0700u);
            break;
        case Expected::homeDotConfig:
            EXPECT_EQ(path, home.file(".config/tzoEditor/tzoEditor.ini"));
            // The home folder starts without .config, so the call creates both levels and each
            // must be private to the owner.
            EXPECT_EQ(folderMode(home.file(".config")), 0700u);
            EXPECT_EQ(folderMode(home.file(".config/tzoEditor")), 0700u);
            break;
    }
    if (c.where != Expected::besideProgram) {
        EXPECT_FALSE(pathExists(path)) << "choosing the place must not create the file";
    }
    // Nothing may stay behind in a writable program folder, not even a file made to try out
    // writing.
    if (c.program == ProgramFolder::writable) {
        EXPECT_EQ(programDir.entries(), std::vector<std::string>{});
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rules, SettingsLocation,
    testing::Values(LocationCase{"writableProgramFolder", ProgramFolder::writable,
                                 ConfigHome::absolute, Expected::configHome},
                    LocationCase{"writableProgramFolderConfigUnset", ProgramFolder::writable,
                                 ConfigHome::unset, Expected::homeDotConfig},
                    LocationCase{"fileBesideProgram", ProgramFolder::holdsFile,
                                 ConfigHome::absolute, Expected::besideProgram},
                    LocationCase{"linkBesideProgram", ProgramFolder::holdsLink,
                                 ConfigHome::absolute, Expected::besideProgram},
                    LocationCase{"missingProgramFolder", ProgramFolder::missing,
                                 ConfigHome::absolute, Expected::configHome},
                    LocationCase{"unknownProgramFolder", ProgramFolder::unknown,
                                 ConfigHome::absolute, Expected::configHome},
                    LocationCase{"configHomeUnset", ProgramFolder::unknown, ConfigHome::unset,
                                 Expected::homeDotConfig},
                    LocationCase{"configHomeRelativeIsIgnored", ProgramFolder::missing,
                                 ConfigHome::relative, Expected::homeDotConfig}),
    [](const auto& p) { return std::string(p.param.name); });

// An installed program sits in a folder that the user may not write to: a
// settings file already there is used where it is, and without one the
// configuration folder takes it. Root ignores the permission bits, but the
// rule does not depend on them, so the case holds for every user.
TEST(SettingsLocationReadOnly, ExistingFileBesideTheProgramIsKept) {
    test::TempDir home;
    test::TempDir programDir;
    ScopedEnv xdg("XDG_CONFIG_HOME", home.file("cfg").c_str());
    const std::string beside = programDir.file("tzoEditor.ini");
    ::chmod(programDir.path().c_str(), 0555);
    // This call has to come before the file is written. It also leaves the configuration folder in
    // place, so the second call shows that an existing one does not win over a file beside the
    // program.
    EXPECT_EQ(settingsFilePath(programDir.path()), home.file("cfg/tzoEditor/tzoEditor.ini"));
    ::chmod(programDir.path().c_str(), 0755);
    // Adding the file needs the write permission restored just before, except for root.
    test::writeBytes(beside, {1});
    ::chmod(programDir.path().c_str(), 0555);
    EXPECT_EQ(settingsFilePath(programDir.path()), beside);
    ::chmod(programDir.path().c_str(), 0755);
}

// A user id without an account and no HOME: no folder is known, and the
// answer is "none", not the current folder, where anybody may have put a
// file. $XDG_CONFIG_HOME alone is still enough.
TEST(SettingsLocationNoHome, WithoutAnyHomeThereIsNoPlace) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "taking a user id without an account needs root";
    }
    // If this id had an account, its home folder could supply an answer and the empty results
    // below would not be due.
    ASSERT_EQ(::getpwuid(test::kIdWithoutAccount), nullptr);
    test::TempDir cwd;
    test::runUnprivileged(
        [&] {
            ::unsetenv("HOME");
            ::unsetenv("XDG_CONFIG_HOME");
            // The current folder is one the test can list, so anything wrongly created by a
            // relative path shows up in the last check.
            ASSERT_EQ(::chdir(cwd.path().c_str()), 0);
            EXPECT_EQ(configHome(), "");
            EXPECT_EQ(settingsFilePath(std::string()), "");
            ::setenv("XDG_CONFIG_HOME", cwd.file("cfg").c_str(), 1);
            EXPECT_EQ(settingsFilePath(std::string()), cwd.file("cfg/tzoEditor/tzoEditor.ini"));
        },
        {cwd.path()}, test::kIdWithoutAccount);
    // Only the folder named by XDG_CONFIG_HOME was added; the calls without any home left nothing
    // here.
    EXPECT_EQ(cwd.entries(), std::vector<std::string>{"cfg"});
}

TEST(SettingsLocationProgram, ProgramFolderHoldsTheRunningProgram) {
    const std::string folder = programFolder();
    ASSERT_FALSE(folder.empty());
    ASSERT_EQ(folder[0], '/');
    bool found = false;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        // /proc/self/exe leads to the running executable on Linux, so comparing file identity
        // finds it without knowing its name.
        found = found || sameFile(entry.path().string(), "/proc/self/exe");
    }
    EXPECT_TRUE(found) << folder;
}

}  // namespace
}  // namespace tzo
