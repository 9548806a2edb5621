#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

// Every test process gets configuration and runtime folders of its own, so
// that no test reads or writes a real user's settings or locks.
int main(int argc, char** argv) {
    std::string pattern = (std::filesystem::temp_directory_path() / "tzo-home-XXXXXX").string();
    const bool haveHome = mkdtemp(pattern.data()) != nullptr;
    if (haveHome) {
        std::filesystem::create_directories(pattern + "/config");
        std::filesystem::create_directories(pattern + "/runtime");
        setenv("XDG_CONFIG_HOME", (pattern + "/config").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (pattern + "/runtime").c_str(), 1);
        setenv("HOME", pattern.c_str(), 1);
    }
    ::testing::InitGoogleTest(&argc, argv);
    int status = RUN_ALL_TESTS();
    if (haveHome) {
        std::error_code ec;
        std::filesystem::remove_all(pattern, ec);
    }
    return status;
}
