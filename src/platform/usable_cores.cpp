#include "platform/usable_cores.h"

#include <sched.h>

#include <algorithm>
#include <thread>

namespace tzo {

unsigned usableCores() noexcept {
    cpu_set_t mask;
    CPU_ZERO(&mask);
    // Fails only where the kernel knows more cores than one set can name.
    if (sched_getaffinity(0, sizeof(mask), &mask) == 0) {
        const int count = CPU_COUNT(&mask);
        if (count > 0) {
            return static_cast<unsigned>(count);
        }
    }
    return std::max(std::thread::hardware_concurrency(), 1u);
}

}  // namespace tzo
