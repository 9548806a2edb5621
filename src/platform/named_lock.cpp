#include "platform/named_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/file_io.h"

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

class FolderProblemCategory final : public std::error_category {
  public:
    const char* name() const noexcept override { return "tzo.folder"; }
    std::string message(int value) const override {
        switch (static_cast<FolderProblem>(value)) {
            case FolderProblem::notAFolder:
                return "フォルダではありません（シンボリックリンクなど）";
            case FolderProblem::ownedByAnotherUser:
                return "フォルダの持ち主が別のユーザーです";
            case FolderProblem::writableByOthers:
                return "他のユーザーも書き込めるフォルダです";
        }
        return "使えないフォルダです";
    }
};

bool runtimeDirIsSet() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    return runtime != nullptr && runtime[0] == '/';
}

}  // namespace

std::error_code folderProblemError(FolderProblem problem) {
    static const FolderProblemCategory category;
    return {static_cast<int>(problem), category};
}

std::string runtimeFolder() {
    if (runtimeDirIsSet()) {
        return std::getenv("XDG_RUNTIME_DIR");
    }
    return "/tmp/tzoEditor-" + std::to_string(::getuid());
}

std::error_code preparePrivateFolder(const std::string& folder) {
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        return lastErrno();
    }
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0) {
        return lastErrno();
    }
    if (!S_ISDIR(st.st_mode)) {
        return folderProblemError(FolderProblem::notAFolder);
    }
    if (st.st_uid != ::geteuid()) {
        return folderProblemError(FolderProblem::ownedByAnotherUser);
    }
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        return folderProblemError(FolderProblem::writableByOthers);
    }
    return {};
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
    // $XDG_RUNTIME_DIR is the session's own (created by the system, private
    // by rule); the /tmp fallback is anybody's place, so it is checked.
    const std::string folder = parentFolder(path_);
    if (!runtimeDirIsSet()) {
        if (std::error_code ec = preparePrivateFolder(folder)) {
            return ec;
        }
    } else if (!isDirectory(folder)) {
        struct stat st {};
        return ::stat(folder.c_str(), &st) != 0 ? lastErrno()
                                                : folderProblemError(FolderProblem::notAFolder);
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
