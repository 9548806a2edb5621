#include "platform/locked_memory.h"

#include <errno.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <bitset>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/page_size.h"
#include "platform/secure_zero.h"

namespace tzo {

namespace {

// Keys are 32 bytes; small requests share pages in slots of this size, so
// that the few pages the lock limit allows go a long way.
constexpr std::size_t kSlotSize = 64;

std::atomic<bool> refusalNoted{false};

std::size_t roundToPages(std::size_t size) {
    const std::size_t page = pageSize();
    return (size + page - 1) / page * page;
}

void noteRefusedLock(int error) {
    if (refusalNoted.exchange(true)) {
        return;
    }
    // Said once: the program goes on, its keys are only as safe as the swap.
    std::fprintf(stderr,
                 "%s: 鍵を置くメモリをロックできません（%s）。"
                 "鍵がスワップ領域に書き出されることがあります。"
                 "ulimit -l（RLIMIT_MEMLOCK）を増やすと防げます。\n",
                 program_invocation_short_name, std::strerror(error));
}

// Straight to the kernel: AddressSanitizer replaces mlock() and munlock()
// with calls that do nothing, and the sanitized builds must lock as well.
int lockPages(void* pages, std::size_t bytes) {
    return static_cast<int>(::syscall(SYS_mlock, pages, bytes));
}

void unlockPages(void* pages, std::size_t bytes) {
    ::syscall(SYS_munlock, pages, bytes);
}

void* mapProtectedPages(std::size_t bytes) {
    void* pages =
        ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pages == MAP_FAILED) {
        throw std::bad_alloc();
    }
    ::madvise(pages, bytes, MADV_DONTDUMP);
    if (lockPages(pages, bytes) != 0) {
        noteRefusedLock(errno);
    }
    return pages;
}

void unmapProtectedPages(void* pages, std::size_t bytes) noexcept {
    secureZero(pages, bytes);
    unlockPages(pages, bytes);
    ::munmap(pages, bytes);
}

// Pages cut into slots; a page stays mapped once made, as key buffers come
// and go all the time.
class SlotPool final {
  public:
    void* take() {
        std::lock_guard<std::mutex> guard(mutex_);
        for (Page& page : pages_) {
            if (void* slot = page.take()) {
                return slot;
            }
        }
        pages_.emplace_back(static_cast<std::uint8_t*>(mapProtectedPages(pageSize())));
        return pages_.back().take();
    }

    void give(void* slot) noexcept {
        secureZero(slot, kSlotSize);
        std::lock_guard<std::mutex> guard(mutex_);
        for (Page& page : pages_) {
            if (page.give(static_cast<std::uint8_t*>(slot))) {
                return;
            }
        }
    }

  private:
    static constexpr std::size_t kMaxSlots = 1024;

    struct Page {
        explicit Page(std::uint8_t* pageStart) : start(pageStart) {}
        void* take() {
            const std::size_t slots = pageSize() / kSlotSize;
            for (std::size_t i = 0; i < slots; ++i) {
                if (!used.test(i)) {
                    used.set(i);
                    return start + i * kSlotSize;
                }
            }
            return nullptr;
        }
        bool give(std::uint8_t* slot) {
            if (slot < start || slot >= start + pageSize()) {
                return false;
            }
            used.reset(static_cast<std::size_t>(slot - start) / kSlotSize);
            return true;
        }
        std::uint8_t* start;
        std::bitset<kMaxSlots> used;
    };

    std::mutex mutex_;
    std::vector<Page> pages_;
};

SlotPool& slotPool() {
    // Never destroyed: key buffers of static objects may be freed after it.
    static SlotPool* pool = new SlotPool();
    return *pool;
}

}  // namespace

void* allocateLockedMemory(std::size_t size) {
    if (size <= kSlotSize) {
        return slotPool().take();
    }
    return mapProtectedPages(roundToPages(size));
}

void freeLockedMemory(void* data, std::size_t size) noexcept {
    if (data == nullptr) {
        return;
    }
    if (size <= kSlotSize) {
        slotPool().give(data);
        return;
    }
    unmapProtectedPages(data, roundToPages(size));
}

}  // namespace tzo
