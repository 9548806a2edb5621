/*
 * Finds and replaces text in the editor's raw UTF-16 text. Plain searches run over a prepared
 * haystack, lower-cased if case does not matter, and are filtered for whole words on the original
 * text. Dialog searches go through a matcher interface, so that plain text and patterns share the
 * same wrapping and the same step past empty matches. Replace All is split in two: a planning pass
 * collects the matches without touching the text, then replacementOfSpan builds one string for the
 * stretch from the first match to the end of the last.
 */
#include "document/text_search.h"

#include <algorithm>
#include <array>
#include <cwctype>
#include <optional>

namespace tzo {

namespace {

constexpr std::size_t npos = std::u16string_view::npos;

// The searched text is the widget's raw text, where every line break is a
// paragraph separator (U+2029); a line separator (U+2028) inside a line is
// shown as a break too. A no-break space binds, so it is not a separator.
bool isWordSeparator(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\u2028' || c == u'\u2029';
}

char16_t foldUnit(char16_t c) {
    // ASCII is folded without the C library, so its result does not depend on the locale: 'A'
    // (0x41) becomes 'a' (0x61).
    if (c < 0x80) {
        return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + (u'a' - u'A')) : c;
    }
    if (c >= 0xD800 && c <= 0xDFFF) {
        return c;  // half of a surrogate pair: no case of its own
    }
    const auto lower = static_cast<std::wint_t>(std::towlower(static_cast<std::wint_t>(c)));
    // A mapping that would leave the basic plane or land on a surrogate
    // would change the text's length: keep the unit as it is.
    if (lower > 0xFFFF || (lower >= 0xD800 && lower <= 0xDFFF)) {
        return c;
    }
    return static_cast<char16_t>(lower);
}

// The text that a search compares: the text itself, or its lower-cased copy.
// Forward searches skip ahead as Horspool's algorithm does, with the shift
// table indexed by a unit's low byte: units that share it share the smallest
// shift, which keeps every skip safe. Replace All over a long text runs
// thousands of these searches.
class Haystack {
  public:
    // With matchCase the views refer to the caller's texts, which must outlive this object.
    // Otherwise they point into its own folded strings, so a copied Haystack would still look into
    // the original.
    Haystack(std::u16string_view text, std::u16string_view what, bool matchCase) {
        if (matchCase) {
            text_ = text;
            what_ = what;
        } else {
            foldedText_ = foldCase(text);
            foldedWhat_ = foldCase(what);
            text_ = foldedText_;
            what_ = foldedWhat_;
        }
        shift_.fill(what_.size());
        // The last unit is left out, as its distance would be 0 and find would stop advancing. For
        // "abca" the shifts are a 3, b 2, c 1, and 4 for other low bytes. Later positions
        // overwrite earlier ones with smaller values, which gives units sharing a low byte the
        // smallest shift.
        for (std::size_t i = 0; i + 1 < what_.size(); ++i) {
            shift_[what_[i] & 0xFF] = what_.size() - 1 - i;
        }
    }

    std::size_t find(std::size_t from) const {
        const std::size_t n = what_.size();
        // The order of the tests matters: from is compared with the size first, so that the
        // unsigned subtraction cannot wrap round.
        if (n == 0 || from > text_.size() || text_.size() - from < n) {
            return npos;
        }
        const char16_t last = what_[n - 1];
        for (std::size_t p = from; p + n <= text_.size();) {
            const char16_t c = text_[p + n - 1];
            if (c == last && text_.compare(p, n - 1, what_, 0, n - 1) == 0) {
                return p;
            }
            // The shift depends on the text's unit under the end of the pattern, matched or not.
            // Looking for "abca" in "xxcabca", position 0 sees 'a' but fails the comparison, moves
            // on by 3 and matches at 3.
            p += shift_[c & 0xFF];
        }
        return npos;
    }
    // Last match that begins at or before `at`.
    std::size_t rfind(std::size_t at) const { return text_.rfind(what_, at); }

  private:
    std::u16string foldedText_;
    std::u16string foldedWhat_;
    std::u16string_view text_;
    std::u16string_view what_;
    std::array<std::size_t, 256> shift_{};
};

bool endsWord(std::u16string_view text, std::size_t end) {
    return end == text.size() || isWordSeparator(text[end]);
}

bool isWholeWord(std::u16string_view text, std::size_t start, std::size_t length) {
    const bool startsWord = start == 0 || isWordSeparator(text[start - 1]);
    return startsWord && endsWord(text, start + length);
}

std::size_t searchDown(std::u16string_view text, const Haystack& hay, std::size_t length,
                       int findStart, bool wholeWord) {
    if (findStart < 0 || static_cast<std::size_t>(findStart) > text.size()) {
        return npos;
    }
    if (wholeWord && static_cast<std::size_t>(findStart) == text.size()) {
        return npos;
    }
    // A candidate that is no whole word moves the search by one unit, not by its length, so
    // overlapping candidates are tried too. For the whole word "aa" in "aaa aa", 0 and 1 are
    // rejected and 4 is returned.
    for (std::size_t p = hay.find(static_cast<std::size_t>(findStart)); p != npos;
         p = hay.find(p + 1)) {
        if (!wholeWord || isWholeWord(text, p, length)) {
            return p;
        }
    }
    return npos;
}

std::size_t searchUp(std::u16string_view text, const Haystack& hay, std::size_t length,
                     int findStart, bool wholeWord) {
    if (findStart <= 0) {
        return npos;
    }
    // The match must end at or before findStart, so it may begin no later than limit - length:
    // with findStart 5 and length 3, at 2. The test below keeps that subtraction from wrapping.
    const std::size_t limit = std::min(static_cast<std::size_t>(findStart), text.size());
    if (length > limit) {
        return npos;
    }
    for (std::size_t p = hay.rfind(limit - length); p != npos; p = hay.rfind(p - 1)) {
        if (!wholeWord || isWholeWord(text, p, length)) {
            return p;
        }
        // Without this stop, p - 1 would wrap to the largest value and rfind would begin again at
        // the end of the text, possibly for ever.
        if (p == 0) {
            break;
        }
    }
    return npos;
}

}  // namespace

// Maps unit to unit, so the copy has the same length and an index found in it is valid in the
// original text.
std::u16string foldCase(std::u16string_view text) {
    std::u16string out(text.size(), u'\0');
    for (std::size_t i = 0; i < text.size(); ++i) {
        out[i] = foldUnit(text[i]);
    }
    return out;
}

int findInText(std::u16string_view text, std::u16string_view what, const SearchOptions& options,
               SearchPosition& position) {
    if (what.empty()) {
        return -1;
    }
    const Haystack hay(text, what, options.matchCase);
    const std::size_t p =
        options.searchDown
            ? searchDown(text, hay, what.size(), position.findStart, options.wholeWord)
            : searchUp(text, hay, what.size(), position.findStart, options.wholeWord);
    if (p == npos) {
        return -1;
    }
    // An upward search from this position moves on by itself, since a match must end before
    // findStart. A downward one would find the same match again unless the caller moves findStart
    // first.
    position.findStart = static_cast<int>(p);
    position.findEnd = static_cast<int>(p + what.size());
    return position.findStart;
}

ReplaceAllPlan planReplaceAll(std::u16string_view text, std::u16string_view what,
                              std::u16string_view with, bool matchCase, bool wholeWord) {
    ReplaceAllPlan plan;
    plan.whatLength = static_cast<int>(what.size());
    plan.withLength = static_cast<int>(with.size());
    if (what.empty()) {
        return plan;
    }
    const Haystack hay(text, what, matchCase);
    // Old text before copiedUpTo has been replaced; lastOut is the last
    // character of the new text so far (none at its start). A match may
    // directly follow the text just inserted, which then decides whether it
    // starts a word.
    std::size_t copiedUpTo = 0;
    std::optional<char16_t> lastOut;
    for (std::size_t p = hay.find(0); p != npos;) {
        if (wholeWord) {
            // Looks at the unit that will precede the match in the new text. Replacing the whole
            // word " a" in " a a" by "b" changes only the first, as the second would follow 'b';
            // with "b " or an empty replacement both change.
            const std::optional<char16_t> before = p > copiedUpTo ? text[p - 1] : lastOut;
            if ((before && !isWordSeparator(*before)) || !endsWord(text, p + what.size())) {
                p = hay.find(p + 1);
                continue;
            }
        }
        if (p > copiedUpTo) {
            lastOut = text[p - 1];
        }
        // An empty replacement adds no character, so lastOut stays at the last unit kept from the
        // old text, or at none.
        if (!with.empty()) {
            lastOut = with.back();
        }
        plan.matches.push_back(static_cast<int>(p));
        copiedUpTo = p + what.size();
        // Goes on behind the whole match, so matches never overlap: "aa" in "aaa" is planned once,
        // at 0.
        p = hay.find(copiedUpTo);
    }
    return plan;
}

std::u16string replacementOfSpan(std::u16string_view text, const ReplaceAllPlan& plan,
                                 std::u16string_view with) {
    std::u16string out;
    // Reserves the exact length. For "a" replaced by "bb" in "xayaz" the span is [1, 4) and the
    // last insertion ends at 6, so 5 units are reserved for "bbybb".
    out.reserve(static_cast<std::size_t>(plan.endOfLastInsertion() - plan.spanStart()));
    auto copied = static_cast<std::size_t>(plan.spanStart());
    for (int m : plan.matches) {
        out.append(text.substr(copied, static_cast<std::size_t>(m) - copied));
        out.append(with);
        copied = static_cast<std::size_t>(m + plan.whatLength);
    }
    return out;
}

std::optional<TextMatch> PlainTextMatcher::findForward(std::u16string_view text, int from) const {
    SearchPosition position{from, from};
    if (findInText(text, what_, SearchOptions{true, matchCase_, wholeWord_}, position) < 0) {
        return std::nullopt;
    }
    // A plain match has no groups, so all nine keep start -1 and would expand to nothing.
    return TextMatch{position.findStart, position.findEnd - position.findStart, {}};
}

std::optional<TextMatch> PlainTextMatcher::findBackward(std::u16string_view text, int limit) const {
    SearchPosition position{limit, limit};
    if (findInText(text, what_, SearchOptions{false, matchCase_, wholeWord_}, position) < 0) {
        return std::nullopt;
    }
    return TextMatch{position.findStart, position.findEnd - position.findStart, {}};
}

namespace {

// Only an empty match can count as the last one again; a non-empty match at the same place is
// accepted.
bool isLastMatch(const TextMatch& match, const SearchPosition& position) {
    return match.length == 0 && position.findStart == position.findEnd &&
           match.start == position.findStart;
}

std::optional<TextMatch> findDown(std::u16string_view text, const TextMatcher& matcher, int from,
                                  const SearchPosition& position) {
    std::optional<TextMatch> match = matcher.findForward(text, from);
    if (match && isLastMatch(*match, position)) {
        // The start can lie one unit past the end of the text when the empty match was at the very
        // end, so a matcher has to accept such a value.
        match = matcher.findForward(text, match->start + 1);
    }
    return match;
}

std::optional<TextMatch> findUp(std::u16string_view text, const TextMatcher& matcher, int limit,
                                const SearchPosition& position) {
    std::optional<TextMatch> match = matcher.findBackward(text, limit);
    if (match && isLastMatch(*match, position)) {
        // At the start of the text there is no smaller limit left, so the search upwards ends
        // without a match.
        match = match->start > 0 ? matcher.findBackward(text, match->start - 1) : std::nullopt;
    }
    return match;
}

}  // namespace

WrappingFind findWrapping(std::u16string_view text, const TextMatcher& matcher, bool searchDown,
                          SearchPosition& position) {
    const int size = static_cast<int>(text.size());
    const int from = std::clamp(position.findStart, 0, size);
    WrappingFind found;
    if (searchDown) {
        found.match = findDown(text, matcher, from, position);
        // The second search covers the whole text again, not just the part before from, so a match
        // that straddles from is found. It is skipped when from is 0, because the first search
        // already saw everything.
        if (!found.match && from > 0) {
            found.match = findDown(text, matcher, 0, position);
            found.wrapped = found.match.has_value();
        }
    } else {
        found.match = findUp(text, matcher, from, position);
        if (!found.match && from < size) {
            found.match = findUp(text, matcher, size, position);
            found.wrapped = found.match.has_value();
        }
    }
    // Without a match the position stays exactly as given, even if it lay outside the text and was
    // clamped for the search.
    if (found.match) {
        position.findStart = found.match->start;
        position.findEnd = found.match->end();
    }
    return found;
}

std::u16string expandReplacement(std::u16string_view text, const TextMatch& match,
                                 std::u16string_view with) {
    std::u16string out;
    out.reserve(with.size());
    for (std::size_t i = 0; i < with.size(); ++i) {
        // A backslash at the very end has nothing to escape and is copied as it is.
        if (with[i] != u'\\' || i + 1 == with.size()) {
            out.push_back(with[i]);
            continue;
        }
        const char16_t code = with[++i];
        if (code >= u'1' && code <= u'9') {
            // \1 is entry 0 of the groups. Spans count from the start of the whole text, not of
            // the match, so the text passed here must be the one that was searched.
            const TextSpan& group = match.groups[static_cast<std::size_t>(code - u'1')];
            if (group.start >= 0) {
                out.append(text.substr(static_cast<std::size_t>(group.start),
                                       static_cast<std::size_t>(group.length)));
            }
        } else if (code == u'n') {
            out.push_back(u'\u2029');
        } else if (code == u't') {
            out.push_back(u'\t');
        } else if (code == u'\\') {
            out.push_back(u'\\');
        } else {
            // An unknown code keeps its backslash; \0 ends up here too, as only 1 to 9 name
            // groups.
            out.push_back(u'\\');
            out.push_back(code);
        }
    }
    return out;
}

std::vector<Replacement> planPatternReplacements(std::u16string_view text,
                                                 const TextMatcher& matcher,
                                                 std::u16string_view with) {
    std::vector<Replacement> plan;
    const int size = static_cast<int>(text.size());
    // from may equal size, so that an empty match at the very end still counts.
    for (int from = 0; from <= size;) {
        const std::optional<TextMatch> match = matcher.findForward(text, from);
        if (!match) {
            break;
        }
        plan.push_back({match->start, match->length, expandReplacement(text, *match, with)});
        // An empty match has to push the start on by one, or the loop would find it for ever. A
        // pattern that matches emptily everywhere in "ab" gives starts 0, 1 and 2, then from is 3
        // and the loop ends.
        from = match->length == 0 ? match->start + 1 : match->end();
    }
    return plan;
}

std::u16string replacementOfSpan(std::u16string_view text, const std::vector<Replacement>& plan) {
    std::u16string out;
    if (plan.empty()) {
        return out;
    }
    // Relies on replacements in ascending order without overlap, as planPatternReplacements makes
    // them; otherwise the unsigned length below would wrap. Inserting "-" at 0, 1 and 2 of "ab"
    // gives "-a-b-".
    auto copied = static_cast<std::size_t>(plan.front().start);
    for (const Replacement& r : plan) {
        out.append(text.substr(copied, static_cast<std::size_t>(r.start) - copied));
        out.append(r.text);
        copied = static_cast<std::size_t>(r.start + r.length);
    }
    return out;
}

}  // namespace tzo
