#pragma once

#include <array>
#include <cstdint>

#include "platform/locked_memory.h"

namespace tzo {

// A 32-byte cipher key that wipes itself when it goes out of scope. Its
// bytes lie in locked memory, out of the swap area and of core dumps.
class KeyBytes final {
  public:
    static constexpr std::size_t kSize = 32;

    KeyBytes() = default;
    ~KeyBytes() = default;
    KeyBytes(const KeyBytes& other) = default;
    KeyBytes& operator=(const KeyBytes& other) = default;

    std::uint8_t* data() { return bytes_->data(); }
    const std::uint8_t* data() const { return bytes_->data(); }
    std::uint8_t& operator[](std::size_t i) { return (*bytes_)[i]; }
    std::uint8_t operator[](std::size_t i) const { return (*bytes_)[i]; }
    bool operator==(const KeyBytes& other) const { return *bytes_ == *other.bytes_; }

  private:
    LockedBox<std::array<std::uint8_t, kSize>> bytes_;
};

// The key of every file operation: the 32-byte key field up to its first zero
// byte, padded with zero bytes to 32. Bytes behind the first zero never count.
KeyBytes makeKeyBytes(const std::uint8_t field[KeyBytes::kSize]);

}  // namespace tzo
