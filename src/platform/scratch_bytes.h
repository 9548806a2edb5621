#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace tzo {

// Heap bytes that are not cleared when allocated. A large text is read,
// decrypted or encoded into such a buffer right away; clearing it first
// would cost a pass over all of it, with every page fault, on one thread,
// where the writers fault their own parts side by side. The bytes in use
// hold text, so they are wiped (on all cores when there are many) when the
// buffer lets them go.
class ScratchBytes final {
  public:
    ScratchBytes() = default;
    // Room for `capacity` bytes, none in use yet. Throws std::bad_alloc.
    explicit ScratchBytes(std::size_t capacity);
    ScratchBytes(ScratchBytes&& other) noexcept;
    ScratchBytes& operator=(ScratchBytes&& other) noexcept;
    ScratchBytes(const ScratchBytes&) = delete;
    ScratchBytes& operator=(const ScratchBytes&) = delete;
    ~ScratchBytes();

    std::uint8_t* data() { return bytes_.get(); }
    const std::uint8_t* data() const { return bytes_.get(); }
    std::size_t size() const { return size_; }
    std::size_t capacity() const { return capacity_; }
    std::span<const std::uint8_t> bytes() const { return {bytes_.get(), size_}; }

    // The first `size` bytes (at most the capacity) are in use: the caller
    // has written them. Bytes given up are wiped.
    void setSize(std::size_t size);
    // Room for `more` bytes after those in use, moving them to a larger
    // buffer when needed. Throws std::bad_alloc.
    void reserveMore(std::size_t more);
    // Wipes the bytes in use and frees the buffer.
    void release() noexcept;

  private:
    std::unique_ptr<std::uint8_t[]> bytes_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

// secureZero of a large area on all cores.
void secureZeroLarge(void* data, std::size_t size) noexcept;

}  // namespace tzo
