#pragma once

#include <unistd.h>

#include <cstddef>

namespace tzo {

// The size of a page of memory: the unit that mappings, locks and advice
// to the kernel come in.
inline std::size_t pageSize() {
    static const auto size = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    return size;
}

}  // namespace tzo
