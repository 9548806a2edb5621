/*
 * Converts places between a text and the same text shown with extra separator units. separators_
 * holds the cuts as shown places, textPlaces_ as text places; a binary search counts the cuts
 * before a place, to be subtracted or added, so both must ascend.
 */
#include "document/shown_cuts.h"

#include <algorithm>
#include <utility>

namespace tzo {

ShownCuts::ShownCuts(std::vector<int> separators) : separators_(std::move(separators)) {
    textPlaces_.reserve(separators_.size());
    for (std::size_t i = 0; i < separators_.size(); ++i) {
        // Cuts shown at 3 and 7 become 3 and 6, as one earlier cut drops out.
        textPlaces_.push_back(separators_[i] - static_cast<int>(i));
    }
}

std::u16string ShownCuts::textOf(std::u16string_view shown) const {
    std::u16string text;
    text.reserve(shown.size());
    std::size_t from = 0;
    for (const int separator : separators_) {
        const auto at = std::min(static_cast<std::size_t>(separator), shown.size());
        // A repeated cut, or a second one past the end, adds nothing.
        if (at < from) {
            continue;
        }
        text.append(shown.substr(from, at - from));
        from = at + 1;
    }
    if (from < shown.size()) {
        text.append(shown.substr(from));
    }
    return text;
}

// The units before `shown` that are no cut.
int ShownCuts::textPlace(int shown) const {
    const auto before = std::lower_bound(separators_.begin(), separators_.end(), shown);
    return shown - static_cast<int>(before - separators_.begin());
}

// Where the unit at `text` is shown.
int ShownCuts::shownPlace(int text) const {
    // Includes a cut at the place itself: with those cuts, text 3 is shown at 4.
    const auto cuts = std::upper_bound(textPlaces_.begin(), textPlaces_.end(), text);
    return text + static_cast<int>(cuts - textPlaces_.begin());
}

SearchPosition ShownCuts::inText(const SearchPosition& shown) const {
    return {textPlace(shown.findStart), textPlace(shown.findEnd)};
}

SearchPosition ShownCuts::inShown(const SearchPosition& text) const {
    const int start = shownPlace(text.findStart);
    // Text 0 to 3 thus ends at 3, not 4; an empty span stays empty.
    const int end = text.findEnd > text.findStart ? shownPlace(text.findEnd - 1) + 1 : start;
    return {start, end};
}

}  // namespace tzo
