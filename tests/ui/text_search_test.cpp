/*
 * Checks the text search and the Replace All plan on plain UTF-16 strings, without a window. For
 * findInText, a table gives the expected match and the range it has to leave in the position
 * passed in. Replace All is done in two ways: applyPlan builds the result in one go from
 * planReplaceAll, while replaceStepByStep finds and replaces one match after another with
 * findInText. Both have to agree, first on rows with a written result and then on 3000 random
 * texts, where the step-by-step way is the measure.
 */
#include <QtTest>

#include <random>
#include <string>

#include "ui/text_search.h"

using tzo::ui::findInText;
using tzo::ui::planReplaceAll;
using tzo::ui::SearchOptions;
using tzo::ui::SearchPosition;

namespace {

QString fromU16(const std::u16string& s) {
    return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size()));
}

// The length is passed along, so the copy does not end at an embedded null. Both types count
// UTF-16 units, which keeps positions the same on either side.
std::u16string toU16(const QString& s) {
    return std::u16string(reinterpret_cast<const char16_t*>(s.utf16()),
                          static_cast<std::size_t>(s.size()));
}

// Replace All as the editor would do it without a plan: search from the start,
// replace the match, continue after the inserted text.
std::u16string replaceStepByStep(std::u16string text, const std::u16string& what,
                                 const std::u16string& with, bool matchCase, bool wholeWord) {
    SearchPosition position;
    // The first option is the direction: true searches down.
    const SearchOptions options{true, matchCase, wholeWord};
    // A match is written back into position, and -1 ends the loop. An empty search text finds
    // nothing, so it cannot loop forever.
    for (int p; (p = findInText(text, what, options, position)) >= 0;) {
        text.replace(static_cast<std::size_t>(p), what.size(), with);
        // Moves from the start of the match to the end of what replaced it. For "banana" with "a"
        // to "aa", the match at 1 gives "baanana" and the search goes on at 3; without the step it
        // would find the inserted "a" again and again.
        position.findStart += static_cast<int>(with.size());
        position.findEnd += static_cast<int>(with.size());
    }
    return text;
}

// Replace All from its plan, checking where the plan says the last
// insertion ends.
std::u16string applyPlan(const std::u16string& text, const std::u16string& what,
                         const std::u16string& with, bool matchCase, bool wholeWord) {
    const auto plan = tzo::ui::planReplaceAll(text, what, with, matchCase, wholeWord);
    std::u16string result = text;
    // Only the span between spanStart and spanEnd is exchanged, in a single replace; the text
    // before and after it is left as it was.
    result.replace(static_cast<std::size_t>(plan.spanStart()),
                   static_cast<std::size_t>(plan.spanEnd() - plan.spanStart()),
                   tzo::ui::replacementOfSpan(text, plan, with));
    // Without a match there is no last insertion to check.
    if (plan.count() > 0) {
        const auto end = static_cast<std::size_t>(plan.endOfLastInsertion());
        // The end is a position in the new text, not the old one, so the units just before it have
        // to be the replacement. For an empty replacement this compares two empty strings.
        if (result.substr(end - with.size(), with.size()) != with) {
            // Returned in place of the result, so that the caller's comparison fails and its
            // output says why.
            return u"<last insertion misplaced>";
        }
    }
    return result;
}

}  // namespace

class TextSearchTest : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void findsAsTheEditorPromises_data();
    void findsAsTheEditorPromises();
    void replaceAllInOnePassMatchesStepByStep_data();
    void replaceAllInOnePassMatchesStepByStep();
    void replaceAllInOnePassMatchesStepByStepOnRandomTexts();
};

void TextSearchTest::findsAsTheEditorPromises_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("what");
    QTest::addColumn<bool>("down");
    QTest::addColumn<bool>("matchCase");
    QTest::addColumn<bool>("wholeWord");
    QTest::addColumn<int>("findStart");
    QTest::addColumn<int>("found");

    // name: text, what, down, matchCase, wholeWord, findStart -> match or -1
    QTest::newRow("caseOffFindsUpperForLower") << "xx ABC"
                                               << "abc" << true << false << false << 0 << 3;
    QTest::newRow("caseOffFindsLowerForUpper") << "xx abc"
                                               << "ABC" << true << false << false << 0 << 3;
    QTest::newRow("caseOnMissesOtherCase") << "xx ABC"
                                           << "abc" << true << true << false << 0 << -1;
    QTest::newRow("caseOnFindsSameCase") << "abc ABC"
                                         << "ABC" << true << true << false << 0 << 4;
    QTest::newRow("downStartsAtFindStart") << "abcabc"
                                           << "abc" << true << true << false << 1 << 3;
    QTest::newRow("downMatchAtFindStartCounts") << "abcabc"
                                                << "abc" << true << true << false << 3 << 3;
    QTest::newRow("downAtEndOfText") << "abc"
                                     << "abc" << true << true << false << 3 << -1;
    QTest::newRow("downBeyondText") << "abc"
                                    << "a" << true << true << false << 4 << -1;
    QTest::newRow("upEndsAtFindStart") << "abcabc"
                                       << "abc" << false << true << false << 6 << 3;
    // An upward match has to end at or before the start position. The second "abc" ends at 6, past
    // 5, so the first one is found; with 6 in the row above it still counts.
    QTest::newRow("upMatchMustEndBeforeFindStart") << "abcabc"
                                                   << "abc" << false << true << false << 5 << 0;
    QTest::newRow("upFromStartFindsNothing") << "abcabc"
                                             << "abc" << false << true << false << 0 << -1;
    // Matches could start at 0, 1 or 2. Searching up takes the last start, not the one that a
    // search from the front without overlaps would give.
    QTest::newRow("upOverlappingTakesLastStart") << "aaaa"
                                                 << "aa" << false << true << false << 4 << 2;
    QTest::newRow("wordAtStartOfText") << "cat catalog cat"
                                       << "cat" << true << true << true << 0 << 0;
    // From 1 on, the next "cat" is at 4, but "alog" follows it; the one at 12 stands alone.
    QTest::newRow("wordSkipsStartOfLongerWord") << "cat catalog cat"
                                                << "cat" << true << true << true << 1 << 12;
    QTest::newRow("wordBeforeLineBreak") << "dog\ncat\nx"
                                         << "cat" << true << true << true << 0 << 4;
    // QTextDocument separates its paragraphs with U+2029 and lines within one with U+2028, so text
    // taken from an editor can hold these instead of \n. Both have to end a word.
    QTest::newRow("wordBeforeParagraphSeparator")
        << QStringLiteral("dog\u2029cat\u2029x") << "cat" << true << true << true << 0 << 4;
    QTest::newRow("wordAfterLineSeparator")
        << QStringLiteral("dog\u2028cat") << "cat" << true << true << true << 0 << 4;
    // A no-break space joins what stands on either side, so "cat" here is only part of a longer
    // word.
    QTest::newRow("wordNotEndedByNoBreakSpace")
        << QStringLiteral("cat\u00A0x") << "cat" << true << true << true << 0 << -1;
    QTest::newRow("wordAfterTab") << "x\tcat"
                                  << "cat" << true << true << true << 0 << 2;
    QTest::newRow("wordInsideOtherWordMisses") << "concatenate"
                                               << "cat" << true << true << true << 0 << -1;
    QTest::newRow("wordDownAtEndOfText") << "cat"
                                         << "cat" << true << true << true << 3 << -1;
    QTest::newRow("wordUpFindsLastWord") << "cat catalog cat"
                                         << "cat" << false << true << true << 15 << 12;
    QTest::newRow("wordUpSkipsStartOfLongerWord") << "cat catalog cat"
                                                  << "cat" << false << true << true << 12 << 0;
    QTest::newRow("wordUpBeforeFirst") << "cat catalog cat"
                                       << "cat" << false << true << true << 0 << -1;
    QTest::newRow("wordCaseOff") << "Cat CATALOG"
                                 << "cat" << true << false << true << 0 << 0;
    // An empty search text matches nothing rather than every position, which the Replace All loop
    // relies on.
    QTest::newRow("emptySearchText") << "abc"
                                     << "" << true << true << false << 0 << -1;
    // Positions count UTF-16 units, one for each of these characters, not bytes. The "本" at 1 lies
    // before the start, so the one at 4 is found.
    QTest::newRow("fullWidthTextPositions") << "日本語の本"
                                            << "本" << true << true << false << 2 << 4;
}

void TextSearchTest::findsAsTheEditorPromises() {
    QFETCH(QString, text);
    QFETCH(QString, what);
    QFETCH(bool, down);
    QFETCH(bool, matchCase);
    QFETCH(bool, wholeWord);
    QFETCH(int, findStart);
    QFETCH(int, found);

    // 77 lies beyond every text in the table. If it is still there after a failed search, the
    // position was left untouched.
    SearchPosition position{findStart, 77};
    const int result =
        findInText(toU16(text), toU16(what), SearchOptions{down, matchCase, wholeWord}, position);
    QCOMPARE(result, found);
    if (found >= 0) {
        QCOMPARE(position.findStart, found);
        QCOMPARE(position.findEnd, found + static_cast<int>(what.size()));
    } else {
        QCOMPARE(position.findStart, findStart);
        QCOMPARE(position.findEnd, 77);
    }
}

void TextSearchTest::replaceAllInOnePassMatchesStepByStep_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("with");
    QTest::addColumn<bool>("matchCase");
    QTest::addColumn<bool>("wholeWord");
    QTest::addColumn<QString>("expected");

    QTest::newRow("replacementHoldsSearchText") << "banana"
                                                << "a"
                                                << "aa" << true << false << "baanaanaa";
    QTest::newRow("nothingMatches") << "banana"
                                    << "x"
                                    << "y" << true << false << "banana";
    // The replacement goes in as written: it does not take over the capital of the match.
    QTest::newRow("caseOff") << "Banana"
                             << "b"
                             << "c" << false << false << "canana";
    QTest::newRow("wholeWordsOnly") << "cat catalog cat"
                                    << "cat"
                                    << "dog" << true << true << "dog catalog dog";
    // The character in front of a match is the one in front of it once the
    // matches before it are replaced.
    QTest::newRow("deletionMakesNextAWord") << " a a"
                                            << " a"
                                            << "" << true << true << "";
    // After the first step the text is "y  a" and the search goes on at 2. The inserted space now
    // stands in front of the second " a", so it counts as a word too.
    QTest::newRow("insertedSpaceMakesNextAWord") << " a a"
                                                 << " a"
                                                 << "y " << true << true << "y y ";
}

void TextSearchTest::replaceAllInOnePassMatchesStepByStep() {
    QFETCH(QString, text);
    QFETCH(QString, what);
    QFETCH(QString, with);
    QFETCH(bool, matchCase);
    QFETCH(bool, wholeWord);
    QFETCH(QString, expected);

    const std::u16string old = toU16(text);
    const std::u16string result = applyPlan(old, toU16(what), toU16(with), matchCase, wholeWord);
    // Both ways are held against the written result, so a mistake they share would still be seen.
    QCOMPARE(fromU16(result), expected);
    QCOMPARE(fromU16(replaceStepByStep(old, toU16(what), toU16(with), matchCase, wholeWord)),
             expected);
}

void TextSearchTest::replaceAllInOnePassMatchesStepByStepOnRandomTexts() {
    // A fixed seed makes each run the same, and it is printed so that a failure can be repeated.
    // The remainders below are taken straight from the generator, whose sequence the C++ standard
    // fixes; that of the standard distributions differs between libraries.
    const unsigned seed = 20261215;
    qInfo("seed %u", seed);
    std::mt19937 random(seed);
    // Few characters make matches, overlaps and neighbouring matches frequent. The capital tests
    // the case option; the space and the line break test the word limits.
    const std::u16string alphabet = u"aAb \n";
    const std::u16string whats[] = {u"a", u"ab", u"a ", u"A", u" ", u"aa", u"b a"};
    const std::u16string withs[] = {u"", u"a", u"aa", u"x y", u" ", u"b"};
    for (int round = 0; round < 3000; ++round) {
        // Lengths run from 0 to 23, so empty texts and texts shorter than the search text occur as
        // well.
        std::u16string text(random() % 24, u'a');
        for (char16_t& c : text) {
            c = alphabet[random() % alphabet.size()];
        }
        const std::u16string& what = whats[random() % std::size(whats)];
        const std::u16string& with = withs[random() % std::size(withs)];
        const bool matchCase = random() % 2 == 0;
        const bool wholeWord = random() % 2 == 0;
        const std::u16string planned = applyPlan(text, what, with, matchCase, wholeWord);
        const std::u16string expected = replaceStepByStep(text, what, with, matchCase, wholeWord);
        // Compared by hand, so that the failure can name the inputs and not only the two results.
        // QFAIL leaves the test at the first difference.
        if (planned != expected) {
            QFAIL(qPrintable(QStringLiteral("round %1: \"%2\" \"%3\"->\"%4\" case %5 word %6")
                                 .arg(round)
                                 .arg(fromU16(text), fromU16(what), fromU16(with))
                                 .arg(matchCase)
                                 .arg(wholeWord)));
        }
    }
}

// Nothing here needs a widget or a display, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(TextSearchTest)
#include "text_search_test.moc"
