#pragma once

namespace tzo::ui {

// How long the editor waits without keyboard or mouse input before it locks
// an encrypted text, in minutes; 0 locks never. Kept in the window profile
// (key `autoLockMinutes`), so that the settings file keeps its layout.
constexpr const char* kAutoLockMinutesKey = "autoLockMinutes";
constexpr int kDefaultAutoLockMinutes = 10;
// A day: longer idle times are taken as this.
constexpr int kMaxAutoLockMinutes = 1440;

int readAutoLockMinutes();
void storeAutoLockMinutes(int minutes);

}  // namespace tzo::ui
