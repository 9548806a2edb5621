#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/page_prefault.h"
#include "platform/side_by_side.h"

namespace tzo::detail {

// Decodes a text cut into `count` pieces side by side: units(k) tells how
// many units piece k gives, write(k, at) writes them at `at`, into exactly
// the room they need.
template <typename Units, typename Write>
std::u16string widenSideBySide(std::size_t count, const Units& units, const Write& write) {
    std::vector<std::size_t> offsets(count + 1, 0);
    runSideBySide(count, [&](std::size_t k) { offsets[k + 1] = units(k); });
    for (std::size_t k = 0; k < count; ++k) {
        offsets[k + 1] += offsets[k];
    }
    // The room is mapped on all cores before the string clears it.
    std::u16string out;
    out.reserve(offsets.back());
    prefaultPages(out.data(), offsets.back() * sizeof(char16_t));
    out.resize(offsets.back());
    runSideBySide(count, [&](std::size_t k) { write(k, out.data() + offsets[k]); });
    return out;
}

}  // namespace tzo::detail
