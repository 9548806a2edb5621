#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/reused_pages.h"

namespace tzo {
namespace {

// Large enough that the wipe and the mapping ahead share the cores, as for
// a text's copy.
constexpr std::size_t kCopyBytes = std::size_t{8} << 20;

bool allBytesAre(const ReusedPages::Lease& lease, std::uint8_t value) {
    const auto* bytes = static_cast<const std::uint8_t*>(lease.data());
    return std::all_of(bytes, bytes + lease.size(), [value](std::uint8_t b) { return b == value; });
}

// True while every page of [data, data + size) is mapped into the process.
bool mapped(const void* data, std::size_t size) {
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> resident((size + page - 1) / page);
    // Unmapped pages anywhere in the range fail the call with ENOMEM.
    return ::mincore(const_cast<void*>(data), size, resident.data()) == 0 || errno != ENOMEM;
}

TEST(ReusedPages, TheNextCopyGetsTheSamePagesWiped) {
    std::shared_ptr<ReusedPages> pages = ReusedPages::create();
    ReusedPages::Lease first = pages->take(kCopyBytes);
    ASSERT_TRUE(first);
    EXPECT_TRUE(first.fresh());
    void* const area = first.data();
    std::memset(area, 0xA5, first.size());
    first.release();

    // A little more, as a text grown by typing needs.
    ReusedPages::Lease second = pages->take(kCopyBytes + 4096);
    ASSERT_TRUE(second);
    EXPECT_EQ(second.data(), area);
    EXPECT_FALSE(second.fresh());
    EXPECT_TRUE(allBytesAre(second, 0)) << "the last copy's bytes were left in the pages";
}

TEST(ReusedPages, CopiesHeldAtOnceNeverShareBytes) {
    std::shared_ptr<ReusedPages> pages = ReusedPages::create();
    ReusedPages::Lease kept = pages->take(kCopyBytes);
    ASSERT_TRUE(kept);
    kept.release();
    ReusedPages::Lease a = pages->take(kCopyBytes);
    ReusedPages::Lease b = pages->take(kCopyBytes);
    ASSERT_TRUE(a);
    ASSERT_TRUE(b);
    const auto* aBytes = static_cast<const std::uint8_t*>(a.data());
    const auto* bBytes = static_cast<const std::uint8_t*>(b.data());
    EXPECT_TRUE(aBytes + a.size() <= bBytes || bBytes + b.size() <= aBytes);
    std::memset(a.data(), 1, a.size());
    std::memset(b.data(), 2, b.size());
    EXPECT_TRUE(allBytesAre(a, 1));
    EXPECT_TRUE(allBytesAre(b, 2));
    // The one that comes back while another is kept goes back to the system.
    const void* bArea = b.data();
    b.release();
    EXPECT_FALSE(mapped(bArea, kCopyBytes));
}

TEST(ReusedPages, PagesGoBackWhenCopiesBecomeSmall) {
    std::shared_ptr<ReusedPages> pages = ReusedPages::create();
    ReusedPages::Lease large = pages->take(kCopyBytes);
    ASSERT_TRUE(large);
    const void* area = large.data();
    large.release();
    ASSERT_TRUE(mapped(area, kCopyBytes));
    // Less than half of the kept area.
    ReusedPages::Lease small = pages->take(kCopyBytes / 4);
    ASSERT_TRUE(small);
    EXPECT_FALSE(mapped(area, kCopyBytes)) << "an area too large for the copies was kept";

    // Dropped while a copy holds it: it goes once that copy ends.
    small.release();
    ReusedPages::Lease held = pages->take(kCopyBytes / 4);
    const void* heldArea = held.data();
    pages->drop();
    ASSERT_TRUE(mapped(heldArea, kCopyBytes / 4));
    held.release();
    EXPECT_FALSE(mapped(heldArea, kCopyBytes / 4));
}

TEST(ReusedPages, ALeaseMayOutliveItsOwnersHold) {
    std::shared_ptr<ReusedPages> pages = ReusedPages::create();
    ReusedPages::Lease lease = pages->take(kCopyBytes);
    ASSERT_TRUE(lease);
    std::memset(lease.data(), 3, lease.size());
    const void* area = lease.data();
    // The view that took the copy goes before the worker that reads it.
    pages.reset();
    EXPECT_TRUE(allBytesAre(lease, 3));
    lease.release();
    EXPECT_FALSE(mapped(area, kCopyBytes));
}

}  // namespace
}  // namespace tzo
