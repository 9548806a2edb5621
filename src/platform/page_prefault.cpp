#include "platform/page_prefault.h"

#include <sys/mman.h>

#include <cstdint>

#include "platform/page_size.h"
#include "platform/side_by_side.h"

namespace tzo {

namespace {

// Below this size the faults cost less than starting a thread.
constexpr std::size_t kPrefaultBytes = std::size_t{1} << 22;

}  // namespace

void prefaultPages(void* data, std::size_t size) noexcept {
#ifdef MADV_POPULATE_WRITE
    if (size < kPrefaultBytes) {
        return;
    }
    const auto page = static_cast<std::uintptr_t>(pageSize());
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    // Only whole pages, the area's own.
    const std::uintptr_t first = (start + page - 1) / page * page;
    const std::uintptr_t last = (start + size) / page * page;
    if (last <= first) {
        return;
    }
    const std::size_t pages = (last - first) / page;
    const std::size_t cores = sideBySideCores();
    runSideBySide(cores, [&](std::size_t k) {
        const std::uintptr_t begin = first + pages * k / cores * page;
        const std::uintptr_t end = first + pages * (k + 1) / cores * page;
        if (end > begin) {
            // Failing only means that the first writes fault instead.
            ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
        }
    });
#else
    (void)data;
    (void)size;
#endif
}

}  // namespace tzo
