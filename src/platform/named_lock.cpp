#include "platform/named_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace tzo {

namespace {

std::error_code lastErrno() {
    return {errno, std::system_category()};
}

// How often a waiting acquire() looks at the lock and its stop condition.
constexpr auto kPollInterval = std::chrono::milliseconds(5);

// Why a lock file was refused: it must be a regular file of our own, never
// something a link or another user put in its place.
enum class LockRefusal { symbolicLink = 1, notARegularFile, foreignOwner };

class LockRefusalCategory final : public std::error_category {
  public:
    const char* name() const noexcept override { return "lock file"; }
    std::string message(int value) const override {
        switch (static_cast<LockRefusal>(value)) {
            case LockRefusal::symbolicLink:
                return "ロックファイルがシンボリックリンクです（リンク先は使いません）";
            case LockRefusal::notARegularFile:
                return "ロックファイルが通常のファイルではありません";
            case LockRefusal::foreignOwner:
                return "ロックファイルの持ち主が別のユーザーです";
        }
        return "使えないロックファイルです";
    }
};

std::error_code refused(LockRefusal why) {
    static const LockRefusalCategory category;
    return {static_cast<int>(why), category};
}

}  // namespace

std::string runtimeFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/') {
        return runtime;
    }
    // Without a runtime folder, a folder of our own under /tmp that nobody
    // else can enter, so another user cannot hold or replace our lock file.
    std::string folder = "/tmp/tzoEditor-" + std::to_string(::getuid());
    ::mkdir(folder.c_str(), 0700);
    return folder;
}

NamedLock::NamedLock(std::string name) : path_(runtimeFolder() + "/" + name) {}

NamedLock::~NamedLock() {
    release();
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

std::error_code NamedLock::openFile() {
    if (fd_ >= 0) {
        return {};
    }
    // O_NONBLOCK: opening a FIFO or device put in the lock's place must not
    // hang; it is refused below.
    int fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0) {
        return errno == ELOOP ? refused(LockRefusal::symbolicLink) : lastErrno();
    }
    struct stat st {};
    std::error_code error;
    if (::fstat(fd, &st) != 0) {
        error = lastErrno();
    } else if (!S_ISREG(st.st_mode)) {
        error = refused(LockRefusal::notARegularFile);
    } else if (st.st_uid != ::geteuid()) {
        error = refused(LockRefusal::foreignOwner);
    }
    if (error) {
        ::close(fd);
        return error;
    }
    fd_ = fd;
    return {};
}

bool NamedLock::tryAcquire(std::error_code& error) {
    error = openFile();
    if (error) {
        return false;
    }
    if (held_) {
        return true;
    }
    if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
        held_ = true;
        return true;
    }
    if (errno != EWOULDBLOCK && errno != EINTR) {
        error = lastErrno();
    }
    return false;
}

bool NamedLock::acquire(const std::function<bool()>& stop, std::error_code& error) {
    while (!tryAcquire(error)) {
        if (error || (stop && stop())) {
            return false;
        }
        std::this_thread::sleep_for(kPollInterval);
    }
    return true;
}

void NamedLock::release() {
    if (held_ && fd_ >= 0) {
        ::flock(fd_, LOCK_UN);
    }
    held_ = false;
}

}  // namespace tzo
