#include <gtest/gtest.h>

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "formats/chunk_pipeline.h"
#include "formats/text_encoding.h"
#include "platform/utf8_survey.h"
#include "text_test_support.h"

namespace tzo {
namespace {

using test::Bytes;
using test::hexBytes;
using enum TextEncoding;

constexpr TextEncoding kAllEncodings[] = {ANSI, UTF16LE, UTF16BE, UTF8};

std::string encodingName(TextEncoding encoding) {
    switch (encoding) {
        case ANSI:
            return "ANSI";
        case UTF16LE:
            return "UTF16LE";
        case UTF16BE:
            return "UTF16BE";
        case UTF8:
            return "UTF8";
    }
    return "value " + std::to_string(static_cast<int>(encoding));
}

Bytes finished(TextEncoder&& encoder) {
    const ScratchBytes bytes = std::move(encoder).finish();
    return Bytes(bytes.data(), bytes.data() + bytes.size());
}

Bytes concat(const Bytes& a, const Bytes& b) {
    Bytes out = a;
    out.insert(out.end(), b.begin(), b.end());
    return out;
}

// ---- Decoding -------------------------------------------------------------

struct DecodeCase {
    std::string name;
    TextEncoding encoding;
    Bytes bytes;
    std::u16string text;
    bool cutAtZero = false;
};

void PrintTo(const DecodeCase& c, std::ostream* os) {
    *os << c.name;
}

class Decoding : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(Decoding, GivesTheTextUpToTheFirstZero) {
    const DecodeCase& c = GetParam();
    const DecodedText decoded = decodeText(c.encoding, c.bytes);
    EXPECT_EQ(decoded.text, c.text);
    EXPECT_EQ(decoded.cutAtZero, c.cutAtZero);
}

const DecodeCase kDecodeCases[] = {
    {"AnsiEmpty", ANSI, {}, u""},
    {"AnsiKanaAndHiragana", ANSI, hexBytes("41 b1 82 a0"), u"Aｱあ"},
    {"AnsiBackslashAndTildeStayAscii", ANSI, hexBytes("5c 7e"), u"\\~"},
    // Bytes that start no code are kept as U+DC00 + byte.
    {"AnsiInvalidByteKept", ANSI, hexBytes("41 80 42"),
     u"A\xDC80"
     u"B"},
    {"AnsiLeadByteAtEndKept", ANSI, hexBytes("41 82"), u"A\xDC82"},
    {"AnsiLeadByteBeforeAsciiKept", ANSI, hexBytes("82 41"),
     u"\xDC82"
     u"A"},
    {"AnsiLeadByteDoesNotSwallowZero", ANSI, hexBytes("41 82 00 43"), u"A\xDC82", true},
    {"AnsiTerminator", ANSI, hexBytes("41 00"), u"A"},
    {"AnsiTrailingZerosLoseNothing", ANSI, hexBytes("41 00 00 00"), u"A"},
    {"AnsiDuplicateCodeDecodes", ANSI, hexBytes("87 90"), u"\u2252"},
    {"AnsiEmbeddedZero", ANSI, hexBytes("41 00 42 00"), u"A", true},
    {"UnconvertibleValueReadsAsAnsi", kUnconvertibleEncoding, hexBytes("82 a0"), u"あ"},
    {"NegativeValueReadsAsAnsi", static_cast<TextEncoding>(-1), hexBytes("82 a0"), u"あ"},
    {"Utf8Empty", UTF8, {}, u""},
    {"Utf8MarkKeptAsCharacter", UTF8, hexBytes("ef bb bf 61"), u"\uFEFFa"},
    {"Utf8SavedWithMarkAndTerminator", UTF8, hexBytes("ef bb bf 61 00"), u"\uFEFFa"},
    {"Utf8SupplementaryCharacter", UTF8, hexBytes("f0 9f 98 80"), u"\U0001F600"},
    {"Utf8InvalidSequenceKept", UTF8, hexBytes("61 c3 28"), u"a\xDCC3("},
    {"Utf8OverlongFormKept", UTF8, hexBytes("c0 af"), u"\xDCC0\xDCAF"},
    {"Utf8EncodedSurrogateKept", UTF8, hexBytes("ed b2 80"), u"\xDCED\xDCB2\xDC80"},
    {"Utf8CutSequenceBeforeZero", UTF8, hexBytes("e3 81 00 62"), u"\xDCE3\xDC81", true},
    {"Utf8EmbeddedZero", UTF8, hexBytes("61 00 62"), u"a", true},
    {"Utf16LeEmpty", UTF16LE, {}, u""},
    {"Utf16LeMarkKeptAsCharacter", UTF16LE, hexBytes("ff fe 41 00 42 30"), u"\uFEFFAあ"},
    {"Utf16LeOddByteKept", UTF16LE, hexBytes("41 00 42"), u"A\xDC42"},
    {"Utf16LeSingleByteKept", UTF16LE, hexBytes("41"), u"\xDC41"},
    {"Utf16LeOddByteAfterTerminatorIsCut", UTF16LE, hexBytes("41 00 00 00 42"), u"A", true},
    {"Utf16LeOddZeroAfterTerminatorIsCut", UTF16LE, hexBytes("41 00 00 00 00"), u"A", true},
    {"Utf16LeZeroByteIsNotAZeroUnit", UTF16LE, hexBytes("00 41 41 00"), u"\u4100A"},
    {"Utf16LeEmbeddedZero", UTF16LE, hexBytes("41 00 00 00 42 00"), u"A", true},
    // A lone surrogate of the data is kept as its two bytes, in file order,
    // so that it cannot be taken for a kept byte.
    {"Utf16LeLoneSurrogateKeptAsBytes", UTF16LE, hexBytes("00 d8 41 00"),
     u"\xDC00\xDCD8"
     u"A"},
    {"Utf16LeLoneLowSurrogateKeptAsBytes", UTF16LE, hexBytes("80 dc"), u"\xDC80\xDCDC"},
    {"Utf16BeLoneSurrogatesKeptAsBytes", UTF16BE, hexBytes("dc 80 d8 3d"),
     u"\xDCDC\xDC80\xDCD8\xDC3D"},
    {"Utf16BeEmpty", UTF16BE, {}, u""},
    {"Utf16BeMarkKeptAsCharacter", UTF16BE, hexBytes("fe ff 00 41 30 42"), u"\uFEFFAあ"},
    {"Utf16BeOddByteKept", UTF16BE, hexBytes("00 41 00"), u"A\xDC00"},
    {"Utf16BeSurrogatePair", UTF16BE, hexBytes("d8 3d de 00"), u"\U0001F600"},
    {"Utf16BeEmbeddedZero", UTF16BE, hexBytes("00 41 00 00 00 42"), u"A", true},
    {"Utf16BeTrailingZerosLoseNothing", UTF16BE, hexBytes("00 41 00 00 00 00"), u"A"},
};

INSTANTIATE_TEST_SUITE_P(Cases, Decoding, ::testing::ValuesIn(kDecodeCases), test::CaseName());

// UTF-16 data is scanned for its terminator in blocks; a zero at every
// position of every length up to a few blocks finds each block's tail.
TEST(DecodingUtf16, StopsAtAZeroUnitAnywhere) {
    for (TextEncoding encoding : {UTF16LE, UTF16BE}) {
        for (std::size_t units = 1; units <= 200; ++units) {
            std::u16string text(units, u'\0');
            for (std::size_t i = 0; i < units; ++i) {
                text[i] = static_cast<char16_t>(0x3041 + i);  // both bytes non-zero
            }
            const Bytes terminated = encodeText(encoding, text);
            const Bytes unterminated(terminated.begin(), terminated.end() - 2);
            ASSERT_EQ(decodeText(encoding, terminated).text, text) << units;
            ASSERT_EQ(decodeText(encoding, unterminated).text, text) << units;
            for (std::size_t zero = 0; zero < units; ++zero) {
                Bytes bytes = unterminated;
                bytes[2 * zero] = bytes[2 * zero + 1] = 0;
                const DecodedText decoded = decodeText(encoding, bytes);
                ASSERT_EQ(decoded.text, text.substr(0, zero))
                    << units << " units, zero at " << zero;
                ASSERT_EQ(decoded.cutAtZero, zero + 1 < units)
                    << units << " units, zero at " << zero;
            }
        }
    }
}

// ---- Encoding -------------------------------------------------------------

struct EncodeCase {
    std::string name;
    TextEncoding encoding;
    std::u16string text;
    Bytes bytes;
};

void PrintTo(const EncodeCase& c, std::ostream* os) {
    *os << c.name;
}

class Encoding : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(Encoding, EndsWithTheTerminator) {
    const EncodeCase& c = GetParam();
    EXPECT_EQ(encodeText(c.encoding, c.text), c.bytes);
}

const EncodeCase kEncodeCases[] = {
    {"AnsiEmpty", ANSI, u"", hexBytes("00")},
    {"AnsiKanaAndHiragana", ANSI, u"Aｱあ", hexBytes("41 b1 82 a0 00")},
    {"AnsiMissingCharacterBecomesQuestionMark", ANSI, u"A한B", hexBytes("41 3f 42 00")},
    {"AnsiSurrogatePairIsOneQuestionMark", ANSI, u"A\U0001F600B", hexBytes("41 3f 42 00")},
    {"AnsiLoneSurrogateIsQuestionMark", ANSI, u"A\xDC00", hexBytes("41 3f 00")},
    {"AnsiByteOrderMarkHasNoMapping", ANSI, u"\uFEFFa", hexBytes("3f 61 00")},
    {"UnconvertibleValueWritesAnsi", kUnconvertibleEncoding, u"あ", hexBytes("82 a0 00")},
    {"Utf8Empty", UTF8, u"", hexBytes("00")},
    {"Utf8ByteOrderMark", UTF8, u"\uFEFFa", hexBytes("ef bb bf 61 00")},
    {"Utf8SupplementaryCharacter", UTF8, u"\U0001F600", hexBytes("f0 9f 98 80 00")},
    {"Utf8LoneSurrogateBecomesReplacement", UTF8, u"\xD800", hexBytes("ef bf bd 00")},
    {"Utf16LeEmpty", UTF16LE, u"", hexBytes("00 00")},
    {"Utf16LeText", UTF16LE, u"Aあ", hexBytes("41 00 42 30 00 00")},
    {"Utf16BeEmpty", UTF16BE, u"", hexBytes("00 00")},
    {"Utf16BeText", UTF16BE, u"Aあ", hexBytes("00 41 30 42 00 00")},
    {"Utf16BeSurrogatePair", UTF16BE, u"\U0001F600", hexBytes("d8 3d de 00 00 00")},
    // A lone U+DC80…U+DCFF (in UTF-16 from U+DC00) is a kept byte; within a
    // pair the same unit is a character's second half.
    {"AnsiKeptBytes", ANSI, u"A\xDC80\xDCFF", hexBytes("41 80 ff 00")},
    {"AnsiLowSurrogateBelowKeptRange", ANSI, u"\xDC7F", hexBytes("3f 00")},
    {"Utf8KeptBytes", UTF8, u"\xDCFF\xDCFE\xDCC3", hexBytes("ff fe c3 00")},
    {"Utf8PairEndingInKeptRange", UTF8, u"\U00010080", hexBytes("f0 90 82 80 00")},
    {"Utf16LeKeptBytes", UTF16LE, u"A\xDC00\xDC7A", hexBytes("41 00 00 7a 00 00")},
    {"Utf16BePairEndingInKeptRange", UTF16BE, u"\U00010080", hexBytes("d8 00 dc 80 00 00")},
    {"Utf16LeOtherLoneSurrogateStays", UTF16LE, u"\xDE00\xD800", hexBytes("00 de 00 d8 00 00")},
};

INSTANTIATE_TEST_SUITE_P(Cases, Encoding, ::testing::ValuesIn(kEncodeCases), test::CaseName());

// ---- Marks when saving ------------------------------------------------------

struct FileCase {
    std::string name;
    TextEncoding encoding;
    TextFileKind kind;
    std::u16string text;
    Bytes bytes;
    std::size_t terminators = 1;
};

void PrintTo(const FileCase& c, std::ostream* os) {
    *os << c.name;
}

class SavedBytes : public ::testing::TestWithParam<FileCase> {};

TEST_P(SavedBytes, CarryTheMarkTheFileKindAsksFor) {
    const FileCase& c = GetParam();
    EXPECT_EQ(encodeForFile(c.encoding, c.text, c.kind, c.terminators), c.bytes);
}

constexpr TextFileKind kPlain = TextFileKind::plain;
constexpr TextFileKind kEncrypted = TextFileKind::encrypted;

const FileCase kFileCases[] = {
    {"PlainAnsiEmpty", ANSI, kPlain, u"", hexBytes("00")},
    {"PlainUtf8Empty", UTF8, kPlain, u"", hexBytes("00")},
    {"PlainUtf16LeEmpty", UTF16LE, kPlain, u"", hexBytes("00 00")},
    {"PlainUtf16BeEmpty", UTF16BE, kPlain, u"", hexBytes("00 00")},
    {"EncryptedAnsiEmpty", ANSI, kEncrypted, u"", hexBytes("00")},
    {"EncryptedUtf8Empty", UTF8, kEncrypted, u"", hexBytes("ef bb bf 00")},
    {"EncryptedUtf16LeEmpty", UTF16LE, kEncrypted, u"", hexBytes("ff fe 00 00")},
    {"EncryptedUtf16BeEmpty", UTF16BE, kEncrypted, u"", hexBytes("fe ff 00 00")},
    {"PlainUtf16LeTypedTextHasNoMark", UTF16LE, kPlain, u"A", hexBytes("41 00 00 00")},
    {"EncryptedUtf16LeTypedTextGetsMark", UTF16LE, kEncrypted, u"A", hexBytes("ff fe 41 00 00 00")},
    {"PlainUtf8LoadedWithMarkKeepsOneMark", UTF8, kPlain, u"\uFEFFa", hexBytes("ef bb bf 61 00")},
    {"EncryptedUtf8LoadedWithMarkKeepsOneMark", UTF8, kEncrypted, u"\uFEFFa",
     hexBytes("ef bb bf 61 00")},
    {"PlainUtf16LeLoadedWithMark", UTF16LE, kPlain, u"\uFEFFa", hexBytes("ff fe 61 00 00 00")},
    {"PlainUtf16BeLoadedWithMark", UTF16BE, kPlain, u"\uFEFFa", hexBytes("fe ff 00 61 00 00")},
    // U+FEFF has no ANSI form: it is written as "?", which is not a mark.
    {"PlainAnsiLoadedWithMark", ANSI, kPlain, u"\uFEFFa", hexBytes("3f 61 00")},
    {"EncryptedAnsiLoadedWithMark", ANSI, kEncrypted, u"\uFEFFa", hexBytes("3f 61 00")},
    {"OnlyTheFirstUFeffIsTheMark", UTF8, kEncrypted, u"\uFEFF\uFEFFa",
     hexBytes("ef bb bf ef bb bf 61 00")},
    // Only U+FEFF makes a mark: characters or kept bytes whose bytes look
    // like one are written as they are.
    {"UFffeIsNotAMark", UTF16LE, kPlain, u"\uFFFEa", hexBytes("fe ff 61 00 00 00")},
    {"Utf8MarkBytesInUtf16AreNotAMark", UTF16LE, kPlain, u"\uBBEF\u78BF",
     hexBytes("ef bb bf 78 00 00")},
    {"KeptBytesLikeAMarkStayPlain", UTF8, kPlain, u"\xDCFF\xDCFE", hexBytes("ff fe 00")},
    {"KeptBytesLikeAMarkGetTheMarkEncrypted", UTF8, kEncrypted, u"\xDCFF\xDCFE",
     hexBytes("ef bb bf ff fe 00")},
    // The zero characters after the text are as many as the loaded file had.
    {"PlainUtf8WithoutTerminator", UTF8, kPlain, u"a", hexBytes("61"), 0},
    {"PlainUtf16BeTwoTerminators", UTF16BE, kPlain, u"a", hexBytes("00 61 00 00 00 00"), 2},
    {"EncryptedUtf16LeWithoutTerminator", UTF16LE, kEncrypted, u"a", hexBytes("ff fe 61 00"), 0},
};

INSTANTIATE_TEST_SUITE_P(Cases, SavedBytes, ::testing::ValuesIn(kFileCases), test::CaseName());

// ---- Round trips ------------------------------------------------------------

struct SampleFile {
    std::string name;
    TextEncoding encoding;
    std::string file;
};

void PrintTo(const SampleFile& c, std::ostream* os) {
    *os << c.name;
}

class SampleFileRoundTrip : public ::testing::TestWithParam<SampleFile> {};

// A text loaded from a plain file and saved again in the same encoding gives
// the file back, mark included, followed by the terminator.
TEST_P(SampleFileRoundTrip, LoadedAndSavedGivesTheFileBack) {
    const SampleFile& c = GetParam();
    const Bytes file = test::textFixture(c.file);
    ASSERT_FALSE(file.empty());
    const DecodedText decoded = decodeText(c.encoding, file);
    EXPECT_FALSE(decoded.cutAtZero);
    EXPECT_EQ(decoded.text.find(u'\uFFFD'), std::u16string::npos);
    const Bytes terminator(c.encoding == UTF16LE || c.encoding == UTF16BE ? 2 : 1, 0);
    EXPECT_EQ(encodeForFile(c.encoding, decoded.text, TextFileKind::plain),
              concat(file, terminator));
}

const SampleFile kSampleFiles[] = {
    {"ShiftJis", ANSI, "shift_jis.txt"},
    {"Utf8", UTF8, "utf8.txt"},
    {"Utf8WithMark", UTF8, "utf8_mark.txt"},
    {"Utf16LeWithMark", UTF16LE, "utf16le_mark.txt"},
    {"Utf16BeWithMark", UTF16BE, "utf16be_mark.txt"},
};

INSTANTIATE_TEST_SUITE_P(Samples, SampleFileRoundTrip, ::testing::ValuesIn(kSampleFiles),
                         test::CaseName());

TEST(SampleFiles, AllEncodingsHoldTheSameText) {
    const std::u16string reference = decodeText(UTF8, test::textFixture("utf8.txt")).text;
    ASSERT_NE(reference.find(u"ｶﾀｶﾅ"), std::u16string::npos);
    EXPECT_EQ(decodeText(ANSI, test::textFixture("shift_jis.txt")).text, reference);
    EXPECT_EQ(decodeText(UTF8, test::textFixture("utf8_mark.txt")).text, u"\uFEFF" + reference);
    EXPECT_EQ(decodeText(UTF16LE, test::textFixture("utf16le_mark.txt")).text,
              u"\uFEFF" + reference);
    EXPECT_EQ(decodeText(UTF16BE, test::textFixture("utf16be_mark.txt")).text,
              u"\uFEFF" + reference);
}

// Random texts from pieces every encoding can hold (ANSI: CP932 only), at
// lengths around the block size of the UTF-16 paths and one long one.
std::u16string randomText(std::mt19937& rng, std::size_t pieces, bool ansiOnly) {
    static const std::u16string kAnsiPieces[] = {
        u"a",      u"Z",  u"0",  u" ", u"\r\n", u"\t", u"\\", u"~", u"あ", u"漢字",
        u"テスト", u"。", u"、", u"ｱ", u"ｶﾞ",   u"ﾟ",  u"￥", u"①", u"∵"};
    static const std::u16string kWidePieces[] = {u"\U0001F600", u"한",         u"€",
                                                 u"\u00E9",     u"\U00020B9F", u"\uFEFF"};
    std::u16string text;
    const std::size_t choices = std::size(kAnsiPieces) + (ansiOnly ? 0 : std::size(kWidePieces));
    for (std::size_t i = 0; i < pieces; ++i) {
        const std::size_t k = rng() % choices;
        text +=
            k < std::size(kAnsiPieces) ? kAnsiPieces[k] : kWidePieces[k - std::size(kAnsiPieces)];
    }
    return text;
}

TEST(RoundTrip, DecodingTheEncodedTextGivesItBack) {
    constexpr std::uint32_t kSeed = 20240601;
    SCOPED_TRACE("seed " + std::to_string(kSeed));
    std::mt19937 rng(kSeed);
    for (TextEncoding encoding : kAllEncodings) {
        for (std::size_t pieces : {0u, 1u, 31u, 64u, 65u, 257u, 100003u}) {
            const std::u16string text = randomText(rng, pieces, encoding == ANSI);
            const DecodedText back = decodeText(encoding, encodeText(encoding, text));
            ASSERT_EQ(back.text, text) << encodingName(encoding) << ", " << pieces << " pieces";
            ASSERT_FALSE(back.cutAtZero);
        }
    }
}

// An encrypted text always carries its encoding's mark, so it comes back
// preceded by U+FEFF; the next save turns that back into one mark.
TEST(RoundTrip, EncryptedTextComesBackWithOneMark) {
    const std::u16string text = u"暗号化 ｱｲｳ text";
    for (TextEncoding encoding : kAllEncodings) {
        SCOPED_TRACE(encodingName(encoding));
        const Bytes sealed = encodeForFile(encoding, text, TextFileKind::encrypted);
        const std::u16string loaded = decodeText(encoding, sealed).text;
        EXPECT_EQ(loaded, encoding == ANSI ? text : u"\uFEFF" + text);
        EXPECT_EQ(encodeForFile(encoding, loaded, TextFileKind::encrypted), sealed);
    }
}

// ---- Bytes the encoding cannot decode ---------------------------------------

struct KeptBytesCase {
    std::string name;
    TextEncoding encoding;
    Bytes bytes;
};

void PrintTo(const KeptBytesCase& c, std::ostream* os) {
    *os << c.name;
}

// The bytes of a text, decoded and encoded again with what decoding found
// after it; empty when decoding said that saving changes them.
Bytes savedAgain(TextEncoding encoding, const Bytes& bytes, TextFileKind kind) {
    const DecodedText decoded = decodeText(encoding, bytes);
    if (decoded.cutAtZero || decoded.changesOnSave) {
        return {};
    }
    return encodeForFile(encoding, decoded.text, kind, decoded.terminators);
}

class KeptBytes : public ::testing::TestWithParam<KeptBytesCase> {};

TEST_P(KeptBytes, LoadAndSaveGiveTheSameBytes) {
    const KeptBytesCase& c = GetParam();
    EXPECT_EQ(savedAgain(c.encoding, c.bytes, TextFileKind::plain), c.bytes);
    // The same text saved once more gives the same bytes again.
    const DecodedText decoded = decodeText(c.encoding, c.bytes);
    EXPECT_EQ(decodeText(c.encoding, savedAgain(c.encoding, c.bytes, TextFileKind::plain)).text,
              decoded.text);
}

const KeptBytesCase kKeptBytesCases[] = {
    {"Utf8InvalidBytesThatLookLikeAMark", UTF8, hexBytes("ff fe c3")},
    {"Utf8InvalidBytesWithTerminator", UTF8, hexBytes("ff fe c3 00")},
    {"Utf8EncodedSurrogate", UTF8, hexBytes("61 ed b2 80 62 00")},
    {"Utf8CutSequenceAtEnd", UTF8, hexBytes("61 e3 81")},
    {"Utf8InvalidAfterMark", UTF8, hexBytes("ef bb bf 80 00")},
    {"Utf8ManyTerminators", UTF8, hexBytes("61 00 00 00")},
    {"Utf16LeLoneHighSurrogate", UTF16LE, hexBytes("ff fe 00 d8 41 00 00 00")},
    {"Utf16LeLoneLowSurrogateInKeptRange", UTF16LE, hexBytes("80 dc 41 00")},
    {"Utf16LeOddTrailingByte", UTF16LE, hexBytes("ff fe 41 00 42")},
    {"Utf16LeOddTrailingZero", UTF16LE, hexBytes("41 00 00")},
    {"Utf16LeLoneHighBeforeOddByte", UTF16LE, hexBytes("00 d8 41")},
    {"Utf16BeLoneSurrogatesReversedPair", UTF16BE, hexBytes("fe ff dc 00 d8 00 00 00")},
    {"Utf16BeOddTrailingByte", UTF16BE, hexBytes("00 41 7a")},
    {"Utf16BeMarkBytesOfUtf8", UTF16BE, hexBytes("ef bb bf 00 00 00")},
    {"Utf16LeSwappedMark", UTF16LE, hexBytes("fe ff 41 00 00 00")},
    {"AnsiUnmappedSingleBytes", ANSI, hexBytes("80 a0 fd fe ff 00")},
    {"AnsiLeadByteWithBadTrail", ANSI, hexBytes("82 20 85 40 82 a0")},
    {"AnsiLeadByteAtEnd", ANSI, hexBytes("41 82")},
    {"AnsiWithoutTerminator", ANSI, hexBytes("82 a0 b1")},
};

INSTANTIATE_TEST_SUITE_P(Cases, KeptBytes, ::testing::ValuesIn(kKeptBytesCases), test::CaseName());

// Any bytes at all come back, unless decoding said otherwise; the random
// data favours bytes that start or continue codes in every encoding.
TEST(KeptBytesRandom, AnyDataComesBackOrIsReported) {
    constexpr std::uint32_t kSeed = 4242;
    SCOPED_TRACE("seed " + std::to_string(kSeed));
    std::mt19937 rng(kSeed);
    const std::uint8_t kBytes[] = {0x00, 0x41, 0x80, 0x82, 0xA0, 0xC3, 0xD8, 0xDC,
                                   0xE3, 0xED, 0xEF, 0xBB, 0xBF, 0xFE, 0xFF, 0x87};
    for (int round = 0; round < 20000; ++round) {
        Bytes bytes(rng() % 12);
        for (std::uint8_t& b : bytes) {
            b = rng() % 4 == 0 ? static_cast<std::uint8_t>(rng())
                               : kBytes[rng() % std::size(kBytes)];
        }
        for (TextEncoding encoding : kAllEncodings) {
            const DecodedText decoded = decodeText(encoding, bytes);
            const Bytes again = savedAgain(encoding, bytes, TextFileKind::plain);
            if (!decoded.cutAtZero && !decoded.changesOnSave) {
                ASSERT_EQ(again, bytes) << encodingName(encoding) << ", round " << round;
            }
        }
    }
}

// CP932 gives some characters two codes; decoding the one saving does not
// write says so, and decoding the other does not.
TEST(KeptBytesAnsi, DuplicateCodesAreReported) {
    const DecodedText duplicate = decodeText(ANSI, hexBytes("87 90"));
    EXPECT_EQ(duplicate.text, u"\u2252");
    EXPECT_TRUE(duplicate.changesOnSave);
    EXPECT_EQ(encodeText(ANSI, duplicate.text), hexBytes("81 e0 00"));
    EXPECT_FALSE(decodeText(ANSI, hexBytes("81 e0")).changesOnSave);
    EXPECT_TRUE(decodeText(ANSI, hexBytes("ed 40")).changesOnSave);
    EXPECT_FALSE(decodeText(ANSI, hexBytes("fa 40 82 a0")).changesOnSave);
}

// Loading hands the decoder the survey the encoding check took of the bytes
// without their terminator; the decoded text must be the same as without,
// wherever zeros stand, and a survey of other bytes must be ignored.
TEST(TextDecoding, ASurveyOfTheBytesChangesNothing) {
    const Bytes cases[] = {
        {},
        hexBytes("00"),
        hexBytes("61 62 63"),
        hexBytes("61 62 63 00"),
        hexBytes("61 62 63 00 00"),
        hexBytes("61 00 62 00"),
        hexBytes("ef bb bf e3 83 86 00"),
        hexBytes("e3 83 86 80 00"),
        hexBytes("e3 83 00"),
        hexBytes("f0 9f 98 80 e3"),
    };
    for (const Bytes& bytes : cases) {
        const std::string_view view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        SCOPED_TRACE(::testing::PrintToString(bytes));
        const DecodedText expected = decodeText(UTF8, bytes);
        const Utf8Survey survey(withoutLastZero(view));
        const std::string elsewhere(view);
        const Utf8Survey foreign(withoutLastZero(elsewhere));
        for (const Utf8Survey* given : {&survey, &foreign}) {
            const DecodedText decoded = decodeText(UTF8, bytes, given);
            EXPECT_EQ(decoded.text, expected.text);
            EXPECT_EQ(decoded.terminators, expected.terminators);
            EXPECT_EQ(decoded.cutAtZero, expected.cutAtZero);
        }
    }
}

// Saving hands the text over in pieces cut wherever the view holds them,
// also between the halves of a surrogate pair: every cut must give the bytes
// of the whole text.
TEST(TextEncoder, PiecesGiveTheBytesOfTheWholeText) {
    const std::u16string texts[] = {
        u"",
        u"\uFEFFmark first",
        u"\uBBEF\u78BFthree mark bytes",
        u"a\U0001F600b\r\nｱ",
        u"\xD83D",
        u"lone \xDE00 low, lone \xD83D high",
        u"\xDCFF\xDCFE\xDCC3 kept bytes",
        u"pair \xD800\xDC80 and kept \xDC80",
    };
    for (const std::u16string& text : texts) {
        for (TextEncoding encoding : kAllEncodings) {
            for (TextFileKind kind : {TextFileKind::plain, TextFileKind::encrypted}) {
                const Bytes expected = encodeForFile(encoding, text, kind);
                const std::u16string_view view(text);
                for (std::size_t cut = 0; cut <= text.size(); ++cut) {
                    TextEncoder encoder(encoding, kind, cut % 2 == 0 ? text.size() : 0);
                    encoder.append(view.substr(0, cut));
                    encoder.append(view.substr(cut));
                    ASSERT_EQ(finished(std::move(encoder)), expected)
                        << encodingName(encoding) << ", cut at " << cut;
                }
                TextEncoder unitByUnit(encoding, kind);
                for (const char16_t unit : text) {
                    unitByUnit.append({&unit, 1});
                }
                ASSERT_EQ(finished(std::move(unitByUnit)), expected) << encodingName(encoding);
            }
        }
    }
}

// Long texts go through the encoder's gathering of short pieces and its
// path for long ones; surrogate pairs fall on every kind of boundary.
TEST(TextEncoder, LongTextsInShortAndLongPieces) {
    std::u16string text;
    while (text.size() < 100000) {
        text += u"x\U0001F600";
    }
    text += u"\r\n終";
    const std::u16string_view view(text);
    for (TextEncoding encoding : kAllEncodings) {
        const Bytes expected = encodeForFile(encoding, text, TextFileKind::encrypted);
        for (std::size_t piece :
             {std::size_t{1}, std::size_t{43}, std::size_t{40000}, view.size()}) {
            TextEncoder encoder(encoding, TextFileKind::encrypted, text.size());
            for (std::size_t at = 0; at < view.size(); at += piece) {
                encoder.append(view.substr(at, piece));
            }
            ASSERT_EQ(finished(std::move(encoder)), expected)
                << encodingName(encoding) << ", pieces of " << piece;
        }
    }
}

// An editing widget joins its lines with U+2029; handed over so, in runs cut
// anywhere, the lines must come out as the text with its breaks written out,
// also where the text is long enough to be encoded on several cores.
TEST(TextEncoder, JoinedLinesGiveTheBytesOfTheTextWithItsBreaks) {
    std::u16string longText;
    while (longText.size() < 600000) {
        longText += u"行\U0001F600x\u2029\xDCFF\u2029\u2029";
    }
    const std::u16string texts[] = {
        u"",
        u"\u2029",
        u"\uFEFF\u2029mark first",
        u"\u2029\uFEFFno mark",
        u"a\xD83D\u2029\xDE00"
        u"b\xD83D",
        longText,
    };
    for (const std::u16string& text : texts) {
        const std::u16string_view view(text);
        for (const std::u16string_view lineBreak : {u"\r\n", u"\n", u"\r"}) {
            std::u16string written;
            for (const char16_t unit : text) {
                written += unit == u'\u2029' ? std::u16string(lineBreak) : std::u16string(1, unit);
            }
            for (TextEncoding encoding : kAllEncodings) {
                for (TextFileKind kind : {TextFileKind::plain, TextFileKind::encrypted}) {
                    const Bytes expected = encodeForFile(encoding, written, kind);
                    for (std::size_t piece : {std::size_t{5}, std::size_t{65537}, view.size()}) {
                        TextEncoder encoder(encoding, kind, written.size());
                        for (std::size_t at = 0; at < view.size(); at += piece) {
                            encoder.appendLines(view.substr(at, piece), u'\u2029', lineBreak);
                        }
                        ASSERT_EQ(finished(std::move(encoder)), expected)
                            << encodingName(encoding) << ", text of " << text.size()
                            << " units, pieces of " << piece;
                    }
                }
            }
        }
    }
}

// ---- ANSI against the system converter ----------------------------------------

// iconv run over the whole input as a stream, restarted after each refusal:
// each refused byte kept (U+DC00 + byte) when decoding, one "?" per refused
// character when encoding, but a lone U+DC80…U+DCFF written as its byte. The
// editor's fast converters must agree with it exactly.
class IconvStream final {
  public:
    IconvStream(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~IconvStream() { iconv_close(cd_); }
    IconvStream(const IconvStream&) = delete;
    IconvStream& operator=(const IconvStream&) = delete;
    bool valid() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // Converts until the input is used up or refused; returns false on refusal.
    bool run(const char*& in, std::size_t& inLeft, std::string& out) {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char buffer[4096];
        while (inLeft > 0) {
            char* src = const_cast<char*>(in);
            char* dst = buffer;
            std::size_t room = sizeof buffer;
            const std::size_t rc = iconv(cd_, &src, &inLeft, &dst, &room);
            in = src;
            out.append(buffer, dst);
            if (rc == static_cast<std::size_t>(-1) && errno != E2BIG) {
                return false;
            }
        }
        return true;
    }

  private:
    iconv_t cd_;
};

std::u16string referenceAnsiDecode(const Bytes& bytes) {
    IconvStream stream("UTF-16LE", "CP932");
    std::string wide;
    const char* in = reinterpret_cast<const char*>(bytes.data());
    std::size_t left = bytes.size();
    while (!stream.run(in, left, wide)) {
        wide.push_back(*in);  // U+DC00 + byte, little-endian
        wide.push_back('\xDC');
        ++in;
        --left;
    }
    std::u16string text(wide.size() / 2, u'\0');
    std::memcpy(text.data(), wide.data(), wide.size());
    return text;
}

Bytes referenceAnsiEncode(const std::u16string& text) {
    IconvStream stream("CP932", "UTF-16LE");
    std::string narrow;
    const char* in = reinterpret_cast<const char*>(text.data());
    std::size_t left = text.size() * 2;
    while (!stream.run(in, left, narrow)) {
        const std::size_t unit = text.size() - left / 2;
        const bool pair = unit + 1 < text.size() && text[unit] >= 0xD800 && text[unit] <= 0xDBFF &&
                          text[unit + 1] >= 0xDC00 && text[unit + 1] <= 0xDFFF;
        const std::size_t skip = std::min<std::size_t>(pair ? 4 : 2, left);
        const bool kept = !pair && text[unit] >= 0xDC80 && text[unit] <= 0xDCFF;
        narrow.push_back(kept ? static_cast<char>(text[unit] & 0xFF) : '?');
        in += skip;
        left -= skip;
    }
    Bytes bytes(narrow.begin(), narrow.end());
    bytes.push_back(0);
    return bytes;
}

TEST(AnsiConversion, DecodingAgreesWithIconvOnEveryPair) {
    // Each byte pair followed by an ASCII letter, so that a refused pair is
    // also seen continuing from its second byte.
    Bytes bytes;
    for (unsigned lead = 0x80; lead <= 0xFF; ++lead) {
        for (unsigned trail = 0x01; trail <= 0xFF; ++trail) {
            bytes.insert(bytes.end(),
                         {static_cast<std::uint8_t>(lead), static_cast<std::uint8_t>(trail), 'x'});
        }
    }
    EXPECT_EQ(decodeText(ANSI, bytes).text, referenceAnsiDecode(bytes));
}

TEST(AnsiConversion, EncodingAgreesWithIconvOnEveryCharacter) {
    std::u16string text;
    for (unsigned u = 1; u <= 0xFFFF; ++u) {
        text.push_back(static_cast<char16_t>(u));  // surrogates pair up or stand alone
    }
    EXPECT_EQ(encodeText(ANSI, text), referenceAnsiEncode(text));
}

TEST(AnsiConversion, AgreesWithIconvOnRandomInput) {
    constexpr std::uint32_t kSeed = 932;
    SCOPED_TRACE("seed " + std::to_string(kSeed));
    std::mt19937 rng(kSeed);
    for (int round = 0; round < 2000; ++round) {
        Bytes bytes(rng() % 40);
        for (std::uint8_t& b : bytes) {
            b = static_cast<std::uint8_t>(rng() % 4 != 0 ? 0x80 + rng() % 0x80 : 1 + rng() % 0xFF);
        }
        ASSERT_EQ(decodeText(ANSI, bytes).text, referenceAnsiDecode(bytes)) << "round " << round;
        std::u16string text(rng() % 40, u'\0');
        for (char16_t& u : text) {
            u = static_cast<char16_t>(rng() % 3 == 0 ? 0xD7F0 + rng() % 0x20 : 1 + rng() % 0xFFFE);
        }
        ASSERT_EQ(encodeText(ANSI, text), referenceAnsiEncode(text)) << "round " << round;
    }
}

// A large UTF-8 text is decoded in pieces side by side; the pieces must
// meet without a trace, also where ill-formed bytes lie around the cuts.
class Utf8DecodingWorkers : public ::testing::TestWithParam<int> {
  protected:
    void TearDown() override { ChunkPipeline::setWorkers(0); }
};

TEST_P(Utf8DecodingWorkers, GiveTheTextOfOneWorker) {
    Bytes bytes;
    const std::string line = "\xE3\x83\x86\xE3\x82\xAD\xE3\x82\xB9\xE3\x83\x88 text\r\n";
    while (bytes.size() < (std::size_t{5} << 20)) {
        bytes.insert(bytes.end(), line.begin(), line.end());
        if (bytes.size() % 1031 < line.size()) {
            bytes.push_back(0xE3);  // a sequence cut off by the next line
            bytes.push_back(0xBF);
        }
    }
    // Continuation bytes alone wherever the cuts may fall.
    for (int k = 1; k < 4; ++k) {
        std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(bytes.size() / 4 * k) - 2, 5, 0x80);
    }
    ChunkPipeline::setWorkers(1);
    const DecodedText alone = decodeText(UTF8, bytes);
    ChunkPipeline::setWorkers(GetParam());
    const DecodedText side = decodeText(UTF8, bytes);
    EXPECT_EQ(side.text, alone.text);
    EXPECT_EQ(encodeForFile(UTF8, side.text, TextFileKind::plain, 0), bytes);
}

INSTANTIATE_TEST_SUITE_P(Counts, Utf8DecodingWorkers, ::testing::Values(2, 3, 4));

}  // namespace
}  // namespace tzo
