#pragma once

#include <cstddef>
#include <new>
#include <type_traits>
#include <utility>

namespace tzo {

// Memory for key material. Its pages are locked in RAM, so that a key never
// reaches the swap area, and marked to be left out of core dumps, so that a
// crash report never carries one. Where the system refuses the lock (the
// RLIMIT_MEMLOCK of an ordinary user is small), the memory is still handed
// out and kept out of core dumps; the refusal is noted once on standard
// error. Freed memory is wiped before it is reused. Thread-safe.
void* allocateLockedMemory(std::size_t size);
void freeLockedMemory(void* data, std::size_t size) noexcept;

// One T kept in locked memory, with value semantics: a copy gets memory of
// its own, and the bytes are wiped when the value goes away.
template <class T>
class LockedBox final {
    static_assert(std::is_nothrow_destructible_v<T>);

  public:
    LockedBox() : value_(new (allocateLockedMemory(sizeof(T))) T()) {}
    explicit LockedBox(const T& value) : value_(new (allocateLockedMemory(sizeof(T))) T(value)) {}
    LockedBox(const LockedBox& other) : LockedBox(*other.value_) {}
    LockedBox& operator=(const LockedBox& other) {
        *value_ = *other.value_;
        return *this;
    }
    ~LockedBox() {
        value_->~T();
        freeLockedMemory(value_, sizeof(T));
    }

    T& operator*() { return *value_; }
    const T& operator*() const { return *value_; }
    T* operator->() { return value_; }
    const T* operator->() const { return value_; }
    T* get() { return value_; }
    const T* get() const { return value_; }

  private:
    T* value_;
};

}  // namespace tzo
