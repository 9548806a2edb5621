/*
 * Checks how typed UTF-8 text becomes a 32-byte key field, and how such fields are trimmed and
 * compared. A table of cases drives the conversion, while the two plain tests fill their fields
 * directly and so bypass its checks.
 */
#include <gtest/gtest.h>

#include <string>

#include "formats/key_field.h"

namespace tzo {
namespace {

// Copies raw bytes into a zeroed field with no key check, so a test can hold what typing would
// refuse, such as "a b". Bytes past 32 are dropped; a text of exactly 32 leaves no zero
// terminator.
KeyField fieldOf(const std::string& text) {
    KeyField f{};
    std::copy(text.begin(),
              text.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(text.size(), 32)),
              f.begin());
    return f;
}

struct TypedKeyCase {
    const char* name;
    std::string utf8;
    KeyProblem problem;
    std::string field;  // expected bytes when accepted
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case name when a test
// fails.
void PrintTo(const TypedKeyCase& c, std::ostream* os) {
    *os << c.name;
}

class TypedKeys : public ::testing::TestWithParam<TypedKeyCase> {};

TEST_P(TypedKeys, FollowTheKeyCharacterRule) {
    KeyField field{};
    EXPECT_EQ(keyFieldFromUtf8(GetParam().utf8, field), GetParam().problem);
    // The field is compared only for accepted keys, so refused rows leave their expected bytes
    // empty.
    if (GetParam().problem == KeyProblem::none) {
        EXPECT_EQ(field, fieldOf(GetParam().field));
    }
}

// The katakana row shows the change of size: nine bytes of UTF-8 become three bytes in the field.
INSTANTIATE_TEST_SUITE_P(
    Keys, TypedKeys,
    ::testing::Values(
        TypedKeyCase{"ThreeLetters", "abc", KeyProblem::none, "abc"},
        TypedKeyCase{"TrailingSpacesRemoved", "abc  ", KeyProblem::none, "abc"},
        TypedKeyCase{"ThirtyTwoCharactersFillTheField", std::string(32, 'Z'), KeyProblem::none,
                     std::string(32, 'Z')},
        TypedKeyCase{"ThirtyOneAndASpace", std::string(31, 'k') + " ", KeyProblem::none,
                     std::string(31, 'k')},
        TypedKeyCase{"HalfWidthKatakanaAccepted", "ｱｲｳ", KeyProblem::none, "\xb1\xb2\xb3"},
        // Nothing becomes "?": two different keys would give the same file.
        TypedKeyCase{"EuroSignRefused", "a€", KeyProblem::forbiddenCharacter, ""},
        TypedKeyCase{"AccentedLettersRefused", "pässwörd", KeyProblem::forbiddenCharacter, ""},
        TypedKeyCase{"EmojiRefused", "key😀", KeyProblem::forbiddenCharacter, ""},
        TypedKeyCase{"BytesThatAreNotUtf8Refused", "key\xff", KeyProblem::forbiddenCharacter, ""},
        TypedKeyCase{"OnlySpacesIsEmpty", "   ", KeyProblem::empty, ""},
        TypedKeyCase{"NothingIsEmpty", "", KeyProblem::empty, ""},
        TypedKeyCase{"LeadingSpaceForbidden", " abc", KeyProblem::forbiddenCharacter, ""},
        TypedKeyCase{"InnerSpaceForbidden", "ab cd", KeyProblem::forbiddenCharacter, ""},
        TypedKeyCase{"HiraganaForbidden", "あ", KeyProblem::forbiddenCharacter, ""},
        TypedKeyCase{"ThirtyThreeIsTooLong", std::string(33, 'x'), KeyProblem::tooLong, ""}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(KeyField, NormalizeCutsAtZeroOrTrailingSpaces) {
    KeyField a = fieldOf("abc  ");
    normalizeKeyEntry(a);
    EXPECT_EQ(a, fieldOf("abc"));
    // Spaces fill all 32 bytes, so trimming has to work without a terminator and leave nothing.
    KeyField b = fieldOf(std::string(32, ' '));
    normalizeKeyEntry(b);
    EXPECT_TRUE(isEmptyKey(b));
    // An inner space survives normalizing, and the character check then rejects it.
    KeyField c = fieldOf("a b");
    normalizeKeyEntry(c);
    EXPECT_FALSE(checkKeyChars(c));
}

TEST(KeyField, SameKeyComparesUpToTheTerminator) {
    KeyField a = fieldOf("abc");
    KeyField b = fieldOf("abc");
    b[5] = 'x';  // behind the terminator
    EXPECT_TRUE(sameKey(a, b));
    EXPECT_FALSE(sameKey(a, fieldOf("abd")));
    // With all 32 bytes used there is no terminator, so the comparison must end at the field's
    // size.
    EXPECT_TRUE(sameKey(fieldOf(std::string(32, 'q')), fieldOf(std::string(32, 'q'))));
}

}  // namespace
}  // namespace tzo
