#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "platform/code_page.h"
#include "platform/cp932_table.h"

namespace tzo {
namespace {

struct AnsiCase {
    const char* name;
    std::u16string text;
    std::string ansi;
    bool usedDefault;
};

void PrintTo(const AnsiCase& c, std::ostream* os) {
    *os << c.name;
}

class WideToAnsiCases : public ::testing::TestWithParam<AnsiCase> {};

TEST_P(WideToAnsiCases, ConvertsToCp932) {
    bool usedDefault = !GetParam().usedDefault;
    EXPECT_EQ(wideToAnsi(GetParam().text, &usedDefault), GetParam().ansi);
    EXPECT_EQ(usedDefault, GetParam().usedDefault);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, WideToAnsiCases,
    ::testing::Values(AnsiCase{"Ascii", u"report.txt", "report.txt", false},
                      AnsiCase{"BackslashAndTildeStayAscii", u"a\\b~", "a\\b~", false},
                      AnsiCase{"Hiragana", u"あ", "\x82\xa0", false},
                      AnsiCase{"HalfWidthKatakanaIsOneByte", u"ｱｲ", "\xb1\xb2", false},
                      AnsiCase{"KanjiInName", u"日本語", "\x93\xfa\x96\x7b\x8c\xea", false},
                      AnsiCase{"EuroSignHasNoMapping", u"a€b", "a?b", true},
                      AnsiCase{"SurrogatePairIsOneQuestionMark", u"x\U0001F600y", "x?y", true},
                      AnsiCase{"LoneSurrogateBecomesQuestionMark",
                               std::u16string(u"a") + char16_t(0xD800) + u"b", "a?b", true},
                      AnsiCase{"EmbeddedZeroIsKept", std::u16string(u"a\0b", 3),
                               std::string("a\0b", 3), false}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(CodePage, AnsiRoundTripOfJapaneseText) {
    std::u16string text = u"テキスト、ｶﾀｶﾅ、漢字、ASCII 123";
    EXPECT_EQ(ansiToWide(wideToAnsi(text)), text);
}

TEST(CodePage, InvalidAnsiBytesBecomeReplacementCharacters) {
    // 0x82 is a lead byte; 0x20 cannot follow it. 0xFD never starts a character.
    EXPECT_EQ(ansiToWide("a\x82 b"), u"a\uFFFD b");
    EXPECT_EQ(ansiToWide("\xfd"), u"\uFFFD");
    EXPECT_EQ(ansiToWide("x\x82"), u"x\uFFFD");
}

struct Utf8Case {
    const char* name;
    std::string bytes;
    std::u16string text;
};

void PrintTo(const Utf8Case& c, std::ostream* os) {
    *os << c.name;
}

class Utf8ToWideCases : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8ToWideCases, DecodesWithReplacementOfEachMaximalSubpart) {
    EXPECT_EQ(utf8ToWide(GetParam().bytes), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, Utf8ToWideCases,
    ::testing::Values(Utf8Case{"Ascii", "abc", u"abc"},
                      Utf8Case{"ThreeByteCharacter", "\xe3\x81\x82", u"あ"},
                      Utf8Case{"FourByteCharacterBecomesSurrogatePair", "\xf0\x9f\x98\x80",
                               u"\U0001F600"},
                      Utf8Case{"LoneContinuationByte", "a\x80z", u"a\uFFFDz"},
                      Utf8Case{"TruncatedSequenceIsOneReplacement", "a\xe3\x81", u"a\uFFFD"},
                      Utf8Case{"OverlongTwoByteIsTwoReplacements", "\xc0\xaf", u"\uFFFD\uFFFD"},
                      Utf8Case{"EncodedSurrogateIsRejected", "\xed\xa0\x80", u"\uFFFD\uFFFD\uFFFD"},
                      Utf8Case{"ByteOrderMarkIsKept", "\xef\xbb\xbfx", u"\uFEFFx"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(CodePage, Utf8RoundTripAndLoneSurrogates) {
    std::u16string text = u"mixed 日本 \U0001F600 end";
    EXPECT_EQ(utf8ToWide(wideToUtf8(text)), text);
    EXPECT_EQ(wideToUtf8(std::u16string(1, char16_t(0xDC00))), "\xef\xbf\xbd");
}

// The converters of text contents keep what they cannot decode and write
// it back; the general converters above stay as they were.
TEST(TextCodePage, UndecodableBytesAreKeptAndWrittenBack) {
    const std::u16string utf8 = utf8TextToWide("\xff\xfe\xc3 \xed\xb2\x80");
    EXPECT_EQ(utf8, u"\xDCFF\xDCFE\xDCC3 \xDCED\xDCB2\xDC80");
    std::vector<std::uint8_t> out;
    appendUtf8Text(utf8, out);
    EXPECT_EQ(std::string(out.begin(), out.end()), "\xff\xfe\xc3 \xed\xb2\x80");

    const std::u16string ansi = ansiTextToWide("\x82\xa0\x80\x85\x40\xff");
    EXPECT_EQ(ansi, u"あ\xDC80\xDC85@\xDCFF");
    out.clear();
    appendAnsiText(ansi, out);
    EXPECT_EQ(std::string(out.begin(), out.end()), "\x82\xa0\x80\x85\x40\xff");

    EXPECT_EQ(utf8ToWide("\xff"), u"\uFFFD");
    EXPECT_EQ(wideToUtf8(u"\xDCFF"), "\xef\xbf\xbd");
    EXPECT_EQ(wideToAnsi(u"\xDCFF"), "?");
}

// Every byte that decodes alone is written back as itself, so that no
// single byte needs to be kept.
TEST(TextCodePage, EverySingleAnsiByteComesBack) {
    for (unsigned b = 1; b < 0x100; ++b) {
        const std::string byte(1, static_cast<char>(b));
        bool changes = false;
        std::vector<std::uint8_t> out;
        appendAnsiText(ansiTextToWide(byte, &changes), out);
        ASSERT_EQ(std::string(out.begin(), out.end()), byte) << b;
        ASSERT_FALSE(changes) << b;
    }
}

// A text of several megabytes is measured and decoded in pieces cut at bytes
// below 0x40; it must come out as if decoded in one go, and report a
// duplicate code wherever it lies.
struct LargeAnsiCase {
    const char* name;
    bool lineBreaks;     // lines end in CR LF; otherwise no byte below 0x40 until the end
    bool keptBytes;      // bytes that decode to nothing: 0x80, 0xFF, a lead before a break or '@'
    bool duplicateLast;  // one code that saving writes differently, near the end
};

class LargeAnsiText : public ::testing::TestWithParam<LargeAnsiCase> {};

TEST_P(LargeAnsiText, DecodesAsInOneGo) {
    const LargeAnsiCase& c = GetParam();
    std::mt19937 random(7);
    const std::u16string characters = u"あいうえお漢字テキストｱｲｳABCxyz";
    std::string bytes;
    std::u16string expected;
    const auto add = [&](std::string_view code, std::u16string_view text) {
        bytes.append(code);
        expected.append(text);
    };
    while (bytes.size() < (std::size_t{9} << 19)) {
        for (int i = 0; i < 40; ++i) {
            const std::u16string one(1, characters[random() % characters.size()]);
            add(wideToAnsi(one), one);
        }
        if (c.keptBytes) {
            switch (random() % 4) {
                case 0:
                    add("\x80", u"\xDC80");
                    break;
                case 1:
                    add("\xff", u"\xDCFF");
                    break;
                case 2:
                    add("\x85@", u"\xDC85@");
                    break;
                default:
                    add(c.lineBreaks ? "\x82\r" : "\x82@", c.lineBreaks ? u"\xDC82\r" : u"\xDC82@");
            }
        }
        if (c.lineBreaks) {
            add("\r\n", u"\r\n");
        }
    }
    if (c.duplicateLast) {
        add("\x87\x90", u"\u2252");
    }
    add("\n", u"\n");

    bool changes = false;
    const std::u16string decoded = ansiTextToWide(bytes, &changes);
    ASSERT_EQ(decoded.size(), expected.size());
    EXPECT_TRUE(decoded == expected);
    EXPECT_LT(decoded.capacity(), expected.size() + 64) << "room was kept for every byte";
    EXPECT_EQ(changes, c.duplicateLast);
}

INSTANTIATE_TEST_SUITE_P(Cases, LargeAnsiText,
                         ::testing::Values(LargeAnsiCase{"Lines", true, false, false},
                                           LargeAnsiCase{"LinesWithKeptBytes", true, true, false},
                                           LargeAnsiCase{"DuplicateInTheLastPiece", true, true,
                                                         true},
                                           LargeAnsiCase{"NoCutBeforeTheEnd", false, true, true}),
                         [](const auto& p) { return std::string(p.param.name); });

// A long text is encoded to CP932 on all cores, each piece within the most
// room it may take, the pieces then moved together. The bytes must be those
// of the text encoded in short runs one after the other, and none of the
// text may stay behind in the room past the end.
struct LongAnsiCase {
    const char* name;
    std::u16string line;  // repeated to half a million units and more
};

void PrintTo(const LongAnsiCase& c, std::ostream* os) {
    *os << c.name;
}

class LongAnsiText : public ::testing::TestWithParam<LongAnsiCase> {};

TEST_P(LongAnsiText, EncodesAsInShortRuns) {
    std::u16string text;
    while (text.size() < 500000) {
        text += GetParam().line;
    }
    const std::u16string_view view(text);
    std::vector<std::uint8_t> expected;
    for (std::size_t at = 0; at < view.size();) {
        std::size_t run = std::min<std::size_t>(1000, view.size() - at);
        if (at + run < view.size() && view[at + run - 1] >= 0xD800 && view[at + run - 1] < 0xDC00) {
            --run;  // a pair stays whole
        }
        appendAnsiText(view.substr(at, run), expected);
        at += run;
    }

    constexpr std::uint8_t kUntouched = 0xA5;
    std::vector<std::uint8_t> room(text.size() * kAnsiRoomPerUnit, kUntouched);
    const std::uint8_t* end = writeAnsiText(view, room.data());
    ASSERT_EQ(static_cast<std::size_t>(end - room.data()), expected.size());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), room.data()));
    const auto leftOver =
        std::find_if(room.begin() + static_cast<std::ptrdiff_t>(expected.size()), room.end(),
                     [](std::uint8_t b) { return b != kUntouched && b != 0; });
    EXPECT_EQ(leftOver, room.end()) << "text left at " << (leftOver - room.begin());
}

INSTANTIATE_TEST_SUITE_P(Cases, LongAnsiText,
                         ::testing::Values(LongAnsiCase{"TwoBytesEach", u"日本語のテキスト\r\n"},
                                           LongAnsiCase{"HalfWidthKatakana", u"ｱｲｳ漢字 x\r\n"},
                                           LongAnsiCase{"UnmappedPairsAndKeptBytes",
                                                        u"\u00E0\U0001F600\xDC80字\r\n"}),
                         [](const auto& p) { return std::string(p.param.name); });

// The kinds of lead byte that the counting kernels look up must say of every
// two bytes what decoding them does: one character, or one for each byte.
TEST(CodePage, PairKindsTellTheBytesThatDecodeTogether) {
    const std::optional<BytePairKinds>& kinds = detail::cp932Table().pairKinds;
    ASSERT_TRUE(kinds.has_value());
    int wrong = 0;
    for (unsigned first = 0; first < 0x100; ++first) {
        for (unsigned second = 0; second < 0x100; ++second) {
            const char two[] = {static_cast<char>(first), static_cast<char>(second)};
            const bool together = ansiTextToWide(std::string_view(two, 2)).size() == 1;
            if (kinds->together(static_cast<std::uint8_t>(first),
                                static_cast<std::uint8_t>(second)) != together) {
                ADD_FAILURE() << std::hex << first << ' ' << second << ": " << together;
                if (++wrong == 10) {
                    return;
                }
            }
        }
    }
}

TEST(CodePage, CharacterStartsCountInvalidBytesSingly) {
    EXPECT_EQ(utf8CharacterStarts("aあb"), (std::vector<std::size_t>{0, 1, 4}));
    EXPECT_EQ(utf8CharacterStarts("a\xff\xe3\x81"), (std::vector<std::size_t>{0, 1, 2, 3}));
    EXPECT_TRUE(utf8CharacterStarts("").empty());
}

}  // namespace
}  // namespace tzo
