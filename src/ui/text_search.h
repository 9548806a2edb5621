#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tzo::ui {

// Where the next search of a find or replace dialog starts. A downward search
// looks at or after findStart; an upward search takes a match that ends at or
// before findStart. findEnd is the end of the last match.
struct SearchPosition {
    int findStart = 0;
    int findEnd = 0;
};

struct SearchOptions {
    bool searchDown = true;
    bool matchCase = false;
    bool wholeWord = false;
};

// Searches `text` for `what` from `position`. Returns the match's index, or -1
// when there is none (or `what` is empty). On success position becomes the
// match (findStart = index, findEnd = index + length of what); on failure it
// is left as it was. Indices are UTF-16 units, a line break counting as one.
// `text` is the editor's raw text, character for character as the file has
// it, with each line break as a paragraph separator (U+2029).
//
// Without matchCase both texts are compared lower-cased unit by unit (the C
// library's towlower in the current locale), so indices never shift. A whole
// word is bounded on each side by a blank, tab, carriage return, line feed,
// line separator or paragraph separator, or by the start or end of the text.
int findInText(std::u16string_view text, std::u16string_view what, const SearchOptions& options,
               SearchPosition& position);

// Replace All planned in one pass: the same matches as replacing, from the
// start of the text, match after match while the next search starts at the
// end of the text just inserted, but without rewriting the text each time.
// `matches` holds the starts of the matches in the old text, in order.
struct ReplaceAllPlan {
    std::vector<int> matches;
    int whatLength = 0;
    int withLength = 0;

    int count() const { return static_cast<int>(matches.size()); }
    // The part of the old text that changes: [spanStart, spanEnd).
    int spanStart() const { return matches.empty() ? 0 : matches.front(); }
    int spanEnd() const { return matches.empty() ? 0 : matches.back() + whatLength; }
    // End of the last inserted text in the new text.
    int endOfLastInsertion() const { return spanEnd() + count() * (withLength - whatLength); }
};

ReplaceAllPlan planReplaceAll(std::u16string_view text, std::u16string_view what,
                              std::u16string_view with, bool matchCase, bool wholeWord);

// The text that replaces [spanStart, spanEnd) of the old text.
std::u16string replacementOfSpan(std::u16string_view text, const ReplaceAllPlan& plan,
                                 std::u16string_view with);

// The lower-casing used by searches without matchCase.
std::u16string foldCase(std::u16string_view text);

}  // namespace tzo::ui
