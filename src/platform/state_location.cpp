#include "platform/state_location.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/file_io.h"
#include "platform/settings_location.h"

namespace tzo {

std::string stateHome() {
    const char* xdg = std::getenv("XDG_STATE_HOME");
    if (xdg != nullptr && xdg[0] == '/') {
        return xdg;
    }
    std::string home = homeFolder();
    return home.empty() ? std::string() : home + "/.local/state";
}

std::string recoveryFolderPath() {
    std::string base = stateHome();
    return base.empty() ? std::string() : base + "/tzoEditor/recovery";
}

std::error_code prepareStateFolder(const std::string& folder) {
    std::string failed;
    if (std::error_code ec = createFolders(folder, 0700, failed)) {
        return ec;
    }
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0) {
        return {errno, std::system_category()};
    }
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
        return std::make_error_code(std::errc::permission_denied);
    }
    if ((st.st_mode & 07777) != 0700 && ::chmod(folder.c_str(), 0700) != 0) {
        return {errno, std::system_category()};
    }
    return {};
}

}  // namespace tzo
