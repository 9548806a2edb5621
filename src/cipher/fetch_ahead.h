#pragma once

#include <cstddef>
#include <cstdint>

namespace tzo {

// Asks for the `bytes` that start `distance` bytes after `from` to be brought
// into the first-level cache while the kernel works on what lies before.
// Blocks read straight out of a file's pages come from memory, and the
// processor's own fetching ahead stops at the end of every page, where the
// cipher would otherwise wait. A fetch never faults, so the bytes may lie
// past the end of the input.
inline void fetchAhead(const std::uint8_t* from, std::size_t distance, std::size_t bytes) {
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(from) + distance;
    for (std::size_t line = 0; line < bytes; line += 64) {
        __builtin_prefetch(reinterpret_cast<const void*>(start + line), 0, 3);
    }
}

}  // namespace tzo
