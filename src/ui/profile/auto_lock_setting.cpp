#include "ui/profile/auto_lock_setting.h"

#include <algorithm>

#include "ui/profile/profile.h"

namespace tzo::ui {

namespace {

int clampMinutes(int minutes) {
    return std::clamp(minutes, 0, kMaxAutoLockMinutes);
}

}  // namespace

int readAutoLockMinutes() {
    bool number = false;
    const int minutes = openProfile()
                            ->value(QLatin1String(kAutoLockMinutesKey), kDefaultAutoLockMinutes)
                            .toInt(&number);
    return number ? clampMinutes(minutes) : kDefaultAutoLockMinutes;
}

void storeAutoLockMinutes(int minutes) {
    openProfile()->setValue(QLatin1String(kAutoLockMinutesKey), clampMinutes(minutes));
}

}  // namespace tzo::ui
