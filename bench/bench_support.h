#pragma once

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "document/user_prompt.h"

namespace tzo::bench {

using Clock = std::chrono::steady_clock;

inline double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

inline double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The largest resident set of this process so far.
inline long peakKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// The file key of the benchmark texts (TZO_BENCH_KEY to use another).
inline std::string benchKey() {
    const char* key = std::getenv("TZO_BENCH_KEY");
    return key != nullptr ? key : "bench-key-0123456789";
}

// Answers every question with Cancel (so the encoding question after a load
// keeps UTF-8) and prints every other message, which is worth seeing.
class QuietPrompt final : public UserPrompt {
  public:
    MessageAnswer showMessage(const std::string& text, MessageStyle style,
                              const std::string&) override {
        if (style != MessageStyle::question) {
            std::fprintf(stderr, "message: %s\n", text.c_str());
        }
        return MessageAnswer::cancel;
    }
};

}  // namespace tzo::bench
