#pragma once

#include <cstddef>
#include <cstdint>
#include <system_error>

namespace tzo {

// A read-only mapping of the first `size` bytes of an open regular file, so
// that a cipher can read the file's cached pages where they are instead of
// having the kernel copy them into a buffer first.
//
// A mapped file that another process cuts short would end this process with
// SIGBUS at the first read past the new end. Reads through a MappedFile are
// guarded instead: the pages that vanished read as zeros and pagesLost()
// turns true, so the caller checks pagesLost() after reading a range and
// treats the bytes read as void when it is set.
class MappedFile final {
  public:
    MappedFile() = default;
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    // Maps `size` bytes (more than zero) of `fd`; an error when the system
    // cannot map the file (the caller then reads it the ordinary way).
    std::error_code map(int fd, std::int64_t size);
    void unmap();

    bool mapped() const { return data_ != nullptr; }
    const std::uint8_t* data() const { return data_; }
    std::int64_t size() const { return size_; }

    // Faults in the pages of [offset, offset + count) in one go, ahead of
    // the reads, which then take no page faults. What fails here (a range
    // beyond the file's end by now) the guarded reads find out.
    void prefetch(std::int64_t offset, std::size_t count) const;

    // True once a read found a page gone because the file became shorter.
    bool pagesLost() const;

  private:
    std::uint8_t* data_ = nullptr;
    std::int64_t size_ = 0;
    std::size_t length_ = 0;  // of the mapping, whole pages
    int guard_ = -1;          // slot in the table the SIGBUS handler reads
};

}  // namespace tzo
