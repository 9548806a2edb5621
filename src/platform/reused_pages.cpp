#include "platform/reused_pages.h"

#include <sys/mman.h>

#include <utility>

#include "platform/page_size.h"
#include "platform/scratch_bytes.h"

namespace tzo {

namespace {

// Room for a copy that grows a little, as a text does while it is edited,
// without a fresh area each time.
std::size_t mappedSizeFor(std::size_t size) {
    const std::size_t page = pageSize();
    const std::size_t wanted = size + size / 8;
    if (wanted < size || wanted > SIZE_MAX - page) {
        return 0;
    }
    return (wanted + page - 1) / page * page;
}

void* mapArea(std::size_t mapped) {
    if (mapped == 0) {
        return nullptr;
    }
    void* data =
        ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (data == MAP_FAILED) {
        return nullptr;
    }
#ifdef MADV_DONTDUMP
    // It holds decrypted text while leased.
    ::madvise(data, mapped, MADV_DONTDUMP);
#endif
    return data;
}

void unmapArea(void* data, std::size_t mapped) {
    if (data != nullptr) {
        ::munmap(data, mapped);
    }
}

}  // namespace

ReusedPages::Lease::Lease(std::shared_ptr<ReusedPages> owner, void* data, std::size_t size,
                          std::size_t mapped, bool fresh)
    : owner_(std::move(owner)), data_(data), size_(size), mapped_(mapped), fresh_(fresh) {}

ReusedPages::Lease::Lease(Lease&& other) noexcept
    : owner_(std::move(other.owner_)),
      data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      mapped_(std::exchange(other.mapped_, 0)),
      fresh_(std::exchange(other.fresh_, false)) {}

ReusedPages::Lease& ReusedPages::Lease::operator=(Lease&& other) noexcept {
    if (this != &other) {
        release();
        owner_ = std::move(other.owner_);
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        mapped_ = std::exchange(other.mapped_, 0);
        fresh_ = std::exchange(other.fresh_, false);
    }
    return *this;
}

ReusedPages::Lease::~Lease() {
    release();
}

void ReusedPages::Lease::release() noexcept {
    if (data_ != nullptr) {
        owner_->giveBack(data_, size_, mapped_);
    }
    owner_.reset();
    data_ = nullptr;
    size_ = 0;
    mapped_ = 0;
    fresh_ = false;
}

std::shared_ptr<ReusedPages> ReusedPages::create() {
    return std::shared_ptr<ReusedPages>(new ReusedPages());
}

ReusedPages::~ReusedPages() {
    // Every lease holds its owner, so none is out now.
    unmapArea(kept_.data, kept_.mapped);
}

ReusedPages::Lease ReusedPages::take(std::size_t size) {
    if (size == 0) {
        return {};
    }
    Area unfit;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (kept_.data != nullptr && !keptOut_) {
            // An area more than twice the size would keep memory that no
            // copy uses, after the text shrank.
            if (kept_.mapped >= size && kept_.mapped / 2 <= size) {
                keptOut_ = true;
                return Lease(shared_from_this(), kept_.data, size, kept_.mapped, false);
            }
            unfit = std::exchange(kept_, Area{});
        }
    }
    unmapArea(unfit.data, unfit.mapped);
    const std::size_t mapped = mappedSizeFor(size);
    void* data = mapArea(mapped);
    if (data == nullptr) {
        return {};
    }
    return Lease(shared_from_this(), data, size, mapped, true);
}

void ReusedPages::drop() {
    Area free;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (kept_.data == nullptr) {
            return;
        }
        if (keptOut_) {
            dropOnReturn_ = true;
            return;
        }
        free = std::exchange(kept_, Area{});
    }
    unmapArea(free.data, free.mapped);
}

void ReusedPages::giveBack(void* data, std::size_t size, std::size_t mapped) noexcept {
    secureZeroLarge(data, size);
#ifdef MADV_FREE
    // Wiped, the pages are the kernel's to take back should memory run
    // short, with no swap needed: then the next copy faults as into fresh
    // memory. Until then it writes into them as they are, which for 100 MB
    // in the window cost no time that showed. Done before the area can be
    // taken again: advised after, the kernel could drop a new copy's bytes.
    ::madvise(data, mapped, MADV_FREE);
#endif
    Area free{data, mapped};
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (data == kept_.data) {
            keptOut_ = false;
            if (!std::exchange(dropOnReturn_, false)) {
                return;
            }
            kept_ = Area{};
        } else if (kept_.data == nullptr) {
            kept_ = free;
            return;
        }
    }
    unmapArea(free.data, free.mapped);
}

}  // namespace tzo
