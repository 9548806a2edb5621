#include "platform/mapped_file.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/file_io.h"
#include "support/temp_dir.h"

namespace tzo {
namespace {

using test::TempDir;
using Bytes = std::vector<std::uint8_t>;

constexpr std::int64_t kSize = 5 * 4096 + 123;  // a part page at the end

// Sums every byte, so that each page of the mapping is read.
std::uint64_t sumOf(const MappedFile& mapping) {
    std::uint64_t sum = 0;
    for (std::int64_t i = 0; i < mapping.size(); ++i) {
        sum += mapping.data()[i];
    }
    return sum;
}

class MappedFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        content_ = test::randomBytes(kSize, 11);
        test::writeBytes(dir_.file("source.bin"), content_);
        ASSERT_FALSE(input_.open(dir_.file("source.bin")));
    }

    // Maps the source; the guarded mapping must be available, or the tests
    // below would not reach it.
    void map(MappedFile& mapping) {
        ASSERT_FALSE(mapping.map(input_.descriptor(), kSize));
        ASSERT_TRUE(mapping.mapped());
    }

    TempDir dir_;
    Bytes content_;
    InputFile input_;
};

TEST_F(MappedFileTest, GivesTheFileBytes) {
    MappedFile mapping;
    map(mapping);
    mapping.prefetch(0, static_cast<std::size_t>(kSize));
    EXPECT_EQ(Bytes(mapping.data(), mapping.data() + kSize), content_);
    EXPECT_FALSE(mapping.pagesLost());
}

TEST_F(MappedFileTest, FileCutShortReadsAsZerosAndIsMarkedInsteadOfEndingTheProcess) {
    MappedFile mapping;
    map(mapping);
    MappedFile other;
    ASSERT_FALSE(other.map(input_.descriptor(), 4096));
    ASSERT_EQ(::truncate(dir_.file("source.bin").c_str(), 4096), 0);

    std::uint64_t expected = 0;
    for (int i = 0; i < 4096; ++i) {
        expected += content_[static_cast<std::size_t>(i)];
    }
    EXPECT_EQ(sumOf(mapping), expected);
    EXPECT_TRUE(mapping.pagesLost());
    // Only the mapping that lost pages is marked.
    EXPECT_FALSE(other.pagesLost());
}

TEST_F(MappedFileTest, BusErrorsOutsideGuardedMappingsStillEndTheProcess) {
    MappedFile guarded;
    map(guarded);  // puts the handler in place
    EXPECT_DEATH(
        {
            void* plain = ::mmap(nullptr, 8192, PROT_READ, MAP_SHARED, input_.descriptor(), 0);
            (void)::truncate(dir_.file("source.bin").c_str(), 0);
            volatile std::uint8_t byte = static_cast<const std::uint8_t*>(plain)[4096];
            (void)byte;
        },
        "");
    EXPECT_DEATH(::raise(SIGBUS), "");
}

}  // namespace
}  // namespace tzo
