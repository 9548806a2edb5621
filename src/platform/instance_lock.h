#pragma once

#include <string>

namespace tzo {

// An exclusive flock() on a file, held for as long as the object lives, so
// that other processes can tell that its holder is still running: the
// kernel drops the lock when the holder ends, however it ends (kill -9
// included), and a process id cannot be mistaken for a new process that got
// the same number.
class InstanceLock final {
  public:
    InstanceLock() = default;
    ~InstanceLock();
    InstanceLock(InstanceLock&& other) noexcept;
    InstanceLock& operator=(InstanceLock&& other) noexcept;
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // Creates the file (mode 0600) when missing and takes the lock without
    // waiting. False when another holder has it or the file cannot be opened.
    bool tryTake(const std::string& path);
    bool held() const { return fd_ >= 0; }
    // Gives the lock up and removes the file.
    void releaseAndRemove();

  private:
    int fd_ = -1;
    std::string path_;
};

}  // namespace tzo
