#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "platform/code_page.h"
#include "platform/cp932_table.h"
#include "platform/text_kernels.h"

namespace tzo {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes bytesOf(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

// Each accelerated path must give exactly what the portable one gives; every
// case runs on every path this processor offers.
class TextKernelPaths : public ::testing::TestWithParam<TextPath> {
  protected:
    void SetUp() override { ASSERT_TRUE(selectTextPath(GetParam())); }
    void TearDown() override { selectTextPath(std::nullopt); }

    // Compares the live path with the portable one on `data`, at every start
    // offset up to 3, so that the blocks fall at every alignment.
    static void expectSameUtf8Results(const Bytes& data) {
        for (std::size_t skip = 0; skip <= 3 && skip <= data.size(); ++skip) {
            const std::uint8_t* p = data.data() + skip;
            const std::size_t n = data.size() - skip;
            std::size_t wanted = 0;
            std::size_t got = 0;
            bool wantedZero = false;
            bool gotZero = false;
            const bool valid = portableTextKernels().measureUtf8(p, n, wanted, wantedZero);
            ASSERT_EQ(textKernels().measureUtf8(p, n, got, gotZero), valid) << "skip " << skip;
            if (!valid) {
                continue;
            }
            ASSERT_EQ(got, wanted);
            ASSERT_EQ(gotZero, wantedZero);
            ASSERT_EQ(gotZero, std::find(p, p + n, 0) != p + n);
            std::u16string expected(wanted, u'\0');
            std::u16string decoded(wanted, u'\0');
            portableTextKernels().decodeValidUtf8(p, n, expected.data());
            ASSERT_EQ(textKernels().decodeValidUtf8(p, n, decoded.data()), decoded.data() + wanted);
            ASSERT_EQ(decoded, expected);
            // Encoding the units again gives the bytes back.
            Bytes encoded(3 * decoded.size() + 16);
            std::uint8_t* end = encoded.data();
            std::size_t units =
                textKernels().encodeUtf8UpToSurrogate(decoded.data(), decoded.size(), end);
            Bytes expectedBytes(3 * decoded.size() + 16);
            std::uint8_t* expectedEnd = expectedBytes.data();
            ASSERT_EQ(units, portableTextKernels().encodeUtf8UpToSurrogate(
                                 decoded.data(), decoded.size(), expectedEnd));
            ASSERT_EQ(end - encoded.data(), expectedEnd - expectedBytes.data());
            ASSERT_TRUE(std::equal(encoded.data(), end, expectedBytes.data()));
        }
    }
};

struct Utf8Case {
    const char* name;
    std::string bytes;
};

// Edges of the validation, each placed at the end of a block, across the
// border of two blocks and at the start, by padding with ASCII.
const Utf8Case kUtf8Cases[] = {
    {"Empty", ""},
    {"Ascii", "plain text"},
    {"TwoByte", "\xC3\xA9"},
    {"ThreeByteRun", "\xE3\x83\x86\xE3\x82\xAD\xE3\x82\xB9\xE3\x83\x88\xE3\x81\xAE"},
    {"FourByte", "\xF0\x9F\x98\x80"},
    {"HighestCodePoint", "\xF4\x8F\xBF\xBF"},
    {"CutTwoByte", "\xC3"},
    {"CutThreeByte", "\xE3\x83"},
    {"CutFourByte", "\xF0\x9F\x98"},
    {"LoneContinuation", "\x80"},
    {"OverlongTwoByte", "\xC0\xAF"},
    {"OverlongC1", "\xC1\xBF"},
    {"OverlongThreeByte", "\xE0\x80\xAF"},
    {"LowestThreeByte", "\xE0\xA0\x80"},
    {"Surrogate", "\xED\xA0\x80"},
    {"BelowSurrogates", "\xED\x9F\xBF"},
    {"OverlongFourByte", "\xF0\x8F\xBF\xBF"},
    {"BeyondUnicode", "\xF4\x90\x80\x80"},
    {"LeadF5", "\xF5\x80\x80\x80"},
    {"LeadFF", "\xFF"},
    {"ExtraContinuation", "\xC3\xA9\xA9"},
    {"LeadWithoutContinuation",
     "\xE3"
     "A"
     "\x83"},
    {"ZeroByte", std::string("a\0b", 3)},
};

TEST_P(TextKernelPaths, AgreeWithThePortablePathOnEveryEdge) {
    for (const Utf8Case& c : kUtf8Cases) {
        SCOPED_TRACE(c.name);
        for (std::size_t pad :
             {std::size_t{0}, std::size_t{1}, std::size_t{29}, std::size_t{30}, std::size_t{31},
              std::size_t{32}, std::size_t{62}, std::size_t{64}, std::size_t{100}}) {
            SCOPED_TRACE("pad " + std::to_string(pad));
            expectSameUtf8Results(bytesOf(std::string(pad, 'x') + c.bytes));
            expectSameUtf8Results(bytesOf(std::string(pad, 'x') + c.bytes + std::string(pad, 'y')));
            expectSameUtf8Results(bytesOf(c.bytes + std::string(pad, 'y')));
        }
    }
}

// Random mixes of characters of every length and of stray bytes.
TEST_P(TextKernelPaths, AgreeWithThePortablePathOnRandomText) {
    constexpr std::uint32_t kSeed = 20261215;
    SCOPED_TRACE("seed " + std::to_string(kSeed));
    std::mt19937 rng(kSeed);
    using namespace std::string_view_literals;
    const std::string_view kPieces[] = {"a"sv,
                                        "\r\n"sv,
                                        "\xC3\xA9"sv,
                                        "\xE3\x83\x86"sv,
                                        "\xE3\x82\xAD"sv,
                                        "\xEF\xBC\x90"sv,
                                        "\xF0\x9F\x98\x80"sv,
                                        "\x80"sv,
                                        "\xE3"sv,
                                        "\xED\xA0\x80"sv,
                                        "\xC0"sv,
                                        "\0"sv};
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        const std::size_t count = rng() % 120;
        // Most rounds are well-formed, so that decoding gets exercised.
        const std::size_t choices = round % 4 == 0 ? std::size(kPieces) : 7;
        for (std::size_t k = 0; k < count; ++k) {
            text += kPieces[rng() % choices];
        }
        SCOPED_TRACE("round " + std::to_string(round));
        expectSameUtf8Results(bytesOf(text));
    }
}

// Random mixes of units CP932 writes in one byte, in two, or not at all (a
// "?" or, for a kept byte, the byte itself), encoded on the live path and on
// the portable one; a kernel writes no byte past those it reports.
TEST_P(TextKernelPaths, AnsiEncodingAgreesWithThePortablePath) {
    const std::u16string_view kPieces[] = {u"a", u"\r\n",   u"\uFF71",     u"あ",     u"漢字",
                                           u"≒", u"\u00E0", u"\U0001F600", u"\xDC85", u"\xD800"};
    std::mt19937 random(3);
    for (int round = 0; round < 2000; ++round) {
        std::u16string text;
        const std::size_t count = random() % 60;
        for (std::size_t k = 0; k < count; ++k) {
            text += kPieces[random() % (round % 3 == 0 ? std::size(kPieces) : 6)];
        }
        SCOPED_TRACE("round " + std::to_string(round));
        std::vector<std::uint8_t> kept;
        appendAnsiText(text, kept);
        bool usedDefault = false;
        const std::string plain = wideToAnsi(text, &usedDefault);
        if (const auto encode = textKernels().encodeUnitCodes; encode != nullptr) {
            constexpr std::uint8_t kUntouched = 0xA5;
            std::vector<std::uint8_t> room(2 * text.size() + 32, kUntouched);
            std::uint8_t* end = room.data();
            const std::size_t units =
                encode(text.data(), text.size(), detail::cp932Table().codes.data(), end);
            ASSERT_LE(units, text.size());
            ASSERT_TRUE(std::all_of(end, room.data() + room.size(),
                                    [](std::uint8_t b) { return b == kUntouched; }));
            ASSERT_TRUE(std::equal(room.data(), end, kept.data()));
        }
        ASSERT_TRUE(selectTextPath(TextPath::portable));
        std::vector<std::uint8_t> keptThere;
        appendAnsiText(text, keptThere);
        bool usedDefaultThere = false;
        ASSERT_EQ(plain, wideToAnsi(text, &usedDefaultThere));
        ASSERT_EQ(kept, keptThere);
        ASSERT_EQ(usedDefault, usedDefaultThere);
        ASSERT_TRUE(selectTextPath(GetParam()));
    }
}

TEST_P(TextKernelPaths, AsciiRunsStopAtTheFirstOtherUnit) {
    for (std::size_t length : {0, 1, 15, 16, 17, 31, 32, 33, 70}) {
        Bytes data(length, 'a');
        data.push_back(0xE3);
        data.push_back('b');
        std::u16string wide(data.size(), u'\0');
        EXPECT_EQ(textKernels().widenAscii(data.data(), data.size(), wide.data()), length);
        EXPECT_EQ(wide.substr(0, length), std::u16string(length, u'a'));
        std::u16string units(length, u'a');
        units += u'\u3042';
        units += u'b';
        Bytes narrow(units.size(), 0);
        EXPECT_EQ(textKernels().narrowAscii(units.data(), units.size(), narrow.data()), length);
        EXPECT_EQ(Bytes(narrow.begin(), narrow.begin() + static_cast<std::ptrdiff_t>(length)),
                  Bytes(length, 'a'));
    }
}

TEST_P(TextKernelPaths, EncodingStopsAtASurrogate) {
    const std::u16string text = std::u16string(40, u'\u3042') + u'\xD83D' + u'\xDE00' + u"a";
    Bytes out(3 * text.size() + 16);
    std::uint8_t* end = out.data();
    EXPECT_EQ(textKernels().encodeUtf8UpToSurrogate(text.data(), text.size(), end), 40U);
    EXPECT_EQ(end - out.data(), 120);
}

// The UTF-8 of `units` up to the first surrogate, each separator written as
// `lineBreak`: what a line kernel must give.
Bytes linesReference(std::u16string_view units, char16_t separator, std::string_view lineBreak) {
    Bytes out;
    for (const char16_t u : units) {
        if ((u & 0xF800) == 0xD800) {
            break;
        }
        if (u == separator) {
            out.insert(out.end(), lineBreak.begin(), lineBreak.end());
        } else if (u < 0x80) {
            out.push_back(static_cast<std::uint8_t>(u));
        } else if (u < 0x800) {
            out.push_back(static_cast<std::uint8_t>(0xC0 | (u >> 6)));
            out.push_back(static_cast<std::uint8_t>(0x80 | (u & 0x3F)));
        } else {
            out.push_back(static_cast<std::uint8_t>(0xE0 | (u >> 12)));
            out.push_back(static_cast<std::uint8_t>(0x80 | ((u >> 6) & 0x3F)));
            out.push_back(static_cast<std::uint8_t>(0x80 | (u & 0x3F)));
        }
    }
    return out;
}

// The lines as an editing widget holds them encode alike on every path, with
// each line break and surrogates of every kind, in texts short and long
// enough to be shared between cores.
TEST_P(TextKernelPaths, LinesEncodeAsOnThePortablePath) {
    constexpr std::uint32_t kSeed = 20261218;
    SCOPED_TRACE("seed " + std::to_string(kSeed));
    std::mt19937 rng(kSeed);
    const std::u16string_view kPieces[] = {
        u"a",        u"0123456789abcdef", u"\u00E9", u"\u30C6\u30AD", u"\u2029",
        u"\u2029\r", u"\U0001F600",       u"\xD83D", u"\xDC80",       u"\xDE00"};
    const auto encode = [](std::u16string_view text, std::string_view lineBreak) {
        Bytes out(kUtf8RoomPerUnit * text.size());
        return Bytes(out.data(), writeUtf8Lines(text, u'\u2029', lineBreak, out.data()));
    };
    for (const std::string_view lineBreak : {"", "\n", "\r\n", "\r"}) {
        for (int round = 0; round < 200; ++round) {
            const std::size_t count = round % 50 == 49 ? 300000 : rng() % 100;
            // Surrogates in a third of the texts, so that most run unbroken.
            const std::size_t choices = round % 3 == 0 ? std::size(kPieces) : 6;
            std::u16string text;
            for (std::size_t k = 0; k < count; ++k) {
                text += kPieces[rng() % choices];
            }
            SCOPED_TRACE("round " + std::to_string(round));
            const Bytes got = encode(text, lineBreak);
            ASSERT_TRUE(selectTextPath(TextPath::portable));
            const Bytes expected = encode(text, lineBreak);
            ASSERT_TRUE(selectTextPath(GetParam()));
            ASSERT_EQ(got, expected);
        }
    }
}

void expectExactLineKernel(const TextKernels& kernels) {
    constexpr std::uint8_t kUntouched = 0xA5;
    const std::u16string pattern =
        u"\u30C6a\u2029\u00E9\u30ADbc\u2029\u2029\uFFFF\u0800\u07FF\u007F";
    for (const std::string_view lineBreak : {"", "\n", "\r\n", "\xE2\x80\xA8"}) {
        for (std::size_t length = 0; length <= 70; ++length) {
            for (const std::size_t surrogateAt : {length, length / 2, std::size_t{0}}) {
                std::u16string text;
                while (text.size() < length) {
                    text += pattern;
                }
                text.resize(length);
                if (surrogateAt < length) {
                    text[surrogateAt] = u'\xDE00';
                }
                SCOPED_TRACE("length " + std::to_string(length) + ", surrogate at " +
                             std::to_string(surrogateAt) + ", break of " +
                             std::to_string(lineBreak.size()));
                const Bytes expected = linesReference(text, u'\u2029', lineBreak);
                Bytes out(3 * length + 64, kUntouched);
                std::uint8_t* end = out.data();
                EXPECT_EQ(kernels.encodeUtf8LinesUpToSurrogate(text.data(), text.size(), u'\u2029',
                                                               lineBreak, end),
                          std::min(surrogateAt, length));
                ASSERT_EQ(Bytes(out.data(), end), expected);
                EXPECT_TRUE(std::all_of(end, out.data() + out.size(),
                                        [](std::uint8_t b) { return b == kUntouched; }));
                std::size_t widths = 0;
                std::size_t separators = 0;
                EXPECT_EQ(
                    kernels.weighUtf8Units(text.data(), text.size(), u'\u2029', widths, separators),
                    surrogateAt >= length);
                if (surrogateAt >= length) {
                    // The separator's own bytes, U+2029 in UTF-8.
                    EXPECT_EQ(widths, linesReference(text, u'\u2029', "\xE2\x80\xA9").size());
                    EXPECT_EQ(separators, static_cast<std::size_t>(
                                              std::count(text.begin(), text.end(), u'\u2029')));
                }
            }
        }
    }
}

// A path that turns separators into line breaks itself writes exactly the
// bytes it reports, not one past them, and weighs the units that place each
// core's bytes; a surrogate stops both.
TEST(LineKernels, WriteExactlyTheirBytesAndWeighTheUnits) {
    for (const TextKernels* kernels :
         {&portableTextKernels(), avx2TextKernels(), avx512TextKernels()}) {
        if (kernels != nullptr && kernels->encodeUtf8LinesUpToSurrogate != nullptr) {
            expectExactLineKernel(*kernels);
        }
    }
}

template <std::size_t N>
Bytes randomBytes(const std::uint8_t (&alphabet)[N], std::size_t length, std::mt19937& random) {
    Bytes text(length);
    for (std::uint8_t& b : text) {
        b = alphabet[random() % N];
    }
    return text;
}

// The codes a scan from the first byte takes, one byte or one pair at a time.
std::size_t scannedPairs(const Bytes& bytes, const BytePairKinds& kinds) {
    std::size_t pairs = 0;
    for (std::size_t i = 0; i + 1 < bytes.size(); ++i) {
        if (kinds.together(bytes[i], bytes[i + 1])) {
            ++pairs;
            ++i;
        }
    }
    return pairs;
}

void expectPairCounts(const TextKernels& kernels) {
    // Lead bytes of three kinds, one of them among the high eight; 0x81 and
    // 0xE0 also complete codes, so runs of them are read in twos.
    BytePairKinds kinds;
    for (unsigned b = 0x81; b <= 0x9F; ++b) {
        kinds.first[b] = 0x0001;
    }
    kinds.first[0xE0] = 0x0002;
    kinds.first[0xF0] = 0x8000;
    for (unsigned b = 0x40; b <= 0xFC; ++b) {
        kinds.second[b] = b == 0x7F ? 0 : (b < 0x80 ? 0x0003 : 0x8001);
    }
    kinds.second[0xE0] |= 0x0002;
    const std::uint8_t alphabet[] = {'a',  '\n', 0x40, 0x7F, 0x81, 0x81, 0x9F,
                                     0xA5, 0xE0, 0xE0, 0xF0, 0xFC, 0xFD};
    std::mt19937 random(11);
    std::vector<Bytes> texts;
    for (std::size_t length = 0; length < 300; length += 1 + length / 16) {
        texts.push_back(randomBytes(alphabet, length, random));
    }
    // Runs of bytes that each start a code with the next, of every parity,
    // across the border of two 64-byte blocks at every offset.
    for (std::size_t before = 0; before < 70; before += 3) {
        for (std::size_t run = 1; run < 140; run += 5) {
            Bytes text(before, 'a');
            text.insert(text.end(), run, before % 2 == 0 ? 0x81 : 0xE0);
            text.insert(text.end(), 20, 'a');
            texts.push_back(text);
        }
    }
    for (const Bytes& text : texts) {
        ASSERT_EQ(kernels.countBytePairs(text.data(), text.size(), kinds),
                  scannedPairs(text, kinds))
            << "length " << text.size();
    }
}

// A path that counts the codes of a double-byte text itself counts those
// that reading it from the start takes.
TEST(PairKernels, CountTheCodesAScanFromTheStartTakes) {
    int checked = 0;
    for (const TextKernels* kernels :
         {&portableTextKernels(), avx2TextKernels(), avx512TextKernels()}) {
        if (kernels != nullptr && kernels->countBytePairs != nullptr) {
            expectPairCounts(*kernels);
            ++checked;
        }
    }
    if (checked == 0) {
        GTEST_SKIP() << "no path on this processor counts the codes itself";
    }
}

// The text detector's Shift_JIS rules, a byte at a time from `i`: false when
// they break, otherwise the half-width katakana added to `halfWidth`.
bool scanShiftJisFrom(const Bytes& text, std::size_t i, std::size_t& halfWidth) {
    const auto within = [](std::uint8_t b, int low, int high) { return b >= low && b <= high; };
    while (i < text.size()) {
        const std::uint8_t b = text[i];
        if (within(b, 0x81, 0x9F) || within(b, 0xE0, 0xFC)) {
            if (i + 1 == text.size() ||
                !(within(text[i + 1], 0x40, 0x7E) || within(text[i + 1], 0x80, 0xFC))) {
                return false;
            }
            i += 2;
            continue;
        }
        if (b == 0x00 || b == 0x80 || b == 0xA0 || b >= 0xFD) {
            return false;
        }
        halfWidth += within(b, 0xA1, 0xDF) ? 1 : 0;
        ++i;
    }
    return true;
}

// A path that reads Shift_JIS in blocks leaves off where the rest of the text
// reads on to the same verdict and count as a scan of the whole.
void expectShiftJisScans(const TextKernels& kernels) {
    // Lead bytes (0x81, 0xE0) that are also second bytes, half-width
    // katakana, second bytes only (0x40, 0x7E, 0x80, 0xFC) and the rest.
    const std::uint8_t valid[] = {'a', 0x81, 0x81, 0x81, 0x82, 0xA0 + 1, 0xB1, 0xDF, 0xE0, 0x40};
    const std::uint8_t others[] = {0x00, 0x7E, 0x7F, 0x80, 0xA0, 0xFC, 0xFD, 0xFF};
    std::mt19937 random(5);
    std::vector<Bytes> texts;
    for (std::size_t length = 0; length < 400; length += 1 + length / 8) {
        const Bytes text = randomBytes(valid, length, random);
        texts.push_back(text);
        // One byte of the other kind anywhere: harmless as a second byte,
        // breaking as the start of a character, or a lead cut off.
        for (int k = 0; k < 6 && length > 0; ++k) {
            Bytes changed = text;
            changed[random() % length] = others[random() % sizeof others];
            texts.push_back(changed);
        }
    }
    for (std::size_t before = 0; before < 70; before += 3) {
        for (std::size_t run = 1; run < 140; run += 5) {
            Bytes text(before, 0xB1);
            text.insert(text.end(), run, 0x81);
            text.push_back(0x7F);  // breaks after a lead byte, passes as a character
            text.insert(text.end(), 66, 'a');
            texts.push_back(text);
        }
    }
    for (const Bytes& text : texts) {
        std::size_t wanted = 0;
        const bool holds = scanShiftJisFrom(text, 0, wanted);
        std::size_t at = 0;
        std::size_t got = 0;
        bool kernelHolds = kernels.scanShiftJis(text.data(), text.size(), at, got);
        if (kernelHolds) {
            ASSERT_LE(at, text.size());
            kernelHolds = scanShiftJisFrom(text, at, got);
        }
        ASSERT_EQ(kernelHolds, holds) << "length " << text.size();
        if (holds) {
            ASSERT_EQ(got, wanted) << "length " << text.size();
        }
    }
}

TEST(ShiftJisKernels, LeaveOffWhereTheRestReadsAsInOneScan) {
    int checked = 0;
    for (const TextKernels* kernels :
         {&portableTextKernels(), avx2TextKernels(), avx512TextKernels()}) {
        if (kernels != nullptr && kernels->scanShiftJis != nullptr) {
            expectShiftJisScans(*kernels);
            ++checked;
        }
    }
    if (checked == 0) {
        GTEST_SKIP() << "no path on this processor scans Shift_JIS in blocks";
    }
}

std::string pathTestName(const ::testing::TestParamInfo<TextPath>& info) {
    return pathName(info.param);
}

INSTANTIATE_TEST_SUITE_P(Paths, TextKernelPaths, ::testing::ValuesIn(availableTextPaths()),
                         pathTestName);

// A text longer than one stretch, with ill-formed bytes on both sides of
// every stretch border, decodes as the sum of its parts.
TEST(Utf8TextDecoding, StretchBordersChangeNothing) {
    std::string text;
    while (text.size() < 300000) {
        text += "\xE3\x83\x86\xE3\x82\xAD\xE3\x82\xB9\xE3\x83\x88 text \xF0\x9F\x98\x80\r\n";
        if (text.size() % 7 == 0) {
            text += "\xE3\x83";  // cut off by the next character
        }
        if (text.size() % 11 == 0) {
            text += "\x80\x80\x80\x80\x80";
        }
    }
    std::u16string pieces;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = utf8SplitPoint(text, std::min(text.size(), at + 997));
        if (end <= at) {
            end = std::min(text.size(), at + 997);
        }
        pieces += utf8TextToWide(std::string_view(text).substr(at, end - at));
        at = end;
    }
    const std::u16string whole = utf8TextToWide(text);
    EXPECT_EQ(whole, pieces);
    EXPECT_EQ(utf8TextUnits(text), whole.size());
    std::vector<std::uint8_t> again;
    appendUtf8Text(whole, again);
    EXPECT_EQ(std::string(again.begin(), again.end()), text);
}

}  // namespace
}  // namespace tzo
