#pragma once

namespace tzo {

// Hands the memory that the allocator holds free back to the system, after
// many small blocks were freed at once (the layouts of a million lines):
// freed in the middle of the heap, the allocator would keep it resident.
void returnFreeMemory() noexcept;

}  // namespace tzo
