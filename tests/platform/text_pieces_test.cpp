// Large texts are checked, decoded and encoded in pieces on all cores; the
// result must be that of one pass over the whole, wherever the pieces end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/code_page.h"
#include "platform/scratch_bytes.h"
#include "platform/text_kernels.h"
#include "platform/utf8_survey.h"

namespace tzo {
namespace {

// More than the size from which a survey is taken in pieces.
constexpr std::size_t kSurveyBytes = (std::size_t{1} << 22) + 1000;
// More than the length from which UTF-8 is encoded in pieces.
constexpr std::size_t kEncodeUnits = (std::size_t{1} << 18) + 1000;

// `shift` bytes of ASCII, then `motif` repeated to at least `size` bytes, so
// that the places where pieces end move through the motif.
std::string repeated(std::string_view motif, std::size_t size, std::size_t shift) {
    std::string text(shift, 'a');
    while (text.size() < size) {
        text += motif;
    }
    return text;
}

bool wholeIsWellFormed(std::string_view bytes, bool& anyZero) {
    std::size_t units = 0;
    anyZero = false;
    return portableTextKernels().measureUtf8(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                             bytes.size(), units, anyZero);
}

struct SurveyCase {
    const char* name;
    std::string motif;
};

// Motifs short enough that every piece border falls next to their edge:
// a sequence cut by the border, an ill-formed byte beside it, a zero.
const SurveyCase kSurveyCases[] = {
    {"JapaneseAndEmoji", "\xE3\x83\x86\xE3\x82\xAD\xF0\x9F\x98\x80 \xC3\xA9\r\n"},
    {"IllFormedBytes", "\xE3\x83\x86\x80\xE3\x83\xF0\x9F\x98\xC0\xAFx"},
    {"ZeroBytes", std::string("\xE3\x83\x86\0\xC3\xA9", 6)},
    {"SurrogateCodes", "\xED\xA0\x80\xED\x9F\xBF"},
    {"LongContinuationRuns", "\xF0\x9F\x98\x80\x80\x80\x80\x80"},
};

class SurveyedTexts : public ::testing::TestWithParam<SurveyCase> {};

TEST_P(SurveyedTexts, TellAndDecodeWhatOnePassOverTheWholeDoes) {
    for (std::size_t shift = 0; shift < GetParam().motif.size(); ++shift) {
        SCOPED_TRACE("shift " + std::to_string(shift));
        const std::string text = repeated(GetParam().motif, kSurveyBytes, shift);
        const Utf8Survey survey(text);
        bool anyZero = false;
        const bool wellFormed = wholeIsWellFormed(text, anyZero);
        EXPECT_TRUE(survey.covers(text));
        EXPECT_EQ(survey.wellFormed(), wellFormed);
        EXPECT_EQ(survey.wellFormedWithoutZero(), wellFormed && !anyZero);
        EXPECT_EQ(isValidUtf8(text), wellFormed);
        // The single-thread converter decodes the whole in one pass.
        EXPECT_EQ(utf8TextToWide(survey), utf8TextToWide(std::string_view(text)));
    }
}

INSTANTIATE_TEST_SUITE_P(Motifs, SurveyedTexts, ::testing::ValuesIn(kSurveyCases),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(Utf8Survey, CoversOnlyTheBytesItWasTakenOf) {
    const std::string text = "\xE3\x83\x86xyz";
    const Utf8Survey survey(text);
    EXPECT_TRUE(survey.covers(text));
    EXPECT_FALSE(survey.covers(std::string_view(text).substr(0, 3)));
    const std::string copy = text;
    EXPECT_FALSE(survey.covers(copy));
}

struct EncodeCase {
    const char* name;
    std::u16string motif;
};

// Every kind of unit an encoder must place: pairs, lone halves, bytes kept
// from the file (U+DC80 to U+DCFF) and lone low halves that are none.
const EncodeCase kEncodeCases[] = {
    {"Japanese", u"テキスト\r\n"},
    {"Pairs", u"x\U0001F600\U0001F601"},
    {"LoneHalves",
     u"\xD83D"
     u"ab\xDE00\xD800"},
    {"KeptBytes", u"\xDC80\xDCFF\xDC7F\xDC00\xDCC3"},
    {"Mixed", u"a\u00E9\u3042\U0001F600\xDC80\xD83D"},
};

class EncodedInPieces : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(EncodedInPieces, GiveTheBytesOfOnePassAndWriteNothingBeyond) {
    constexpr std::uint8_t kUntouched = 0xA5;
    for (std::size_t shift = 0; shift < GetParam().motif.size(); ++shift) {
        SCOPED_TRACE("shift " + std::to_string(shift));
        std::u16string text(shift, u'a');
        while (text.size() < kEncodeUnits) {
            text += GetParam().motif;
        }
        std::vector<std::uint8_t> expected;
        appendUtf8Text(text, expected);  // one pass on the calling thread
        std::vector<std::uint8_t> room(text.size() * kUtf8RoomPerUnit, kUntouched);
        std::uint8_t* end = writeUtf8Text(text, room.data());
        ASSERT_EQ(std::vector<std::uint8_t>(room.data(), end), expected);
        EXPECT_EQ(std::count(end, room.data() + room.size(), kUntouched),
                  room.data() + room.size() - end);
    }
}

INSTANTIATE_TEST_SUITE_P(Motifs, EncodedInPieces, ::testing::ValuesIn(kEncodeCases),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(ScratchBytes, GrowingKeepsTheBytesInUse) {
    ScratchBytes bytes(4);
    std::fill_n(bytes.data(), 4, std::uint8_t{7});
    bytes.setSize(4);
    bytes.reserveMore(100);
    ASSERT_GE(bytes.capacity(), 104U);
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.bytes().begin(), bytes.bytes().end()),
              std::vector<std::uint8_t>(4, 7));
    bytes.setSize(2);
    EXPECT_EQ(bytes.size(), 2U);
    bytes.release();
    EXPECT_EQ(bytes.capacity(), 0U);
}

}  // namespace
}  // namespace tzo
