/*
 * Checks that memory from LockedBox and from the allocate and free calls beneath is locked, kept
 * out of dumps and wiped before reuse. The evidence is the kernel's flags for the mapping around
 * an address. The last test changes the lock limit and stderr, which belong to the whole process,
 * and puts both back before it looks at the captured text.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/locked_memory.h"
#include "support/memory_flags.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"

namespace tzo {
namespace {

using test::hasFlag;
using test::mappingFlagsOf;

struct KeySized {
    std::array<std::uint8_t, 32> bytes{};
};
// Larger than four pages of 4096 bytes (16384), whereas a key fills a small part of one.
struct RecordSized {
    std::array<std::uint8_t, 16752> bytes{};
};

TEST(LockedMemory, SmallAndLargeValuesAreLockedAndLeftOutOfDumps) {
    LockedBox<KeySized> key;
    LockedBox<RecordSized> record;
    for (const void* address :
         {static_cast<const void*>(key.get()), static_cast<const void*>(record.get())}) {
        const auto flags = mappingFlagsOf(address);
        EXPECT_TRUE(hasFlag(flags, "lo")) << "not locked";
        EXPECT_TRUE(hasFlag(flags, "dd")) << "would be dumped";
    }
}

TEST(LockedMemory, CopiesHaveMemoryOfTheirOwn) {
    LockedBox<KeySized> key;
    key->bytes[0] = 7;
    LockedBox<KeySized> copy(key);
    // If the two shared memory, the key would now read 9.
    copy->bytes[0] = 9;
    EXPECT_NE(copy.get(), key.get());
    EXPECT_EQ(key->bytes[0], 7);
}

TEST(LockedMemory, FreedSlotsComeBackWiped) {
    std::uint8_t* slot = static_cast<std::uint8_t*>(allocateLockedMemory(32));
    slot[5] = 0x5A;
    freeLockedMemory(slot, 32);
    std::uint8_t* again = static_cast<std::uint8_t*>(allocateLockedMemory(32));
    // With a different slot, the zero below would prove nothing about wiping.
    EXPECT_EQ(again, slot) << "the pool hands the freed slot out first";
    EXPECT_EQ(again[5], 0);
    freeLockedMemory(again, 32);
}

// An ordinary user whose lock limit is used up: the memory is still handed
// out, kept out of dumps, and the refusal is said once, not per buffer.
TEST(LockedMemory, RefusedLockGoesOnAndIsNotedOnce) {
    test::TempDir dir;
    const std::string errors = dir.path() + "/stderr";
    test::runUnprivileged(
        [&] {
            struct rlimit old {};
            ::getrlimit(RLIMIT_MEMLOCK, &old);
            struct rlimit none = old;
            // Just the soft limit drops; the hard limit stays, so an ordinary user can raise it
            // again afterwards.
            none.rlim_cur = 0;
            ASSERT_EQ(::setrlimit(RLIMIT_MEMLOCK, &none), 0);
            const int savedStderr = ::dup(2);
            const int file = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(file, 2);
            {
                LockedBox<RecordSized> first;
                // A second refusal, which must not repeat the note.
                LockedBox<RecordSized> second;
                const auto flags = mappingFlagsOf(second.get());
                EXPECT_FALSE(hasFlag(flags, "lo"));
                EXPECT_TRUE(hasFlag(flags, "dd"));
                first->bytes[1] = 1;
                EXPECT_EQ(first->bytes[1], 1);
            }
            ::dup2(savedStderr, 2);
            ::close(savedStderr);
            ::close(file);
            ::setrlimit(RLIMIT_MEMLOCK, &old);
            std::ifstream in(errors);
            const std::string said((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
            EXPECT_NE(said.find("RLIMIT_MEMLOCK"), std::string::npos) << said;
            // Equal first and last positions mean one occurrence. Text without the word would pass
            // as well, hence the check before.
            EXPECT_EQ(said.find("RLIMIT_MEMLOCK"), said.rfind("RLIMIT_MEMLOCK")) << said;
        },
        {dir.path()});
}

}  // namespace
}  // namespace tzo
