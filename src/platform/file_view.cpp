#include "platform/file_view.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csetjmp>
#include <csignal>
#include <mutex>

namespace tzo {

namespace {

// The read in progress on this thread, if any: where a SIGBUS inside
// [begin, end) returns to.
struct GuardedRead {
    sigjmp_buf resume;
    const std::uint8_t* begin;
    const std::uint8_t* end;
};

thread_local GuardedRead* activeRead = nullptr;

struct sigaction earlierAction {};

void onBusError(int signal, siginfo_t* info, void* context) {
    const GuardedRead* read = activeRead;
    const auto* at = static_cast<const std::uint8_t*>(info->si_addr);
    if (read != nullptr && at >= read->begin && at < read->end) {
        siglongjmp(const_cast<GuardedRead*>(read)->resume, 1);
    }
    // Not a page of a guarded read: whoever handled the signal before us
    // does, or it ends the process as it would have without us.
    if ((earlierAction.sa_flags & SA_SIGINFO) != 0 && earlierAction.sa_sigaction != nullptr) {
        earlierAction.sa_sigaction(signal, info, context);
        return;
    }
    if (earlierAction.sa_handler != SIG_DFL && earlierAction.sa_handler != SIG_IGN) {
        earlierAction.sa_handler(signal);
        return;
    }
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

void installBusErrorHandler() {
    static std::once_flag installed;
    std::call_once(installed, [] {
        struct sigaction action {};
        action.sa_sigaction = onBusError;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGBUS, &action, &earlierAction);
    });
}

// Kept out of line, so that nothing of the caller lives in registers that
// the jump back would restore to older values.
__attribute__((noinline)) bool readGuarded(GuardedRead& read, const std::uint8_t* bytes,
                                           std::size_t count, FileView::Reader reader,
                                           void* context) {
    if (sigsetjmp(read.resume, 1) != 0) {
        activeRead = nullptr;
        return false;
    }
    activeRead = &read;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    reader(bytes, count, context);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    activeRead = nullptr;
    return true;
}

// The whole pages that hold `count` bytes at `bytes`.
struct Pages {
    void* start;
    std::size_t size;
};

Pages pagesOf(const std::uint8_t* bytes, std::size_t count) {
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto at = reinterpret_cast<std::uintptr_t>(bytes);
    const std::uintptr_t start = at / page * page;
    return {reinterpret_cast<void*>(start), at + count - start};
}

}  // namespace

FileView::FileView(int fd, std::int64_t length) {
    if (length <= 0) {
        return;
    }
    void* view = ::mmap(nullptr, static_cast<std::size_t>(length), PROT_READ, MAP_SHARED, fd, 0);
    if (view == MAP_FAILED) {
        return;
    }
    installBusErrorHandler();
    bytes_ = static_cast<const std::uint8_t*>(view);
    length_ = length;
}

FileView::~FileView() {
    if (bytes_ != nullptr) {
        ::munmap(const_cast<std::uint8_t*>(bytes_), static_cast<std::size_t>(length_));
    }
}

bool FileView::read(std::int64_t offset, std::size_t count, Reader reader, void* context) const {
    if (bytes_ == nullptr || offset < 0 || offset > length_ ||
        static_cast<std::int64_t>(count) > length_ - offset) {
        return false;
    }
    if (count == 0) {
        return true;
    }
    const std::uint8_t* bytes = bytes_ + offset;
#ifdef MADV_POPULATE_READ
    // Mapping the pages in one call costs less than a fault for each few of
    // them; it also tells at once when the file no longer reaches that far.
    const Pages pages = pagesOf(bytes, count);
    if (::madvise(pages.start, pages.size, MADV_POPULATE_READ) != 0 && errno == EFAULT) {
        return false;
    }
#endif
    GuardedRead guarded{{}, bytes_, bytes_ + length_};
    return readGuarded(guarded, bytes, count, reader, context);
}

void FileView::release(std::int64_t offset, std::size_t count) const {
    if (bytes_ == nullptr || offset < 0 || offset >= length_ || count == 0) {
        return;
    }
    // A fault maps the file's pages around the one asked for as well, within
    // an aligned window of the address space (64 KiB unless the system is
    // set otherwise). A read that faults on its last page so maps the next
    // bytes' first pages, which may have been let go of already: they go
    // again with these.
    constexpr std::uintptr_t kAround = std::uintptr_t{64} << 10;
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto first = reinterpret_cast<std::uintptr_t>(bytes_);
    const std::uintptr_t last =
        (first + static_cast<std::uintptr_t>(length_) + page - 1) / page * page;
    const std::uintptr_t at = first + static_cast<std::uintptr_t>(offset);
    const std::uintptr_t end = at + std::min<std::uintptr_t>(count, last - at);
    const std::uintptr_t start = std::max(first, at / kAround * kAround);
    const std::uintptr_t stop = std::min(last, (end + kAround - 1) / kAround * kAround);
    ::madvise(reinterpret_cast<void*>(start), stop - start, MADV_DONTNEED);
}

}  // namespace tzo
