#pragma once

namespace tzo {

// The cores the calling thread may run on: those of its affinity mask, which
// a container's CPU set or `taskset` narrows, or every online core where the
// mask cannot be read. Counting the machine's cores instead put more workers
// on a narrowed set than it has cores, and they only took turns.
unsigned usableCores() noexcept;

}  // namespace tzo
