#pragma once

#include <algorithm>
#include <cstddef>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/usable_cores.h"

namespace tzo {

// How many cores one pass over a large text shares: all it may use, at most
// four.
inline std::size_t sideBySideCores() {
    return std::clamp<std::size_t>(usableCores(), 1, 4);
}

// Runs work(0) … work(count - 1), each on its own thread but the first,
// which the calling thread does. Where no thread can be started, the calling
// thread does the rest itself. For a few large, independent pieces of one
// text: the processor's cores share the work of one pass over it.
template <class Work>
void runSideBySide(std::size_t count, const Work& work) {
    std::vector<std::thread> threads;
    std::size_t inlineFrom = count;
    for (std::size_t k = 1; k < count; ++k) {
        try {
            threads.emplace_back([&work, k] { work(k); });
        } catch (const std::system_error&) {
            inlineFrom = k;
            break;
        }
    }
    if (count > 0) {
        work(0);
    }
    for (std::size_t k = inlineFrom; k < count; ++k) {
        work(k);
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
}

}  // namespace tzo
