/*
 * Checks finding and replacing in UTF-16 text, both for plain search text and for matchers that
 * fill groups. Replace All runs by two routes, a plan worked out in one pass and repeated single
 * finds, and the routes have to agree on fixed tables and on random texts. Further tests cover how
 * a find moves the position it is given, empty matches, group references in the replacement, and
 * searches that go round the end of the text. Tables feed the parameterized tests, and each row's
 * name becomes the name of its test.
 */
#include <gtest/gtest.h>

#include <iterator>
#include <ostream>
#include <random>
#include <string>

#include "document/text_search.h"

namespace tzo {
namespace {

// Every UTF-16 unit outside ASCII turns into a question mark, so texts differing only in such
// units come out equal. The random test can compare narrowed texts because its alphabet, search
// texts and replacements are all ASCII.
std::string narrow(std::u16string_view text) {
    std::string out;
    for (char16_t c : text) {
        out += c < 0x80 ? static_cast<char>(c) : '?';
    }
    return out;
}

// Replace All as the editor would do it without a plan: search from the start,
// replace the match, continue after the inserted text.
std::u16string replaceStepByStep(std::u16string text, const std::u16string& what,
                                 const std::u16string& with, bool matchCase, bool wholeWord) {
    SearchPosition position;
    const SearchOptions options{true, matchCase, wholeWord};
    // Ends at the first negative result. An empty search text ends it at once, since findInText
    // reports no match for it.
    for (int p; (p = findInText(text, what, options, position)) >= 0;) {
        text.replace(static_cast<std::size_t>(p), what.size(), with);
        // A find leaves findStart at the match, so adding the inserted length puts the next search
        // right behind the insertion. In "banana" with "a" replaced by "aa", the match at 1 gives
        // "baanana" and findStart 3, so the inserted letters are not matched again.
        position.findStart += static_cast<int>(with.size());
        position.findEnd += static_cast<int>(with.size());
    }
    return text;
}

// Replace All from its plan, checking where the plan says the last
// insertion ends.
std::u16string applyPlan(const std::u16string& text, const std::u16string& what,
                         const std::u16string& with, bool matchCase, bool wholeWord) {
    const auto plan = planReplaceAll(text, what, with, matchCase, wholeWord);
    std::u16string result = text;
    // The plan covers only the stretch from the first match to the last, and the text on both
    // sides stays as it is. Without a match the span and its replacement must still leave the text
    // unchanged, as the NothingMatches row demands.
    result.replace(static_cast<std::size_t>(plan.spanStart()),
                   static_cast<std::size_t>(plan.spanEnd() - plan.spanStart()),
                   replacementOfSpan(text, plan, with));
    if (plan.count() > 0) {
        // This position counts in the text after replacing, not in the original. For "banana" with
        // "a" replaced by "aa" the result "baanaanaa" has 9 units, the last insertion ends at 9,
        // and the two units from 7 on must be "aa".
        const auto end = static_cast<std::size_t>(plan.endOfLastInsertion());
        if (result.substr(end - with.size(), with.size()) != with) {
            // Returned in place of the result, so the caller's comparison fails and its message
            // shows the reason.
            return u"<last insertion misplaced>";
        }
    }
    return result;
}

struct FindCase {
    const char* name;
    std::u16string text;
    std::u16string what;
    bool down;
    bool matchCase;
    bool wholeWord;
    // Searching down, the earliest place a match may start; searching up, the latest place it may
    // end. In "abcabc", searching up for "abc" from 6 finds 3, while from 5 the second one no
    // longer fits and 0 is found.
    int findStart;
    int found;  // -1: none
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// type. Without it a failure would print the row as raw bytes.
void PrintTo(const FindCase& c, std::ostream* os) {
    *os << c.name;
}

class PlainFind : public ::testing::TestWithParam<FindCase> {};

TEST_P(PlainFind, FindsAsTheEditorPromises) {
    const FindCase& c = GetParam();
    // 77 lies past the end of every text in the table, so a miss that touches findEnd cannot pass
    // unnoticed.
    SearchPosition position{c.findStart, 77};
    const int result =
        findInText(c.text, c.what, SearchOptions{c.down, c.matchCase, c.wholeWord}, position);
    EXPECT_EQ(result, c.found);
    if (c.found >= 0) {
        EXPECT_EQ(position.findStart, c.found);
        // Positions and lengths count UTF-16 units, not bytes: "本" found at 4 ends at 5.
        EXPECT_EQ(position.findEnd, c.found + static_cast<int>(c.what.size()));
    } else {
        // A miss must leave both ends of the position as the caller set them.
        EXPECT_EQ(position.findStart, c.findStart);
        EXPECT_EQ(position.findEnd, 77);
    }
}

// name, text, what, down, matchCase, wholeWord, findStart -> match or -1
INSTANTIATE_TEST_SUITE_P(
    Cases, PlainFind,
    ::testing::Values(
        FindCase{"CaseOffFindsUpperForLower", u"xx ABC", u"abc", true, false, false, 0, 3},
        FindCase{"CaseOffFindsLowerForUpper", u"xx abc", u"ABC", true, false, false, 0, 3},
        FindCase{"CaseOnMissesOtherCase", u"xx ABC", u"abc", true, true, false, 0, -1},
        FindCase{"CaseOnFindsSameCase", u"abc ABC", u"ABC", true, true, false, 0, 4},
        FindCase{"DownStartsAtFindStart", u"abcabc", u"abc", true, true, false, 1, 3},
        FindCase{"DownMatchAtFindStartCounts", u"abcabc", u"abc", true, true, false, 3, 3},
        FindCase{"DownAtEndOfText", u"abc", u"abc", true, true, false, 3, -1},
        FindCase{"DownBeyondText", u"abc", u"a", true, true, false, 4, -1},
        FindCase{"UpEndsAtFindStart", u"abcabc", u"abc", false, true, false, 6, 3},
        FindCase{"UpMatchMustEndBeforeFindStart", u"abcabc", u"abc", false, true, false, 5, 0},
        FindCase{"UpFromStartFindsNothing", u"abcabc", u"abc", false, true, false, 0, -1},
        FindCase{"UpOverlappingTakesLastStart", u"aaaa", u"aa", false, true, false, 4, 2},
        FindCase{"WordAtStartOfText", u"cat catalog cat", u"cat", true, true, true, 0, 0},
        FindCase{"WordSkipsStartOfLongerWord", u"cat catalog cat", u"cat", true, true, true, 1, 12},
        FindCase{"WordBeforeLineBreak", u"dog\ncat\nx", u"cat", true, true, true, 0, 4},
        FindCase{"WordBeforeParagraphSeparator", u"dog\u2029cat\u2029x", u"cat", true, true, true,
                 0, 4},
        FindCase{"WordAfterLineSeparator", u"dog\u2028cat", u"cat", true, true, true, 0, 4},
        FindCase{"WordNotEndedByNoBreakSpace", u"cat\u00A0x", u"cat", true, true, true, 0, -1},
        FindCase{"WordAfterTab", u"x\tcat", u"cat", true, true, true, 0, 2},
        FindCase{"WordInsideOtherWordMisses", u"concatenate", u"cat", true, true, true, 0, -1},
        FindCase{"WordDownAtEndOfText", u"cat", u"cat", true, true, true, 3, -1},
        FindCase{"WordUpFindsLastWord", u"cat catalog cat", u"cat", false, true, true, 15, 12},
        FindCase{"WordUpSkipsStartOfLongerWord", u"cat catalog cat", u"cat", false, true, true, 12,
                 0},
        FindCase{"WordUpBeforeFirst", u"cat catalog cat", u"cat", false, true, true, 0, -1},
        FindCase{"WordCaseOff", u"Cat CATALOG", u"cat", true, false, true, 0, 0},
        FindCase{"EmptySearchText", u"abc", u"", true, true, false, 0, -1},
        FindCase{"FullWidthTextPositions", u"日本語の本", u"本", true, true, false, 2, 4}),
    [](const auto& p) { return std::string(p.param.name); });

struct ReplaceAllCase {
    const char* name;
    std::u16string text;
    std::u16string what;
    std::u16string with;
    bool matchCase;
    bool wholeWord;
    std::u16string expected;
};

void PrintTo(const ReplaceAllCase& c, std::ostream* os) {
    *os << c.name;
}

class PlainReplaceAll : public ::testing::TestWithParam<ReplaceAllCase> {};

// Both routes are held to the same written result, so an error they share still shows.
TEST_P(PlainReplaceAll, InOnePassMatchesStepByStep) {
    const ReplaceAllCase& c = GetParam();
    EXPECT_EQ(applyPlan(c.text, c.what, c.with, c.matchCase, c.wholeWord), c.expected);
    EXPECT_EQ(replaceStepByStep(c.text, c.what, c.with, c.matchCase, c.wholeWord), c.expected);
}

// In " a a" the second " a" follows a letter, so by the original text alone it is no whole word.
// Once the first " a" is deleted it stands at the start of the text and matches too, which leaves
// nothing. A plan that judges word limits by the original text would fail the last two rows.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlainReplaceAll,
    ::testing::Values(
        ReplaceAllCase{"ReplacementHoldsSearchText", u"banana", u"a", u"aa", true, false,
                       u"baanaanaa"},
        ReplaceAllCase{"NothingMatches", u"banana", u"x", u"y", true, false, u"banana"},
        ReplaceAllCase{"CaseOff", u"Banana", u"b", u"c", false, false, u"canana"},
        ReplaceAllCase{"WholeWordsOnly", u"cat catalog cat", u"cat", u"dog", true, true,
                       u"dog catalog dog"},
        // The character in front of a match is the one in front of it once the
        // matches before it are replaced.
        ReplaceAllCase{"DeletionMakesNextAWord", u" a a", u" a", u"", true, true, u""},
        ReplaceAllCase{"InsertedSpaceMakesNextAWord", u" a a", u" a", u"y ", true, true, u"y y "}),
    [](const auto& p) { return std::string(p.param.name); });

// No expected results are written down here: the step-by-step route serves as the reference for
// the plan.
TEST(PlainReplaceAll, InOnePassMatchesStepByStepOnRandomTexts) {
    // A fixed seed gives the same sequence on each run, so a failing round can be repeated.
    // Adding, removing or reordering draws in the loop changes all the cases after it.
    const unsigned seed = 20261215;
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    // Few different characters make matches, neighbouring matches and word limits frequent even in
    // short texts.
    const std::u16string alphabet = u"aAb \n";
    const std::u16string whats[] = {u"a", u"ab", u"a ", u"A", u" ", u"aa", u"b a"};
    const std::u16string withs[] = {u"", u"a", u"aa", u"x y", u" ", u"b"};
    for (int round = 0; round < 3000; ++round) {
        // Lengths run from 0 to 23, so the empty text occurs too.
        std::u16string text(random() % 24, u'a');
        for (char16_t& c : text) {
            c = alphabet[random() % alphabet.size()];
        }
        const std::u16string& what = whats[random() % std::size(whats)];
        const std::u16string& with = withs[random() % std::size(withs)];
        const bool matchCase = random() % 2 == 0;
        const bool wholeWord = random() % 2 == 0;
        // Stops at the first difference. The message holds the text, both strings and both
        // switches, enough to turn the round into a row of the table above.
        ASSERT_EQ(narrow(applyPlan(text, what, with, matchCase, wholeWord)),
                  narrow(replaceStepByStep(text, what, with, matchCase, wholeWord)))
            << "round " << round << ": \"" << narrow(text) << "\" \"" << narrow(what) << "\"->\""
            << narrow(with) << "\" case " << matchCase << " word " << wholeWord;
    }
}

// A stand-in for a pattern "a*" with one group holding the run: like a
// regular expression it matches, possibly empty, at every position.
class RunOfAMatcher final : public TextMatcher {
  public:
    std::optional<TextMatch> findForward(std::u16string_view text, int from) const override {
        // Only a start beyond the end fails. A start equal to the length still gives an empty
        // match at the end of the text.
        if (from > static_cast<int>(text.size())) {
            return std::nullopt;
        }
        int end = from;
        while (end < static_cast<int>(text.size()) && text[static_cast<std::size_t>(end)] == u'a') {
            ++end;
        }
        TextMatch match{from, end - from, {}};
        // The first entry is what \1 refers to; here it is the same run as the whole match.
        match.groups[0] = {from, end - from};
        return match;
    }
    // Starts are tried in rising order and a later fit replaces an earlier one, so the match with
    // the greatest start that still ends by the limit wins. A limit past the text does no harm,
    // since findForward then returns nothing.
    std::optional<TextMatch> findBackward(std::u16string_view text, int limit) const override {
        std::optional<TextMatch> last;
        for (int from = 0; from <= limit; ++from) {
            const auto match = findForward(text, from);
            if (match && match->end() <= limit) {
                last = match;
            }
        }
        return last;
    }
};

TEST(PatternReplaceAll, EmptyMatchesEndAndFollowNonEmptyOnesAsInPerl) {
    const std::u16string text = u"baac";
    // Four matches are expected: empty at 0, "aa" at 1, empty at 3 right behind that run, and
    // empty at 4, the end of the text.
    const auto plan = planPatternReplacements(text, RunOfAMatcher{}, u"<\\1>");
    std::u16string result = text;
    // Taking the span from the first and last entries needs a plan that is in text order and not
    // empty. Here it runs from 0 to 4.
    result.replace(
        static_cast<std::size_t>(plan.front().start),
        static_cast<std::size_t>(plan.back().start + plan.back().length - plan.front().start),
        replacementOfSpan(text, plan));
    EXPECT_EQ(result, u"<>b<aa><>c<>");
}

TEST(PatternReplaceAll, PlainMatcherReplacesEveryMatchLiterally) {
    const std::u16string text = u"a.b.c";
    // The dot stands for itself. Read as a pattern it would match all five characters instead of
    // two.
    const auto plan = planPatternReplacements(text, PlainTextMatcher(u".", true, false), u"-");
    ASSERT_EQ(plan.size(), 2U);
    // Only the stretch from the first match to the last comes back, so the outer "a" and "c" are
    // absent.
    EXPECT_EQ(replacementOfSpan(text, plan), u"-b-");
}

struct ExpandCase {
    const char* name;
    // As the compiler reads it, with backslashes doubled in the source: the EscapedBackslash row
    // holds two backslashes and a 1, and one backslash and the 1 must come out.
    std::u16string with;
    std::u16string expected;
};

void PrintTo(const ExpandCase& c, std::ostream* os) {
    *os << c.name;
}

class Expansion : public ::testing::TestWithParam<ExpandCase> {};

// The match "ab" of "xaby" with group 1 "a", group 2 "b" and group 3 unset.
TEST_P(Expansion, PutsGroupsAndEscapesInPlace) {
    TextMatch match{1, 2, {}};
    // Group n sits at index n - 1, and its start counts from the beginning of the whole text, not
    // of the match. The third entry is left at its default, which counts as unset and expands to
    // nothing.
    match.groups[0] = {1, 1};
    match.groups[1] = {2, 1};
    EXPECT_EQ(expandReplacement(u"xaby", match, GetParam().with), GetParam().expected);
}

// An escaped n gives the paragraph separator U+2029, not a line feed. Escapes with no meaning
// here, \0 among them, stay as written with their backslash.
INSTANTIATE_TEST_SUITE_P(Cases, Expansion,
                         ::testing::Values(ExpandCase{"GroupsSwapped", u"\\2\\1", u"ba"},
                                           ExpandCase{"UnsetGroupIsEmpty", u"[\\3]", u"[]"},
                                           ExpandCase{"LineBreakAndTab", u"\\n\\t", u"\u2029\t"},
                                           ExpandCase{"EscapedBackslash", u"\\\\1", u"\\1"},
                                           ExpandCase{"OtherEscapeStays", u"\\x", u"\\x"},
                                           ExpandCase{"TrailingBackslashStays", u"a\\", u"a\\"},
                                           ExpandCase{"NoGroupZero", u"\\0", u"\\0"}),
                         [](const auto& p) { return std::string(p.param.name); });

struct WrapCase {
    const char* name;
    bool down;
    int findStart;
    int findEnd;
    int found;
    // True when the match was reached only after going round. Down from 9 no "cat" is left, so the
    // search goes on from the start and finds 0; up from 2 it goes on from the end and finds 8.
    bool wrapped;
};

void PrintTo(const WrapCase& c, std::ostream* os) {
    *os << c.name;
}

class Wrapping : public ::testing::TestWithParam<WrapCase> {};

// "cat" in "cat dog cat" is at 0 and 8.
TEST_P(Wrapping, GoesOnFromTheOtherEnd) {
    const WrapCase& c = GetParam();
    SearchPosition position{c.findStart, c.findEnd};
    const WrappingFind found =
        findWrapping(u"cat dog cat", PlainTextMatcher(u"cat", true, false), c.down, position);
    // Must stop the test here, because the next line reads through the optional.
    ASSERT_TRUE(found.match.has_value());
    EXPECT_EQ(found.match->start, c.found);
    EXPECT_EQ(found.wrapped, c.wrapped);
    EXPECT_EQ(position.findStart, c.found);
    EXPECT_EQ(position.findEnd, c.found + 3);
}

INSTANTIATE_TEST_SUITE_P(Cases, Wrapping,
                         ::testing::Values(WrapCase{"DownBeforeTheLast", true, 4, 4, 8, false},
                                           WrapCase{"DownPastTheLast", true, 9, 9, 0, true},
                                           WrapCase{"UpAfterTheFirst", false, 5, 5, 0, false},
                                           WrapCase{"UpBeforeTheFirst", false, 2, 2, 8, true}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(Wrapping, NoMatchAnywhereIsNotAWrap) {
    SearchPosition position{3, 3};
    const WrappingFind found =
        findWrapping(u"cat", PlainTextMatcher(u"dog", true, false), true, position);
    EXPECT_FALSE(found.match.has_value());
    EXPECT_FALSE(found.wrapped);
    // A search that fails all the way round leaves the position alone, just as a plain miss does.
    EXPECT_EQ(position.findStart, 3);
}

// "a*" matches empty at every position; finding again moves on instead of
// staying at the empty match it just found.
TEST(Wrapping, RepeatedEmptyMatchesMoveOn) {
    SearchPosition position{1, 1};
    const std::u16string text = u"bc";
    const RunOfAMatcher matcher;
    // The empty position at 1 is itself the match found last, so the search steps on to 2, the end
    // of the text. From there nothing is left ahead, and the next call comes round to 0.
    EXPECT_EQ(findWrapping(text, matcher, true, position).match->start, 2);
    const WrappingFind again = findWrapping(text, matcher, true, position);
    EXPECT_EQ(again.match->start, 0);
    EXPECT_TRUE(again.wrapped);
    // Set back by hand, since the calls above moved the position to 0.
    position = {1, 1};
    EXPECT_EQ(findWrapping(text, matcher, false, position).match->start, 0);
}

}  // namespace
}  // namespace tzo
