#pragma once

#include <cstddef>
#include <cstdint>

namespace tzo {

// Asks for the `bytes` that start `distance` bytes after `from` to be brought
// into the first-level cache while a kernel works on what lies before.
// Blocks read straight out of a file's pages, and texts far larger than the
// caches, come from memory, and the processor's own fetching ahead stops at
// the end of every page, where the kernel would otherwise wait. A fetch
// never faults, so the bytes may lie past the end of the input.
inline void fetchAhead(const std::uint8_t* from, std::size_t distance, std::size_t bytes) {
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(from) + distance;
    for (std::size_t line = 0; line < bytes; line += 64) {
        __builtin_prefetch(reinterpret_cast<const void*>(start + line), 0, 3);
    }
}

// How far ahead the text kernels fetch, which read a large text from start to
// end: without it, measuring a text from memory took two to four times as
// long as measuring the same bytes from the cache.
constexpr std::size_t kTextFetchDistance = 2048;

}  // namespace tzo
