/*
 * Checks how a text's bytes are compared with the encoding setting and what the user sees when the
 * two disagree. Each row of one table gives a setting, the bytes and the user's answer, with the
 * expected outcome, the setting afterwards and the message. A scripted asker answers and records,
 * so the test can compare the exact questions and messages. Whether a question is expected is
 * derived from the outcome, and whether a menu mark is expected from the message.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "formats/encoding_check.h"
#include "text_test_support.h"

namespace tzo {
namespace {

using test::Bytes;
using test::hexBytes;

// Answers the question as told and records what the user saw.
class ScriptedAsker final : public Asker {
  public:
    explicit ScriptedAsker(bool answerOk) : answerOk_(answerOk) {}
    bool askOkCancel(std::string_view question) override {
        // Copied into a string, because the view need not stay valid after the call.
        questions.emplace_back(question);
        return answerOk_;
    }
    void inform(std::string_view message) override { messages.emplace_back(message); }

    std::vector<std::string> questions;
    std::vector<std::string> messages;

  private:
    bool answerOk_;
};

constexpr bool kOk = true;
constexpr bool kCancel = false;

struct CheckCase {
    // Becomes part of the test's name, so it must be unique and made of letters and digits.
    std::string name;
    TextEncoding setting;
    Bytes bytes;
    // Has no effect in rows that end as matched, since no question is asked there.
    bool answer;
    EncodingCheckOutcome outcome;
    TextEncoding settingAfter;
    std::string message;  // empty: no message shown
};

void PrintTo(const CheckCase& c, std::ostream* os) {
    *os << c.name;
}

class EncodingCheck : public ::testing::TestWithParam<CheckCase> {};

TEST_P(EncodingCheck, AsksChangesAndAnnouncesAsExpected) {
    const CheckCase& c = GetParam();
    ScriptedAsker asker(c.answer);
    // A copy, because the check changes the setting in place while the row must stay as it is.
    TextEncoding setting = c.setting;

    const EncodingCheckResult result = checkTextEncoding(
        setting, c.bytes.data(), static_cast<std::int32_t>(c.bytes.size()), asker);

    EXPECT_EQ(result.outcome, c.outcome);
    EXPECT_EQ(setting, c.settingAfter);
    // Every outcome but matched follows exactly one question: declined after Cancel, the two
    // changed ones after OK.
    const bool asked = c.outcome != EncodingCheckOutcome::matched;
    EXPECT_EQ(asker.questions,
              asked ? std::vector<std::string>{std::string(kEncodingMismatchQuestion)}
                    : std::vector<std::string>{});
    // Declined and changedUnannounced rows have no message. In the second the setting does change,
    // but the user is not told.
    EXPECT_EQ(asker.messages,
              c.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.message});
    // The menu's check marks follow the setting exactly when a message told it.
    EXPECT_EQ(result.checkMark,
              c.message.empty() ? std::nullopt : std::optional<TextEncoding>(c.settingAfter));
}

// These strings must stay above the table that copies them. Within one source file, objects with
// dynamic initialization are set up in order of definition, so a table placed earlier would copy
// strings that do not exist yet.
const std::string kToAnsi = "文字コードの設定をANSIに変更しました。";
const std::string kToUtf8 = "文字コードの設定をUTF8に変更しました。";
const std::string kToUtf16Le = "文字コードの設定をUTF16LEに変更しました。";
const std::string kToUtf16Be = "文字コードの設定をUTF16BEに変更しました。";
constexpr TextEncoding kUnconvertible = kUnconvertibleEncoding;

using enum EncodingCheckOutcome;
using enum TextEncoding;

// One terminator is dropped before judging, one byte wide or, for UTF-16, two: "82 a0 00" is
// judged as "82 a0". In "61 00 00" one zero remains, so the user is asked although the setting is
// ANSI already and stays so; changed therefore means accepted, not that the value differs. The
// UTF-32LE mark begins with the two bytes of the UTF-16LE mark, so the longer one has to be
// recognized first, or the row for it would pass as matched.
const CheckCase kCheckCases[] = {
    {"ShiftJisUnderAnsiMatches", ANSI, hexBytes("82 a0"), kOk, matched, ANSI, ""},
    {"Utf16LeMarkUnderUtf16LeMatches", UTF16LE, hexBytes("ff fe 41 00"), kOk, matched, UTF16LE, ""},
    {"Utf16BeMarkUnderUtf16BeMatches", UTF16BE, hexBytes("fe ff 00 41"), kOk, matched, UTF16BE, ""},
    {"Utf8MarkUnderUtf8Matches", UTF8, hexBytes("ef bb bf 61"), kOk, matched, UTF8, ""},
    {"Utf8WithoutMarkUnderUtf8Matches", UTF8, hexBytes("e6 97 a5"), kOk, matched, UTF8, ""},
    // Plain ASCII is as much ANSI as UTF-8.
    {"AsciiUnderAnsiMatches", ANSI, hexBytes("61 62"), kOk, matched, ANSI, ""},
    {"AsciiUnderUtf8Matches", UTF8, hexBytes("61 62"), kOk, matched, UTF8, ""},
    // The terminator of every saved text is not looked at.
    {"SavedShiftJisUnderAnsiMatches", ANSI, hexBytes("82 a0 00"), kOk, matched, ANSI, ""},
    {"SavedAsciiUnderAnsiMatches", ANSI, hexBytes("61 0d 0a 00"), kOk, matched, ANSI, ""},
    {"SavedUtf8UnderUtf8Matches", UTF8, hexBytes("e6 97 a5 00"), kOk, matched, UTF8, ""},
    {"SavedUtf8WithMarkUnderUtf8Matches", UTF8, hexBytes("ef bb bf 61 00"), kOk, matched, UTF8, ""},
    {"SavedUtf16LeUnderUtf16LeMatches", UTF16LE, hexBytes("ff fe 41 00 00 00"), kOk, matched,
     UTF16LE, ""},
    {"SavedUtf16BeUnderUtf16BeMatches", UTF16BE, hexBytes("fe ff 00 41 00 00"), kOk, matched,
     UTF16BE, ""},
    // An empty file, or one holding only a terminator, asks nothing.
    {"EmptyFileUnderAnsiAsksNothing", ANSI, {}, kOk, matched, ANSI, ""},
    {"EmptyFileUnderUtf16LeAsksNothing", UTF16LE, {}, kOk, matched, UTF16LE, ""},
    {"SavedEmptyTextUnderUtf8AsksNothing", UTF8, hexBytes("00"), kOk, matched, UTF8, ""},
    {"SavedEmptyTextUnderUtf16BeAsksNothing", UTF16BE, hexBytes("00 00"), kOk, matched, UTF16BE,
     ""},
    // Real mismatches still ask, terminator or not, and lead to the right
    // encoding.
    {"Utf8WithMarkUnderAnsiAccepted", ANSI, hexBytes("ef bb bf 61"), kOk, changed, UTF8, kToUtf8},
    {"SavedUtf8WithMarkUnderAnsiAccepted", ANSI, hexBytes("ef bb bf 61 00"), kOk, changed, UTF8,
     kToUtf8},
    {"SavedUtf8WithoutMarkUnderAnsiAccepted", ANSI, hexBytes("e6 97 a5 00"), kOk, changed, UTF8,
     kToUtf8},
    {"SavedUtf8UnderUtf16LeAccepted", UTF16LE, hexBytes("ef bb bf 61 62 00"), kOk, changed, UTF8,
     kToUtf8},
    {"Utf16BeMarkUnderUtf8Accepted", UTF8, hexBytes("fe ff 00 41"), kOk, changed, UTF16BE,
     kToUtf16Be},
    {"Utf16LeMarkUnderAnsiAccepted", ANSI, hexBytes("ff fe 41 00"), kOk, changed, UTF16LE,
     kToUtf16Le},
    {"SavedUtf16LeUnderAnsiAccepted", ANSI, hexBytes("ff fe 41 00 00 00"), kOk, changed, UTF16LE,
     kToUtf16Le},
    {"Utf16LeMarkUnderAnsiCancelled", ANSI, hexBytes("ff fe 41 00"), kCancel, declined, ANSI, ""},
    {"ShiftJisUnderUtf8Accepted", UTF8, hexBytes("82 a0"), kOk, changed, ANSI, kToAnsi},
    {"SavedShiftJisUnderUtf8Accepted", UTF8, hexBytes("82 a0 00"), kOk, changed, ANSI, kToAnsi},
    {"ShiftJisUnderUtf16LeAccepted", UTF16LE, hexBytes("82 a0"), kOk, changed, ANSI, kToAnsi},
    {"AsciiUnderUtf16LeAccepted", UTF16LE, hexBytes("61 62"), kOk, changed, ANSI, kToAnsi},
    // Only one terminator is the editor's: a second zero is data.
    {"TwoZerosUnderAnsiAccepted", ANSI, hexBytes("61 00 00"), kOk, changed, ANSI, kToAnsi},
    // Encodings the editor cannot convert are stored silently as 7.
    {"Utf32LeMarkUnderUtf16LeAccepted", UTF16LE, hexBytes("ff fe 00 00 41 00 00 00"), kOk,
     changedUnannounced, kUnconvertible, ""},
    {"Utf32BeMarkUnderAnsiAccepted", ANSI, hexBytes("00 00 fe ff"), kOk, changedUnannounced,
     kUnconvertible, ""},
    {"JisUnderAnsiAccepted", ANSI, hexBytes("1b 24 42 30 22"), kOk, changedUnannounced,
     kUnconvertible, ""},
    {"EucJpUnderAnsiAccepted", ANSI, hexBytes("a4 a2 8e b1"), kOk, changedUnannounced,
     kUnconvertible, ""},
    {"EucJpUnderAnsiCancelled", ANSI, hexBytes("a4 a2 8e b1"), kCancel, declined, ANSI, ""},
    // Any value outside 0…3 is read and written as ANSI: it takes what ANSI
    // takes, and the unknown code.
    {"UnknownUnderUnconvertibleMatches", kUnconvertible, hexBytes("61 00 62"), kOk, matched,
     kUnconvertible, ""},
    {"SavedAnsiUnderUnconvertibleMatches", kUnconvertible, hexBytes("82 a0 00"), kOk, matched,
     kUnconvertible, ""},
    {"UnknownUnderOtherValueMatches", static_cast<TextEncoding>(-3), hexBytes("61 00 62"), kOk,
     matched, static_cast<TextEncoding>(-3), ""},
    {"Utf8UnderUnconvertibleAccepted", kUnconvertible, hexBytes("e6 97 a5"), kOk, changed, UTF8,
     kToUtf8},
};

INSTANTIATE_TEST_SUITE_P(Cases, EncodingCheck, ::testing::ValuesIn(kCheckCases), test::CaseName());

}  // namespace
}  // namespace tzo
