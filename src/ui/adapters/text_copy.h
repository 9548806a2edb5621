#pragma once

#include <QString>

#include <cstddef>

#include "platform/scratch_bytes.h"

namespace tzo::ui {

// A copy of the widget's text (a piece handed over, a snapshot, the text a
// search runs over) is overwritten before its memory goes back to the heap.
// A string still shared with the widget is left alone: its memory is the
// widget's own. A large copy is overwritten on all cores.
inline void wipeCopy(QString& text) {
    if (!text.isDetached()) {
        return;
    }
    secureZeroLarge(text.data(), static_cast<std::size_t>(text.size()) * sizeof(char16_t));
}

}  // namespace tzo::ui
