#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "formats/text_detector.h"
#include "platform/utf8_survey.h"
#include "text_test_support.h"

namespace tzo {
namespace {

using test::Bytes;
using test::hexBytes;

Bytes repeated(std::uint8_t byte, std::size_t count, std::uint8_t last) {
    Bytes out(count + 1, byte);
    out.back() = last;
    return out;
}

struct DetectionCase {
    std::string name;
    Bytes bytes;
    TextCode expected;
    std::string fixture = {};  // when set, the bytes come from this sample file
};

void PrintTo(const DetectionCase& c, std::ostream* os) {
    *os << c.name;
}

class TextDetection : public ::testing::TestWithParam<DetectionCase> {};

TEST_P(TextDetection, GivesTheExpectedCode) {
    const DetectionCase& c = GetParam();
    Bytes bytes = c.fixture.empty() ? c.bytes : test::textFixture(c.fixture);
    ASSERT_TRUE(c.fixture.empty() || !bytes.empty()) << c.fixture;
    EXPECT_EQ(detectTextCode(bytes.data(), static_cast<std::int32_t>(bytes.size())), c.expected);
    // As when a file is opened: with a survey of the same bytes.
    const Utf8Survey survey(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    EXPECT_EQ(detectTextCode(bytes.data(), static_cast<std::int32_t>(bytes.size()), &survey),
              c.expected);
}

// Scores: Shift_JIS and EUC-JP start at 1.0 and lose a tenth per half-width
// katakana (EUC-JP also per JIS X 0212 character); the lower score loses and
// a tie goes to Shift_JIS.
const DetectionCase kDetectionCases[] = {
    {"Empty", {}, TextCode::ascii},
    {"PlainAscii", hexBytes("48 65 6c 6c 6f 2c 20 77 6f 72 6c 64 0d 0a"), TextCode::ascii},
    {"EscapeAsLastByteIsStillAscii", hexBytes("61 62 1b"), TextCode::ascii},
    {"JisEscapeDollar", hexBytes("61 1b 24 42 30 22 1b 28 42"), TextCode::jis},
    {"JisEscapeParenthesis", hexBytes("1b 28 49 31"), TextCode::jis},
    // The escape counts only in the 7-bit part before the first 8-bit byte.
    {"JisEscapeAfterEightBitByteIgnored", hexBytes("82 a0 1b 24 42"), TextCode::shiftJis},
    {"JisEscapeAfterZeroIgnored", hexBytes("00 1b 24 42"), TextCode::unknown},
    {"Utf8WithoutMark", hexBytes("e6 97 a5 e6 9c ac"), TextCode::utf8},
    {"Utf8WithMark", hexBytes("ef bb bf 61"), TextCode::utf8WithMark},
    {"Utf8MarkAlone", hexBytes("ef bb bf"), TextCode::utf8WithMark},
    {"Utf8FiveByteFormAccepted", hexBytes("f8 88 80 80 80"), TextCode::utf8},
    {"Utf8CutSequenceIsShiftJis", hexBytes("e6 97"), TextCode::shiftJis},
    {"Utf8OverlongLeadIsUnknown", hexBytes("c0 80"), TextCode::unknown},
    // A file the editor saved ends with its terminator, so a zero byte follows
    // the text; only the UTF-16 marks are recognised before it.
    {"Utf8WithMarkAndTerminator", hexBytes("ef bb bf 61 00"), TextCode::unknown},
    {"ZeroByteInAscii", hexBytes("61 62 00 63 64"), TextCode::unknown},
    {"Utf16LeWithoutMark", hexBytes("41 00 42 00"), TextCode::unknown},
    {"Utf16LeMark", hexBytes("ff fe 41 00 00 00"), TextCode::utf16LeMark},
    {"Utf16LeMarkOfThreeBytes", hexBytes("ff fe 00"), TextCode::utf16LeMark},
    {"Utf16BeMark", hexBytes("fe ff 00 41 00 00"), TextCode::utf16BeMark},
    {"Utf32LeMark", hexBytes("ff fe 00 00"), TextCode::utf32LeMark},
    {"Utf16LeStartingWithZeroCharacterLooksUtf32", hexBytes("ff fe 00 00 41 00"),
     TextCode::utf32LeMark},
    {"Utf32BeMark", hexBytes("00 00 fe ff 00 00 00 41"), TextCode::utf32BeMark},
    {"ShiftJisHiragana", hexBytes("82 a0"), TextCode::shiftJis},
    {"ShiftJisLeadAtEndWhileEucSkipsIt", hexBytes("82 a0 82"), TextCode::eucJp},
    {"ShiftJisLeadAtEndAndEucBroken", hexBytes("82 a0 a4 41 e0"), TextCode::unknown},
    {"ShiftJisBadTrailByte", hexBytes("82 20"), TextCode::eucJp},
    {"ValidInBothWithoutKanaTiesToShiftJis", hexBytes("e0 a1 e1 a2"), TextCode::shiftJis},
    {"HalfWidthKanaLowerShiftJisBelowEuc", hexBytes("b1 b2 b3"), TextCode::eucJp},
    {"HalfWidthKanaWithKanjiEucRejects", hexBytes("b1 82 a0"), TextCode::shiftJis},
    // 0.9 to the power of the kana count bottoms out in the smallest
    // subnormal numbers but never reaches zero.
    {"ManyHalfWidthKanaStayShiftJis", repeated(0xB1, 20001, 0x41), TextCode::shiftJis},
    {"EucHalfWidthKanaOutscoresShiftJis", hexBytes("a4 a2 8e b1"), TextCode::eucJp},
    {"EucHalfWidthKanaAloneLosesToShiftJis", hexBytes("8e b1"), TextCode::shiftJis},
    {"EucHalfWidthKanaBadSecondByte", hexBytes("8e 41"), TextCode::shiftJis},
    {"EucSupplementaryKanjiOutscoresShiftJis", hexBytes("a4 a2 8f b0 a1"), TextCode::eucJp},
    {"EucSupplementaryKanjiCutOffIsSkipped", hexBytes("a4 a2 8f b0"), TextCode::eucJp},
    {"EucSupplementaryKanjiBadThirdByte", hexBytes("8f b0 41"), TextCode::shiftJis},
    {"ByteFfOnlyEucPassesOver", hexBytes("ff"), TextCode::eucJp},
    // Runs of 7-bit text are passed eight bytes at a time, up to a zero or
    // 8-bit byte.
    {"ZeroAfterALongAsciiRun",
     hexBytes("82 a0 61 61 61 61 61 61 61 61 61 61 00 61 61 61 61 61 61 61 61 61 61"),
     TextCode::unknown},
    {"KanaBetweenLongAsciiRuns",
     hexBytes("61 61 61 61 61 61 61 61 61 61 b1 b2 61 61 61 61 61 61 61 61 61 61"),
     TextCode::eucJp},
    {"ShiftJisSample", {}, TextCode::shiftJis, "shift_jis.txt"},
    {"EucJpSample", {}, TextCode::eucJp, "euc_jp.txt"},
    {"Iso2022JpSample", {}, TextCode::jis, "iso_2022_jp.txt"},
    {"Utf8Sample", {}, TextCode::utf8, "utf8.txt"},
    {"Utf8WithMarkSample", {}, TextCode::utf8WithMark, "utf8_mark.txt"},
    {"Utf16LeWithMarkSample", {}, TextCode::utf16LeMark, "utf16le_mark.txt"},
    {"Utf16BeWithMarkSample", {}, TextCode::utf16BeMark, "utf16be_mark.txt"},
};

INSTANTIATE_TEST_SUITE_P(Cases, TextDetection, ::testing::ValuesIn(kDetectionCases),
                         test::CaseName());

// A text of several megabytes is scanned in pieces side by side, cut before
// bytes below 0x40; the outcome must be that of one scan over all of it.
constexpr std::size_t kLargeText = std::size_t{9} << 19;

Bytes& append(Bytes& bytes, std::string_view hex, std::size_t times = 1) {
    const Bytes one = hexBytes(hex);
    for (std::size_t i = 0; i < times; ++i) {
        bytes.insert(bytes.end(), one.begin(), one.end());
    }
    return bytes;
}

// Shift_JIS lines, which EUC-JP rejects.
Bytes shiftJisLines() {
    Bytes bytes;
    return append(bytes, "82 a0 82 a2 8a bf 8e 9a 0d 0a", kLargeText / 10 + 1);
}

// EUC-JP hiragana with one lead byte cut off by a line break past the middle,
// the only place to cut: EUC-JP breaks there, though its piece ends with
// the lead byte. Shift_JIS reads the hiragana as half-width katakana.
Bytes eucLeadBeforeTheOnlyCut() {
    Bytes bytes;
    append(bytes, "a4 a2", kLargeText / 4 + 1000);
    append(bytes, "a4 0d 0a");
    append(bytes, "a4 a2", kLargeText / 4);
    return bytes;
}

// Valid in both; what lowers each likelihood lies in a different piece:
// EUC-JP's 150 half-width katakana at the start, Shift_JIS's 200 at the end.
Bytes kanaInBothHalves() {
    Bytes bytes;
    append(bytes, "8e b1", 150);
    append(bytes, "61 62 63 64 65 66 67 68 0d 0a", kLargeText / 10 + 1);
    return append(bytes, "a4 a2", 100);
}

struct LargeDetectionCase {
    std::string name;
    Bytes (*make)();
    TextCode expected;
};

void PrintTo(const LargeDetectionCase& c, std::ostream* os) {
    *os << c.name;
}

class LargeTextDetection : public ::testing::TestWithParam<LargeDetectionCase> {};

TEST_P(LargeTextDetection, GivesWhatOneScanGives) {
    const Bytes bytes = GetParam().make();
    EXPECT_EQ(detectTextCode(bytes.data(), static_cast<std::int32_t>(bytes.size())),
              GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LargeTextDetection,
    ::testing::Values(LargeDetectionCase{"ShiftJisLines", shiftJisLines, TextCode::shiftJis},
                      LargeDetectionCase{"EucLeadBeforeTheOnlyCut", eucLeadBeforeTheOnlyCut,
                                         TextCode::shiftJis},
                      LargeDetectionCase{"KanaInBothHalves", kanaInBothHalves, TextCode::eucJp}),
    test::CaseName());

TEST(TextDetectionCount, BytesAtOrBeyondTheCountAreNotRead) {
    const Bytes bytes = hexBytes("61 62 00 82");
    EXPECT_EQ(detectTextCode(bytes.data(), 2), TextCode::ascii);
    EXPECT_EQ(detectTextCode(bytes.data(), 3), TextCode::unknown);
    EXPECT_EQ(detectTextCode(bytes.data(), -1), TextCode::ascii);
    EXPECT_EQ(detectTextCode(nullptr, 0), TextCode::ascii);
}

TEST(TextDetectionCount, LengthIsCutToItsLow32Bits) {
    EXPECT_EQ(detectionCount(100), 100);
    EXPECT_EQ(detectionCount((std::uint64_t{1} << 32) + 5), 5);
    EXPECT_LT(detectionCount(std::uint64_t{3} << 30), 0);
}

}  // namespace
}  // namespace tzo
