#pragma once

#include <cstddef>
#include <cstdint>

namespace tzo {

// A read-only view of the first bytes of an open file, for ciphering them
// straight out of the page cache instead of copying them into a buffer
// first. Another process may cut the file short while it is viewed; a page
// past its new end then raises SIGBUS when touched, and bytes past the end
// within its last page read as zeros. `read` turns the first into a failed
// read instead of the end of the process; callers check the size once they
// are done for the second.
class FileView final {
  public:
    // What `read` hands the viewed bytes to. It must not throw, nor own
    // anything that needs cleaning up: a vanished page leaves it midway.
    using Reader = void (*)(const std::uint8_t* bytes, std::size_t count, void* context);

    FileView() = default;
    // Views the first `length` bytes of `fd`; the view stays empty where the
    // file cannot be mapped (a pipe, some network and user-space file systems).
    FileView(int fd, std::int64_t length);
    ~FileView();
    FileView(const FileView&) = delete;
    FileView& operator=(const FileView&) = delete;

    bool empty() const { return bytes_ == nullptr; }
    std::int64_t length() const { return length_; }

    // Hands bytes [offset, offset + count) of the view to `reader`. False
    // when some of them are no longer in the file; `reader` may then have
    // seen a part of them.
    bool read(std::int64_t offset, std::size_t count, Reader reader, void* context) const;

    // Lets the pages of bytes [offset, offset + count) go from the process,
    // with those the kernel mapped around them; the page cache keeps them,
    // and a later read maps them again. Reading a file larger than the
    // memory so holds no more of it than the reads in progress. A page let
    // go of while another read still uses it costs that read a second fault.
    void release(std::int64_t offset, std::size_t count) const;

    template <typename Use>
    bool read(std::int64_t offset, std::size_t count, Use& use) const {
        return read(
            offset, count,
            [](const std::uint8_t* bytes, std::size_t n, void* context) {
                (*static_cast<Use*>(context))(bytes, n);
            },
            &use);
    }

  private:
    const std::uint8_t* bytes_ = nullptr;
    std::int64_t length_ = 0;
};

}  // namespace tzo
