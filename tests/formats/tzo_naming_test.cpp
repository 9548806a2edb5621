/*
 * Checks how the path of an encrypted file is derived from its source path, and how the source
 * path is rebuilt on decryption. Encryption puts "tzo" in place of the name's last three
 * characters and hands back the bytes they had in CP932; decryption drops the last three bytes of
 * the path and decodes the recorded bytes in their place. Two parameterized suites run tables of
 * paths through each direction, with an empty optional standing for a refusal. Plain tests at the
 * end cover double-byte decoding and the test of a name's ending.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "formats/tzo_format.h"

namespace tzo {
namespace {

struct EncryptNameCase {
    const char* name;
    // Paths are UTF-8, while the suffix below holds CP932 bytes: ｱｲｳ takes nine bytes here but is
    // recorded as the three bytes B1 B2 B3.
    std::string source;
    std::optional<std::string> destination;  // empty: refused
    std::string suffix;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// struct; without it a failure would dump the raw bytes of the case.
void PrintTo(const EncryptNameCase& c, std::ostream* os) {
    *os << c.name;
}

class EncryptedNames : public ::testing::TestWithParam<EncryptNameCase> {};

TEST_P(EncryptedNames, ReplaceTheLastThreeCharactersOfTheName) {
    const EncryptNameCase& c = GetParam();
    std::optional<EncryptedName> name = encryptedNameFor(c.source);
    // Must be an ASSERT: it leaves the test on a mismatch, so a present name below guarantees that
    // the expected destination can be dereferenced.
    ASSERT_EQ(name.has_value(), c.destination.has_value());
    if (name) {
        EXPECT_EQ(name->path, *c.destination);
        EXPECT_EQ(std::string(name->suffix.begin(), name->suffix.end()), c.suffix);
    }
}

// The case names become part of the test names, so they must be unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P(
    Paths, EncryptedNames,
    ::testing::Values(
        EncryptNameCase{"TextFile", "/home/u/report.txt", "/home/u/report.tzo", "txt"},
        EncryptNameCase{"NoDotIsLookedFor", "/d/photo.jpeg", "/d/photo.jtzo", "peg"},
        EncryptNameCase{"ShortExtensionLosesNameCharacters", "/d/a.c", "/d/tzo", "a.c"},
        EncryptNameCase{"UpperCaseTzoIsEncrypted", "/d/a.TZO", "/d/a.tzo", "TZO"},
        EncryptNameCase{"RelativeName", "memo.txt", "memo.tzo", "txt"},
        EncryptNameCase{"NameShorterThanThreeIsRefused", "/dir/ab", std::nullopt, ""},
        EncryptNameCase{"HalfWidthKatakanaNameIsRestorable", "/d/ｱｲｳ", "/d/tzo", "\xb1\xb2\xb3"},
        EncryptNameCase{"JapaneseNameWithExtension", "/d/日本語.txt", "/d/日本語.tzo", "txt"},
        // Decryption gets back only the three recorded bytes; these names
        // would come back as others, so they are refused.
        EncryptNameCase{"KanjiNameRefused", "/d/日本語", std::nullopt, ""},
        EncryptNameCase{"KatakanaWordRefused", "/d/メモ帳", std::nullopt, ""},
        EncryptNameCase{"FullWidthExtensionRefused", "/d/x.ＴＸＴ", std::nullopt, ""},
        EncryptNameCase{"EmojiRefused", "/d/file\U0001F600", std::nullopt, ""},
        EncryptNameCase{"EuroSignRefused", "/d/price€", std::nullopt, ""},
        EncryptNameCase{"ByteThatIsNotUtf8Refused", "/d/tail\xff", std::nullopt, ""},
        EncryptNameCase{"FolderOutsideCp932StaysAsItIs", "/d/\U0001F600/x.txt",
                        "/d/\U0001F600/x.tzo", "txt"},
        EncryptNameCase{"ControlCharacterCannotBeRestored", "/d/a\tb", std::nullopt, ""}),
    [](const auto& p) { return std::string(p.param.name); });

struct DecryptNameCase {
    const char* name;
    std::string tzoPath;
    // A std::string can hold a zero byte, but such a case needs an explicit length, as a bare
    // literal would end at the zero.
    std::string suffix;
    std::optional<std::string> destination;
};

void PrintTo(const DecryptNameCase& c, std::ostream* os) {
    *os << c.name;
}

class DecryptedNames : public ::testing::TestWithParam<DecryptNameCase> {};

TEST_P(DecryptedNames, RestoreTheRecordedSuffixInTheSameFolder) {
    const DecryptNameCase& c = GetParam();
    std::array<std::uint8_t, 3> suffix{};
    // Copies at most three bytes; a shorter suffix would leave zeros at the end of the array.
    for (std::size_t i = 0; i < suffix.size() && i < c.suffix.size(); ++i) {
        suffix[i] = static_cast<std::uint8_t>(c.suffix[i]);
    }
    // Comparing the optionals covers both outcomes, since an empty expectation matches only a
    // refusal.
    EXPECT_EQ(decryptedNameFor(c.tzoPath, suffix), c.destination);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, DecryptedNames,
    ::testing::Values(
        DecryptNameCase{"TextFile", "/d/report.tzo", "txt", "/d/report.txt"},
        DecryptNameCase{"LongerExtension", "/d/photo.jtzo", "peg", "/d/photo.jpeg"},
        DecryptNameCase{"WholeNameReplaced", "/d/tzo", "a.c", "/d/a.c"},
        DecryptNameCase{"JapaneseFolderAndNameKeepTheirBytes", "/文書/メモ.tzo", "txt",
                        "/文書/メモ.txt"},
        DecryptNameCase{"FolderOutsideCp932Kept", "/\U0001F600/a.tzo", "bin", "/\U0001F600/a.bin"},
        // Only the last three bytes of 日本語 were recorded: the trail byte of
        // 本 comes back as the ASCII character it also is.
        DecryptNameCase{"CutDoubleByteCharacter", "/d/tzo", "\x7b\x8c\xea", "/d/{語"},
        DecryptNameCase{"LoneLeadByteBecomesReplacement", "/d/a.tzo", "ab\x8c",
                        "/d/a.ab\xef\xbf\xbd"},
        DecryptNameCase{"SlashRefused", "/d/a.tzo", "/..", std::nullopt},
        DecryptNameCase{"NulRefused", "/d/a.tzo", std::string("a\0b", 3), std::nullopt},
        DecryptNameCase{"ControlCharacterRefused", "/d/a.tzo", "a\nb", std::nullopt},
        DecryptNameCase{"DeleteCharacterRefused", "/d/a.tzo", "ab\x7f", std::nullopt}),
    [](const auto& p) { return std::string(p.param.name); });

// 0x7B on its own decodes to "{", as in the CutDoubleByteCharacter case; after the lead byte 0x96
// it must be taken as a trail byte instead.
TEST(TzoNaming, LeadByteSuffixDecodesAsTheAnsiCodePageDoes) {
    // 0x96 0x7B is one CP932 character (本); the third byte stands alone.
    std::array<std::uint8_t, 3> suffix{0x96, 0x7B, 'x'};
    EXPECT_EQ(decryptedNameFor("/d/a.tzo", suffix), "/d/a.本x");
}

TEST(TzoNaming, KindIsTheLastThreeBytesCaseSensitiveWithoutDot) {
    EXPECT_TRUE(endsWithKind("/d/file.tzo", "tzo"));
    EXPECT_TRUE(endsWithKind("/d/filetzo", "tzo"));
    EXPECT_FALSE(endsWithKind("/d/file.TZO", "tzo"));
    // A name shorter than the kind must give false rather than be read before its start.
    EXPECT_FALSE(endsWithKind("zo", "tzo"));
}

}  // namespace
}  // namespace tzo
