#pragma once

#include <cstddef>

namespace tzo {

// Overwrites key material so that the compiler cannot drop the store as dead.
void secureZero(void* data, std::size_t size) noexcept;

// Overwrites the stack below the caller's frame, where the frames of the
// functions it called lie dead but intact: key schedules, key copies and
// register spills of a finished operation. Called where an operation that
// handled keys returns to code that may live on for long, and before a
// thread that handled keys ends (its stack is kept for the next thread).
void scrubStack() noexcept;

}  // namespace tzo
