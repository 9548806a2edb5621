#include "platform/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

namespace tzo {

namespace {

constexpr auto kPollInterval = std::chrono::milliseconds(5);
constexpr auto kLongestWait = std::chrono::seconds(5);

}  // namespace

FolderLock::FolderLock(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    const auto giveUp = std::chrono::steady_clock::now() + kLongestWait;
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            fd_ = fd;
            return;
        }
        if ((errno != EWOULDBLOCK && errno != EINTR) ||
            std::chrono::steady_clock::now() >= giveUp) {
            ::close(fd);
            return;
        }
        std::this_thread::sleep_for(kPollInterval);
    }
}

FolderLock::~FolderLock() {
    if (fd_ >= 0) {
        // Closing the only descriptor of the open folder releases the lock.
        ::close(fd_);
    }
}

}  // namespace tzo
