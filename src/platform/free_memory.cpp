#include "platform/free_memory.h"

// Any C library header names the library, so that __GLIBC__ is known below.
#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace tzo {

void returnFreeMemory() noexcept {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

}  // namespace tzo
