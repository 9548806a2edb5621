#include "platform/scratch_bytes.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "platform/secure_zero.h"
#include "platform/side_by_side.h"

namespace tzo {

ScratchBytes::ScratchBytes(std::size_t capacity)
    // Default-initialised: the bytes are left as the allocator gives them.
    : bytes_(new std::uint8_t[capacity]), capacity_(capacity) {}

ScratchBytes::ScratchBytes(ScratchBytes&& other) noexcept
    : bytes_(std::move(other.bytes_)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

ScratchBytes& ScratchBytes::operator=(ScratchBytes&& other) noexcept {
    if (this != &other) {
        release();
        bytes_ = std::move(other.bytes_);
        size_ = std::exchange(other.size_, 0);
        capacity_ = std::exchange(other.capacity_, 0);
    }
    return *this;
}

ScratchBytes::~ScratchBytes() {
    release();
}

void ScratchBytes::setSize(std::size_t size) {
    size = std::min(size, capacity_);
    if (size < size_) {
        secureZeroLarge(bytes_.get() + size, size_ - size);
    }
    size_ = size;
}

void ScratchBytes::reserveMore(std::size_t more) {
    if (more <= capacity_ - size_) {
        return;
    }
    if (more > SIZE_MAX - size_) {
        throw std::bad_alloc();
    }
    const std::size_t wanted = size_ + more;
    const std::size_t doubled = capacity_ <= SIZE_MAX / 2 ? capacity_ * 2 : SIZE_MAX;
    ScratchBytes larger(std::max(wanted, doubled));
    if (size_ > 0) {
        std::memcpy(larger.bytes_.get(), bytes_.get(), size_);
    }
    larger.size_ = size_;
    *this = std::move(larger);
}

void ScratchBytes::release() noexcept {
    if (bytes_) {
        secureZeroLarge(bytes_.get(), size_);
        bytes_.reset();
    }
    size_ = 0;
    capacity_ = 0;
}

void secureZeroLarge(void* data, std::size_t size) noexcept {
    // Below this size one core clears the area before threads would start.
    constexpr std::size_t kParallelBytes = std::size_t{1} << 22;
    const std::size_t cores = sideBySideCores();
    if (size < kParallelBytes || cores <= 1) {
        secureZero(data, size);
        return;
    }
    auto* bytes = static_cast<std::uint8_t*>(data);
    const std::size_t piece = size / cores;
    runSideBySide(cores, [&](std::size_t k) {
        const std::size_t begin = k * piece;
        const std::size_t end = k + 1 == cores ? size : begin + piece;
        secureZero(bytes + begin, end - begin);
    });
}

}  // namespace tzo
