#include "platform/mapped_file.h"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <mutex>

#ifndef MADV_POPULATE_READ
#define MADV_POPULATE_READ 22  // Linux 5.14; older C libraries lack the name
#endif

namespace tzo {

namespace {

// The mappings whose lost pages the SIGBUS handler may replace. A signal
// handler can only read plain atomics, so this is a fixed table; a mapping
// that finds no free slot is not made, and the caller reads the file instead.
struct GuardSlot {
    std::atomic<std::uintptr_t> begin{0};
    std::atomic<std::uintptr_t> end{0};
    std::atomic<bool> lost{false};
    std::atomic<bool> taken{false};
};
constexpr int kGuardSlots = 32;
GuardSlot guardSlots[kGuardSlots];

struct sigaction previousBusAction {};
std::uintptr_t pageMask = 0;

void passOn(int signal, siginfo_t* info, void* context) {
    if ((previousBusAction.sa_flags & SA_SIGINFO) != 0 &&
        previousBusAction.sa_sigaction != nullptr) {
        previousBusAction.sa_sigaction(signal, info, context);
        return;
    }
    if (previousBusAction.sa_handler != SIG_DFL && previousBusAction.sa_handler != SIG_IGN) {
        previousBusAction.sa_handler(signal);
        return;
    }
    // Ends the process as it would have ended without this handler: a fault
    // that runs again on return, or a signal sent by another process.
    ::signal(SIGBUS, SIG_DFL);
    ::raise(SIGBUS);
}

// A read past the end of a file that shrank after it was mapped: the rest of
// the mapping becomes zero pages, so the read goes on, and the mapping is
// marked so that its owner discards what it read.
void onBusError(int signal, siginfo_t* info, void* context) {
    const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
    for (GuardSlot& slot : guardSlots) {
        const std::uintptr_t begin = slot.begin.load(std::memory_order_acquire);
        const std::uintptr_t end = slot.end.load(std::memory_order_acquire);
        if (begin == 0 || address < begin || address >= end) {
            continue;
        }
        // Marked first: a reader on another thread that finds a zero page
        // must also find the mark when it checks after its read.
        slot.lost.store(true, std::memory_order_seq_cst);
        const std::uintptr_t page = address & pageMask;
        void* zeros = ::mmap(reinterpret_cast<void*>(page), end - page, PROT_READ,
                             MAP_FIXED | MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (zeros != MAP_FAILED) {
            return;
        }
        break;
    }
    passOn(signal, info, context);
}

// Installs the handler once for the process; false when it is not in place
// (a sanitizer runtime, say, may keep SIGBUS for itself).
bool guardInstalled() {
    static std::once_flag once;
    static bool installed = false;
    std::call_once(once, [] {
        pageMask = ~(static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE)) - 1);
        struct sigaction action {};
        action.sa_sigaction = onBusError;
        action.sa_flags = SA_SIGINFO | SA_RESTART;
        sigemptyset(&action.sa_mask);
        if (::sigaction(SIGBUS, &action, &previousBusAction) != 0) {
            return;
        }
        struct sigaction now {};
        installed = ::sigaction(SIGBUS, nullptr, &now) == 0 && (now.sa_flags & SA_SIGINFO) != 0 &&
                    now.sa_sigaction == onBusError;
    });
    return installed;
}

int takeGuardSlot(const std::uint8_t* data, std::size_t length) {
    for (int i = 0; i < kGuardSlots; ++i) {
        bool expected = false;
        if (guardSlots[i].taken.compare_exchange_strong(expected, true)) {
            guardSlots[i].lost.store(false);
            guardSlots[i].end.store(reinterpret_cast<std::uintptr_t>(data) + length,
                                    std::memory_order_release);
            guardSlots[i].begin.store(reinterpret_cast<std::uintptr_t>(data),
                                      std::memory_order_release);
            return i;
        }
    }
    return -1;
}

void releaseGuardSlot(int index) {
    guardSlots[index].begin.store(0, std::memory_order_release);
    guardSlots[index].end.store(0, std::memory_order_release);
    guardSlots[index].taken.store(false, std::memory_order_release);
}

}  // namespace

MappedFile::~MappedFile() {
    unmap();
}

std::error_code MappedFile::map(int fd, std::int64_t size) {
    unmap();
    if (size <= 0 || !guardInstalled()) {
        return std::make_error_code(std::errc::operation_not_supported);
    }
    const std::size_t length =
        (static_cast<std::size_t>(size) + ~pageMask) & pageMask;  // whole pages
    void* address = ::mmap(nullptr, length, PROT_READ, MAP_SHARED, fd, 0);
    if (address == MAP_FAILED) {
        return {errno, std::system_category()};
    }
    auto* data = static_cast<std::uint8_t*>(address);
    const int guard = takeGuardSlot(data, length);
    if (guard < 0) {
        ::munmap(address, length);
        return std::make_error_code(std::errc::too_many_files_open);
    }
    // Read once from front to back: read ahead far, drop pages behind.
    ::madvise(address, length, MADV_SEQUENTIAL);
    data_ = data;
    size_ = size;
    length_ = length;
    guard_ = guard;
    return {};
}

void MappedFile::unmap() {
    if (data_ == nullptr) {
        return;
    }
    releaseGuardSlot(guard_);
    ::munmap(data_, length_);
    data_ = nullptr;
    size_ = 0;
    length_ = 0;
    guard_ = -1;
}

void MappedFile::prefetch(std::int64_t offset, std::size_t count) const {
    const auto begin = static_cast<std::uintptr_t>(offset) & pageMask;
    const std::size_t end = std::min(static_cast<std::size_t>(offset) + count, length_);
    if (data_ != nullptr && begin < end) {
        // A kernel without MADV_POPULATE_READ refuses it; the reads then
        // fault the pages in one by one.
        ::madvise(data_ + begin, end - begin, MADV_POPULATE_READ);
    }
}

bool MappedFile::pagesLost() const {
    return guard_ >= 0 && guardSlots[guard_].lost.load(std::memory_order_acquire);
}

}  // namespace tzo
