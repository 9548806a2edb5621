#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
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
