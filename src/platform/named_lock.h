#pragma once

#include <functional>
#include <string>
#include <system_error>

namespace tzo {

// A lock shared by every process of the same user, named like a file: an
// exclusive flock() on a file of that name in $XDG_RUNTIME_DIR (or in the
// private folder /tmp/tzoEditor-UID when that is unset). The kernel releases
// it when its holder closes it or dies, so a killed holder never blocks the
// next one. Two NamedLock objects exclude each other also within one
// process. A folder that cannot be used (missing, or a /tmp folder that
// another user could hold or replace) is an error that names the reason;
// path() names the lock file.
class NamedLock final {
  public:
    explicit NamedLock(std::string name);
    ~NamedLock();
    NamedLock(const NamedLock&) = delete;
    NamedLock& operator=(const NamedLock&) = delete;

    // Takes the lock if it is free; true when held afterwards.
    bool tryAcquire(std::error_code& error);
    // Waits until the lock is free or `stop` returns true (asked every few
    // milliseconds); true when held afterwards.
    bool acquire(const std::function<bool()>& stop, std::error_code& error);
    void release();
    bool held() const { return fd_ >= 0 && held_; }

    // Full path of the lock file.
    const std::string& path() const { return path_; }

  private:
    std::error_code openFile();

    std::string path_;
    int fd_ = -1;
    bool held_ = false;
};

// The folder for per-user runtime files such as locks: $XDG_RUNTIME_DIR
// when it is set to an absolute path, else /tmp/tzoEditor-UID.
std::string runtimeFolder();

// Makes sure that `folder` is a private folder of this user, creating it
// (mode 0700) when missing: a real folder (no link), owned by this user, that
// neither group nor others may write to. Otherwise another user could hold
// our lock forever or put a file of theirs in its place.
std::error_code preparePrivateFolder(const std::string& folder);

// Why a folder is not private; the messages name the problem.
enum class FolderProblem { notAFolder = 1, ownedByAnotherUser, writableByOthers };
std::error_code folderProblemError(FolderProblem problem);

}  // namespace tzo
