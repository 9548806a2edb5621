#pragma once

#include <chrono>
#include <optional>

namespace tzo {

// When the next recovery snapshot of an edited text is due: 5 s after the
// last edit, and no later than 30 s after the first edit that no snapshot
// holds yet, so that a text edited without pause is still kept every 30 s.
// Pure bookkeeping on time points that the caller supplies, so that tests
// can run it on a clock of their own.
class RecoverySchedule final {
  public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::seconds kQuietDelay{5};
    static constexpr std::chrono::seconds kLongestDelay{30};

    // The text changed at `now`.
    void edited(Clock::time_point now);
    // A snapshot of the text as it was at `now` was handed to the writer.
    void snapshotTaken(Clock::time_point now);
    // The text has nothing left to keep (saved, emptied, discarded).
    void clear();

    // When the next snapshot is due; none while every edit is kept.
    std::optional<Clock::time_point> due() const;
    bool isDue(Clock::time_point now) const;

  private:
    std::optional<Clock::time_point> firstUnkeptEdit_;
    Clock::time_point lastEdit_{};
};

}  // namespace tzo
