#include "platform/file_view.h"

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csetjmp>
#include <csignal>
#include <cstdint>
#include <mutex>

#include "platform/page_size.h"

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

// The span of whole units (pages, or windows of them) that holds `count`
// bytes at `bytes`, as far as it lies within [first, last).
struct Span {
    void* start;
    std::size_t size;
};

Span spanOf(const std::uint8_t* bytes, std::size_t count, std::uintptr_t unit,
            std::uintptr_t first = 0, std::uintptr_t last = UINTPTR_MAX) {
    const auto at = reinterpret_cast<std::uintptr_t>(bytes);
    const std::uintptr_t start = std::max(first, at / unit * unit);
    const std::uintptr_t stop = std::min(last, (at + count + unit - 1) / unit * unit);
    return {reinterpret_cast<void*>(start), stop - start};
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
    const Span pages = spanOf(bytes, count, pageSize());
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
    // set otherwise). A read that faults on its first page so maps the last
    // pages of the bytes before, which may have been let go of already:
    // those go again with these, as do any of the bytes after.
    constexpr std::uintptr_t kAround = std::uintptr_t{64} << 10;
    const auto n = static_cast<std::size_t>(
        std::min<std::int64_t>(static_cast<std::int64_t>(count), length_ - offset));
    const Span mapped = spanOf(bytes_, static_cast<std::size_t>(length_), pageSize());
    const auto first = reinterpret_cast<std::uintptr_t>(mapped.start);
    const Span around = spanOf(bytes_ + offset, n, kAround, first, first + mapped.size);
    ::madvise(around.start, around.size, MADV_DONTNEED);
}

}  // namespace tzo
