#include "platform/settings_location.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "platform/file_io.h"

namespace tzo {

namespace {

constexpr const char* kConfigFolderName = "tzoEditor";
// Private to the user, as the XDG base directory rules ask of new folders;
// here it matters doubly, since the file holds keys.
constexpr mode_t kFolderMode = 0700;

bool isAbsolute(const char* path) {
    return path != nullptr && path[0] == '/';
}

std::string inFolder(const std::string& folder, const char* name) {
    return folder.ends_with('/') ? folder + name : folder + "/" + name;
}

}  // namespace

std::string homeFolder() {
    const char* home = std::getenv("HOME");
    if (isAbsolute(home)) {
        return home;
    }
    std::vector<char> buffer(16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
        found != nullptr && isAbsolute(found->pw_dir)) {
        return found->pw_dir;
    }
    return {};
}

std::string configHome() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (isAbsolute(xdg)) {
        return xdg;
    }
    std::string home = homeFolder();
    return home.empty() ? std::string() : home + "/.config";
}

std::string programFolder() {
    std::vector<char> buffer(4096);
    for (;;) {
        ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0) {
            return {};
        }
        if (static_cast<std::size_t>(n) < buffer.size()) {
            std::string program(buffer.data(), static_cast<std::size_t>(n));
            return program.empty() || program[0] != '/' ? std::string() : parentFolder(program);
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::string settingsFilePath() {
    return settingsFilePath(programFolder());
}

std::string settingsFilePath(const std::string& programDir) {
    if (!programDir.empty()) {
        std::string beside = inFolder(programDir, kSettingsFileName);
        if (pathExists(beside)) {
            return beside;
        }
    }
    std::string home = configHome();
    if (home.empty()) {
        // Not the current folder: anybody may have put a file there, and it
        // would be taken for the user's settings, keys and all.
        return {};
    }
    std::string folder = inFolder(home, kConfigFolderName);
    if (!isDirectory(folder)) {
        // Made here, before anything else (the window's profile) can make
        // it with looser rights; a failure shows when the file is saved.
        std::string failed;
        createFolders(folder, kFolderMode, failed);
    }
    return inFolder(folder, kSettingsFileName);
}

}  // namespace tzo
