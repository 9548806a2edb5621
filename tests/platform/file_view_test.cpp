#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "platform/file_view.h"
#include "support/temp_dir.h"

namespace tzo {
namespace {

using Bytes = std::vector<std::uint8_t>;

class FileViewTest : public ::testing::Test {
  protected:
    void SetUp() override {
        page_ = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
        content_.resize(4 * page_);
        for (std::size_t i = 0; i < content_.size(); ++i) {
            content_[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
        }
        path_ = dir_.file("viewed.bin");
        test::writeBytes(path_, content_);
        fd_ = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd_, 0);
    }
    void TearDown() override { ::close(fd_); }

    test::TempDir dir_;
    std::string path_;
    Bytes content_;
    std::size_t page_ = 0;
    int fd_ = -1;
};

TEST_F(FileViewTest, HandsOverTheBytesAskedFor) {
    FileView view(fd_, static_cast<std::int64_t>(content_.size()));
    ASSERT_FALSE(view.empty());
    Bytes seen;
    auto keep = [&](const std::uint8_t* bytes, std::size_t n) { seen.assign(bytes, bytes + n); };
    ASSERT_TRUE(view.read(static_cast<std::int64_t>(page_) - 3, page_ + 10, keep));
    EXPECT_TRUE(seen == Bytes(content_.begin() + static_cast<std::ptrdiff_t>(page_) - 3,
                              content_.begin() + static_cast<std::ptrdiff_t>(2 * page_) + 7));
    // Nothing outside the view.
    EXPECT_FALSE(view.read(static_cast<std::int64_t>(3 * page_), page_ + 1, keep));
    EXPECT_FALSE(view.read(-1, 1, keep));
}

// The resident size of the mapping that holds `address`, from the kernel's
// account of this process's mappings; -1 when there is none.
long residentKiB(const void* address) {
    std::ifstream maps("/proc/self/smaps");
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    bool inside = false;
    for (std::string line; std::getline(maps, line);) {
        unsigned long begin = 0;
        unsigned long end = 0;
        if (std::sscanf(line.c_str(), "%lx-%lx ", &begin, &end) == 2) {
            inside = at >= begin && at < end;
        }
        long kib = 0;
        if (inside && std::sscanf(line.c_str(), "Rss: %ld kB", &kib) == 1) {
            return kib;
        }
    }
    return -1;
}

// A file larger than the memory can be read through a view: the pages of a
// read leave the process once they are let go of, and can be read again.
TEST_F(FileViewTest, LetsGoOfPagesAndReadsThemAgain) {
    FileView view(fd_, static_cast<std::int64_t>(content_.size()));
    ASSERT_FALSE(view.empty());
    const std::uint8_t* seen = nullptr;
    long during = -1;
    std::uint8_t sum = 0;
    auto look = [&](const std::uint8_t* bytes, std::size_t n) {
        seen = bytes;
        sum = 0;
        for (std::size_t i = 0; i < n; ++i) {
            sum = static_cast<std::uint8_t>(sum + bytes[i]);
        }
        during = residentKiB(bytes);
    };
    ASSERT_TRUE(view.read(0, content_.size(), look));
    EXPECT_GE(during, static_cast<long>(content_.size() / 1024));
    const std::uint8_t first = sum;
    view.release(0, content_.size());
    EXPECT_EQ(residentKiB(seen), 0);
    ASSERT_TRUE(view.read(0, content_.size(), look));
    EXPECT_EQ(sum, first);
}

// Another process cuts the file short: pages already gone fail the read at
// once, and a page that goes while it is read fails it where it is touched,
// both without ending the process. What is left can still be read.
TEST_F(FileViewTest, PagesThatLeaveTheFileFailTheRead) {
    FileView view(fd_, static_cast<std::int64_t>(content_.size()));
    ASSERT_FALSE(view.empty());
    std::size_t touched = 0;
    auto cutThenTouch = [&](const std::uint8_t* bytes, std::size_t n) {
        ASSERT_EQ(::truncate(path_.c_str(), static_cast<off_t>(page_)), 0);
        volatile std::uint8_t sum = 0;
        for (std::size_t i = 0; i < n; i += page_ / 4) {
            sum = static_cast<std::uint8_t>(sum + bytes[i]);
            touched = i;
        }
    };
    EXPECT_FALSE(view.read(0, 3 * page_, cutThenTouch));
    EXPECT_EQ(touched, page_ - page_ / 4);

    auto ignore = [](const std::uint8_t*, std::size_t) {};
    EXPECT_FALSE(view.read(static_cast<std::int64_t>(2 * page_), page_, ignore));
    Bytes seen;
    auto keep = [&](const std::uint8_t* bytes, std::size_t n) { seen.assign(bytes, bytes + n); };
    ASSERT_TRUE(view.read(0, page_, keep));
    EXPECT_TRUE(seen ==
                Bytes(content_.begin(), content_.begin() + static_cast<std::ptrdiff_t>(page_)));
}

// A bus error anywhere else still ends the process, as it would without
// any view.
TEST_F(FileViewTest, OtherBusErrorsStillEndTheProcess) {
    FileView view(fd_, static_cast<std::int64_t>(content_.size()));
    ASSERT_FALSE(view.empty());
    EXPECT_DEATH(
        {
            void* other = ::mmap(nullptr, content_.size(), PROT_READ, MAP_SHARED, fd_, 0);
            if (other != MAP_FAILED && ::truncate(path_.c_str(), 0) == 0) {
                volatile std::uint8_t byte = static_cast<const std::uint8_t*>(other)[page_];
                (void)byte;
            }
        },
        "");
}

}  // namespace
}  // namespace tzo
