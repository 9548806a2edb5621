#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tzo {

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

// Searches that may use another kind of pattern than plain text (the editor's
// regular expressions, which come from its toolkit) go through a TextMatcher:
// the core decides where a search starts, when it wraps round and what
// Replace All replaces; the matcher only finds.

// Part of a text, in UTF-16 units; start -1 for a group that took no part.
struct TextSpan {
    int start = -1;
    int length = 0;
};

struct TextMatch {
    int start = 0;
    int length = 0;
    // The groups \1 to \9 of a pattern.
    std::array<TextSpan, 9> groups{};

    int end() const { return start + length; }
};

class TextMatcher {
  public:
    virtual ~TextMatcher() = default;
    // The first match that starts at or after `from`.
    virtual std::optional<TextMatch> findForward(std::u16string_view text, int from) const = 0;
    // The last match that ends at or before `limit`.
    virtual std::optional<TextMatch> findBackward(std::u16string_view text, int limit) const = 0;
};

// The plain search of findInText as a TextMatcher.
class PlainTextMatcher final : public TextMatcher {
  public:
    PlainTextMatcher(std::u16string_view what, bool matchCase, bool wholeWord)
        : what_(what), matchCase_(matchCase), wholeWord_(wholeWord) {}
    std::optional<TextMatch> findForward(std::u16string_view text, int from) const override;
    std::optional<TextMatch> findBackward(std::u16string_view text, int limit) const override;

  private:
    std::u16string what_;
    bool matchCase_;
    bool wholeWord_;
};

struct WrappingFind {
    std::optional<TextMatch> match;
    // The search ran past the end (or, upwards, the start) of the text and
    // went on from the other end.
    bool wrapped = false;
};

// The next match from `position` (see SearchPosition), going on from the
// other end of the text when there is none before it. An empty match where
// the last one was (findStart == findEnd) is passed over, so that repeated
// searches for a pattern such as "^" move on. On success position becomes
// the match.
WrappingFind findWrapping(std::u16string_view text, const TextMatcher& matcher, bool searchDown,
                          SearchPosition& position);

// The text that replaces a match of a pattern: `with`, in which \1 to \9
// stand for the match's groups (empty for a group that took no part), \n for
// a line break (U+2029, as in the editor's raw text), \t for a tab and a
// doubled backslash for one backslash. Any other backslash stays as it is.
std::u16string expandReplacement(std::u16string_view text, const TextMatch& match,
                                 std::u16string_view with);

struct Replacement {
    int start = 0;
    int length = 0;
    std::u16string text;
};

// Replace All of a pattern, from the start of the text: each match, and the
// text that replaces it (expanded as expandReplacement does). After an empty
// match the next search starts one unit further on, so that a pattern that
// matches nothing ends too; an empty match right after a non-empty one
// counts, as in Perl.
std::vector<Replacement> planPatternReplacements(std::u16string_view text,
                                                 const TextMatcher& matcher,
                                                 std::u16string_view with);

// The text that replaces [first.start, last end) of the old text when every
// replacement in `plan` is carried out.
std::u16string replacementOfSpan(std::u16string_view text, const std::vector<Replacement>& plan);

}  // namespace tzo
