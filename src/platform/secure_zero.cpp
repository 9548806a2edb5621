#include "platform/secure_zero.h"

#include <cstring>

namespace tzo {

void secureZero(void* data, std::size_t size) noexcept {
    if (data != nullptr && size != 0) {
        explicit_bzero(data, size);
    }
}

// Deeper than any key-handling call chain of the program goes.
constexpr std::size_t kScrubBytes = 64 * 1024;

__attribute__((noinline)) void scrubStack() noexcept {
    unsigned char area[kScrubBytes];
    explicit_bzero(area, sizeof(area));
    // Keep the area (and so its clearing) alive in the compiler's eyes.
    __asm__ __volatile__("" : : "r"(area) : "memory");
}

}  // namespace tzo
