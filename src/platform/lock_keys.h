#pragma once

#include <optional>

namespace tzo {

// The lock keys as the keyboard's indicators show them.
struct LockKeyStates {
    bool capsLock = false;
    bool numLock = false;
    bool scrollLock = false;
};

// Reads the indicator states from the X server named by $DISPLAY. Nothing
// when there is no X server or no X library: the caller then shows no state.
// The connection is opened on the first call and kept; call from one thread.
std::optional<LockKeyStates> readX11LockKeyStates();

}  // namespace tzo
