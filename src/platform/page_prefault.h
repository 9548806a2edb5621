#pragma once

#include <cstddef>

namespace tzo {

// Maps the pages of a large, freshly allocated area before it is first
// written, the cores sharing the work. The kernel clears each page as it
// maps it, and one thread taking those faults one by one as it writes costs
// more than the writing itself. Where the kernel offers no such mapping
// ahead (before Linux 5.14) nothing happens and the writes fault as usual;
// the contents are never touched.
void prefaultPages(void* data, std::size_t size) noexcept;

}  // namespace tzo
