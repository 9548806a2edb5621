#pragma once

#include <string>

namespace tzo {

// An exclusive flock() on a folder, so that processes which read a file in
// it and replace it take turns. The lock sits on the folder, not on the
// file: the file is replaced by a rename, and a lock on it would stay with
// the old copy. The kernel drops it when its holder closes it or dies.
//
// Taking it waits a few seconds at most. Whoever may open the folder can
// hold it too, and a file that is read or replaced in milliseconds must
// not hang a program's start or end; after the wait, or when the folder
// cannot be opened (missing, no read access), the caller goes on without
// it, which is no worse than having no lock at all.
class FolderLock final {
  public:
    explicit FolderLock(const std::string& folder);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    bool held() const { return fd_ >= 0; }

  private:
    int fd_ = -1;
};

}  // namespace tzo
