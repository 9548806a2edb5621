#include "document/recovery_schedule.h"

#include <algorithm>

namespace tzo {

void RecoverySchedule::edited(Clock::time_point now) {
    if (!firstUnkeptEdit_) {
        firstUnkeptEdit_ = now;
    }
    lastEdit_ = now;
}

void RecoverySchedule::snapshotTaken(Clock::time_point now) {
    // An edit made after the text was taken is not in the snapshot.
    if (lastEdit_ > now) {
        firstUnkeptEdit_ = lastEdit_;
    } else {
        firstUnkeptEdit_.reset();
    }
}

void RecoverySchedule::clear() {
    firstUnkeptEdit_.reset();
}

std::optional<RecoverySchedule::Clock::time_point> RecoverySchedule::due() const {
    if (!firstUnkeptEdit_) {
        return std::nullopt;
    }
    return std::min(lastEdit_ + kQuietDelay, *firstUnkeptEdit_ + kLongestDelay);
}

bool RecoverySchedule::isDue(Clock::time_point now) const {
    std::optional<Clock::time_point> when = due();
    return when && now >= *when;
}

}  // namespace tzo
