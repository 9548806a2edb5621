/*
 * Keeps the auto-lock minutes in the profile, clamped when read and when stored, so a hand-edited
 * 5000 reads as 1440.
 */
#include "ui/profile/auto_lock_setting.h"

#include <algorithm>

#include "ui/profile/profile.h"

namespace tzo::ui {

int readAutoLockMinutes() {
    return readProfileNumber(kAutoLockMinutesKey, kDefaultAutoLockMinutes, kMaxAutoLockMinutes);
}

void storeAutoLockMinutes(int minutes) {
    openProfile()->setValue(QLatin1String(kAutoLockMinutesKey),
                            std::clamp(minutes, 0, kMaxAutoLockMinutes));
}

}  // namespace tzo::ui
