#include <gtest/gtest.h>
#include <sched.h>

#include <thread>

#include "platform/side_by_side.h"
#include "platform/usable_cores.h"

namespace tzo {
namespace {

// A thread narrowed to one core, as `taskset -c 0` or a container's CPU set
// narrows a process, splits a large text in one part.
TEST(UsableCores, FollowTheThreadsAffinity) {
    cpu_set_t mask;
    ASSERT_EQ(sched_getaffinity(0, sizeof(mask), &mask), 0);
    const unsigned all = usableCores();
    int first = 0;
    while (!CPU_ISSET(first, &mask)) {
        ++first;
    }
    unsigned narrowed = 0;
    std::size_t parts = 0;
    std::thread([&] {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(first, &one);
        ASSERT_EQ(sched_setaffinity(0, sizeof(one), &one), 0);
        narrowed = usableCores();
        parts = sideBySideCores();
    }).join();
    EXPECT_EQ(narrowed, 1u);
    EXPECT_EQ(parts, 1u);
    // The narrowing was the other thread's alone.
    EXPECT_EQ(usableCores(), all);
}

}  // namespace
}  // namespace tzo
