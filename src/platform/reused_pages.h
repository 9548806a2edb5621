#pragma once

#include <cstddef>
#include <memory>
#include <mutex>

namespace tzo {

// Memory for a large copy that is made again and again, such as the copy of
// an edited text that each save and each recovery copy take. Fresh memory
// costs a page fault for every 4 KiB first written, the kernel clearing the
// page as it maps it: on two cores, a text of 100 MB took 31 ms to copy into
// fresh memory and 11 into memory already mapped. So the area of the last
// copy stays mapped, wiped, for the next one; the kernel may take its pages
// back meanwhile should memory run short.
//
// Thread-safe: a lease may come back on any thread.
class ReusedPages final : public std::enable_shared_from_this<ReusedPages> {
  public:
    // One copy's bytes, handed back (wiped) when the lease ends.
    class Lease final {
      public:
        Lease() = default;
        Lease(Lease&& other) noexcept;
        Lease& operator=(Lease&& other) noexcept;
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        ~Lease();

        explicit operator bool() const { return data_ != nullptr; }
        void* data() const { return data_; }
        // The bytes asked for, all of which the holder writes.
        std::size_t size() const { return size_; }
        // True where the pages were mapped for this lease and are not yet
        // in memory: the holder may map them ahead as it writes.
        bool fresh() const { return fresh_; }
        // Wipes the bytes and hands them back now.
        void release() noexcept;

      private:
        friend class ReusedPages;
        Lease(std::shared_ptr<ReusedPages> owner, void* data, std::size_t size, std::size_t mapped,
              bool fresh);

        std::shared_ptr<ReusedPages> owner_;
        void* data_ = nullptr;
        std::size_t size_ = 0;
        std::size_t mapped_ = 0;
        bool fresh_ = false;
    };

    static std::shared_ptr<ReusedPages> create();
    ~ReusedPages();
    ReusedPages(const ReusedPages&) = delete;
    ReusedPages& operator=(const ReusedPages&) = delete;

    // `size` bytes, their contents unset: the kept area where it is free
    // and of about that size, fresh memory otherwise. Empty where no memory
    // could be mapped.
    Lease take(std::size_t size);
    // The kept area goes back to the system (once its lease, if any, ends):
    // the copies have become small.
    void drop();

  private:
    struct Area {
        void* data = nullptr;
        std::size_t mapped = 0;
    };

    ReusedPages() = default;
    void giveBack(void* data, std::size_t size, std::size_t mapped) noexcept;

    std::mutex mutex_;
    Area kept_;
    bool keptOut_ = false;
    bool dropOnReturn_ = false;
};

}  // namespace tzo
