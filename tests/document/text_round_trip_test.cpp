#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "text_fixture.h"

namespace tzo {
namespace {

using namespace test;

class TextRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(TextRoundTrip, LoadAndSaveGiveThePrescribedBytes) {
    const RoundTripCase c = GetParam();
    TextFixture f;
    f.setEncoding(c.encoding);
    const std::u16string lineBreak = c.crlf ? u"\r\n" : u"\n";
    const Bytes body = encodedBody(c.encoding, joined(lineBreak));
    const Bytes plain =
        concat({c.mark ? markOf(c.encoding) : Bytes{}, body, terminatorOf(c.encoding)});
    const std::string name = c.encrypted ? "in.tzo" : "in.txt";
    const Bytes original = c.encrypted ? f.encryptedFile(plain) : plain;
    writeBytes(f.dir.file(name), original);

    ASSERT_TRUE(f.load(name));
    // The view holds the line breaks exactly as the file has them.
    std::u16string expectedView = joined(lineBreak);
    if (c.mark) {
        expectedView = u"\uFEFF" + expectedView;
    }
    EXPECT_TRUE(f.view.text() == expectedView);

    const std::string out = c.encrypted ? "out.tzo" : "out.txt";
    ASSERT_TRUE(f.save(out));
    // An encrypted text keeps its mark, or the lack of one, as loaded.
    EXPECT_EQ(readBytes(f.dir.file(out)), original);
}

std::vector<RoundTripCase> allCases() {
    std::vector<RoundTripCase> cases;
    for (TextEncoding e :
         {TextEncoding::ANSI, TextEncoding::UTF16LE, TextEncoding::UTF16BE, TextEncoding::UTF8}) {
        for (bool encrypted : {false, true}) {
            for (bool mark : {false, true}) {
                if (mark && e == TextEncoding::ANSI) {
                    continue;  // ANSI has no mark
                }
                for (bool crlf : {true, false}) {
                    cases.push_back({e, encrypted, mark, crlf});
                }
            }
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Files, TextRoundTrip, ::testing::ValuesIn(allCases()),
                         [](const auto& p) { return caseName(p.param); });

// A file with bytes its encoding cannot decode, or without the editor's
// terminator, is loaded and saved without edits.
struct UnchangedCase {
    std::string name;
    TextEncoding encoding;
    Bytes content;  // of the plain file, or the plaintext of the encrypted one
};

void PrintTo(const UnchangedCase& c, std::ostream* os) {
    *os << c.name;
}

class UndecodableBytes : public ::testing::TestWithParam<std::tuple<UnchangedCase, bool>> {};

TEST_P(UndecodableBytes, ComeBackUnchanged) {
    const auto& [c, encrypted] = GetParam();
    TextFixture f;
    f.setEncoding(c.encoding);
    const std::string in = encrypted ? "in.tzo" : "in.txt";
    const Bytes original = encrypted ? f.encryptedFile(c.content) : c.content;
    writeBytes(f.dir.file(in), original);
    ASSERT_TRUE(f.load(in));
    ASSERT_TRUE(f.save(encrypted ? "out.tzo" : "out.txt"));
    EXPECT_EQ(readBytes(f.dir.file(encrypted ? "out.tzo" : "out.txt")), original);
}

Bytes hex(std::string_view digits) {
    Bytes out;
    for (std::size_t i = 0; i + 1 < digits.size(); i += 3) {
        out.push_back(
            static_cast<std::uint8_t>(std::stoi(std::string(digits.substr(i, 2)), nullptr, 16)));
    }
    return out;
}

const UnchangedCase kUnchangedCases[] = {
    {"InvalidUtf8", TextEncoding::UTF8, hex("ff fe c3")},
    {"InvalidUtf8BetweenLines", TextEncoding::UTF8, hex("61 c3 0d 0a e3 81 0a 80 00")},
    {"Utf16LeLoneSurrogates", TextEncoding::UTF16LE, hex("ff fe 00 d8 0d 00 0a 00 80 dc 00 00")},
    {"Utf16BeOddTrailingByte", TextEncoding::UTF16BE, hex("fe ff 00 41 00 0a 7a")},
    {"Utf16LeOddTrailingByteNoMark", TextEncoding::UTF16LE, hex("41 00 42")},
    {"UnmappedCp932", TextEncoding::ANSI, hex("82 a0 85 40 fd 0d 0a a0 82")},
    {"Cp932WithoutTerminator", TextEncoding::ANSI, hex("82 a0 82 a2")},
    {"Utf8WithoutMarkOrTerminator", TextEncoding::UTF8, hex("e6 97 a5 0a")},
};

INSTANTIATE_TEST_SUITE_P(
    Files, UndecodableBytes,
    ::testing::Combine(::testing::ValuesIn(kUnchangedCases), ::testing::Bool()), [](const auto& p) {
        return std::get<0>(p.param).name + (std::get<1>(p.param) ? "Encrypted" : "Plain");
    });

// A CP932 code that is the second code of its character is written as the
// first: the load says so before anything is saved.
TEST(UndecodableBytes, DuplicateCp932CodeIsReportedOnLoad) {
    TextFixture f;
    f.setEncoding(TextEncoding::ANSI);
    writeBytes(f.dir.file("nec.txt"), hex("87 90 00"));
    ASSERT_TRUE(f.load("nec.txt"));
    EXPECT_EQ(f.prompt.texts(), std::vector<std::string>{text_messages::kChangesOnSave});
    ASSERT_TRUE(f.save("nec.txt"));
    EXPECT_EQ(readBytes(f.dir.file("nec.txt")), hex("81 e0 00"));
}

// Texts the editor wrote come back without the encoding question.
class Reopened : public ::testing::TestWithParam<std::tuple<TextEncoding, bool, std::u16string>> {};

TEST_P(Reopened, AsksNothing) {
    const auto& [encoding, encrypted, text] = GetParam();
    TextFixture f;
    f.setEncoding(encoding);
    f.view.setText(text);
    const std::string name = encrypted ? "saved.tzo" : "saved.txt";
    ASSERT_TRUE(f.save(name));
    f.view.setText(u"other");
    ASSERT_TRUE(f.load(name));
    EXPECT_EQ(f.prompt.texts(), std::vector<std::string>{});
    EXPECT_EQ(f.view.text(), encrypted && encoding != TextEncoding::ANSI ? u"\uFEFF" + text : text);
    EXPECT_EQ(f.doc->settings().encoding, static_cast<std::int32_t>(encoding));
}

INSTANTIATE_TEST_SUITE_P(
    Texts, Reopened,
    ::testing::Combine(::testing::Values(TextEncoding::ANSI, TextEncoding::UTF8), ::testing::Bool(),
                       ::testing::Values(std::u16string(), std::u16string(u"plain ASCII\r\n"),
                                         std::u16string(u"日本語 ｶﾅ\r\n"))),
    [](const auto& p) {
        return std::string(std::get<0>(p.param) == TextEncoding::ANSI ? "Ansi" : "Utf8") +
               (std::get<1>(p.param) ? "Encrypted" : "Plain") + std::to_string(p.index);
    });

}  // namespace
}  // namespace tzo
