#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "document/locked_text.h"

namespace tzo {
namespace {

FileCipher cipherOf(CipherMethod method, const std::string& key) {
    FileCipher cipher;
    cipher.method = method;
    std::copy(key.begin(), key.end(), cipher.key.begin());
    return cipher;
}

KeyField keyOf(const std::string& key) {
    KeyField field{};
    std::copy(key.begin(), key.end(), field.begin());
    return field;
}

// A text of many equal 16-byte blocks with a few characters of every plane
// in between, long enough for more than one round of the key stream.
std::u16string sampleText() {
    std::u16string text;
    for (int i = 0; i < 20'000; ++i) {
        text += u"ロック中の秘密の本文";
        text += u"\r\n";
    }
    text += u"\U0001F511 最後の行";
    return text;
}

struct MethodCase {
    const char* name;
    CipherMethod method;
};

class LockedTextRoundTrip : public testing::TestWithParam<MethodCase> {};

TEST_P(LockedTextRoundTrip, RightKeyGivesTheTextBackAndTheCallersCopyIsWiped) {
    const std::u16string original = sampleText();
    std::u16string text = original;
    const char16_t* storage = text.data();
    const std::size_t units = text.size();
    const LockedText locked(text, cipherOf(GetParam().method, "secret-key"));

    EXPECT_TRUE(text.empty());
    EXPECT_TRUE(std::all_of(storage, storage + units, [](char16_t c) { return c == 0; }))
        << "the text handed over still holds characters";
    EXPECT_EQ(locked.size(), units);

    std::u16string back;
    ASSERT_TRUE(locked.open(keyOf("secret-key"), back));
    EXPECT_EQ(back, original);
}

TEST_P(LockedTextRoundTrip, WrongKeyOpensNothing) {
    std::u16string text = u"見せてはいけない";
    const LockedText locked(text, cipherOf(GetParam().method, "secret-key"));
    for (const char* wrong : {"secret-kez", "secret-key2", "Secret-key", "s"}) {
        std::u16string back = u"unchanged";
        EXPECT_FALSE(locked.opensWith(keyOf(wrong))) << wrong;
        EXPECT_FALSE(locked.open(keyOf(wrong), back)) << wrong;
        EXPECT_EQ(back, u"unchanged") << wrong;
    }
    EXPECT_TRUE(locked.opensWith(keyOf("secret-key")));
}

INSTANTIATE_TEST_SUITE_P(Methods, LockedTextRoundTrip,
                         testing::Values(MethodCase{"camellia", CipherMethod::camellia},
                                         MethodCase{"aes", CipherMethod::aes},
                                         MethodCase{"tzo", CipherMethod::tzo}),
                         [](const testing::TestParamInfo<MethodCase>& param) {
                             return std::string(param.param.name);
                         });

// Bytes behind the first zero of a key field never count, as for files.
TEST(LockedText, KeyIsTheFieldUpToItsFirstZero) {
    std::u16string text = u"本文";
    FileCipher cipher = cipherOf(CipherMethod::aes, "abc");
    const LockedText locked(text, cipher);
    KeyField typed = keyOf("abc");
    typed[5] = 'x';
    EXPECT_TRUE(locked.opensWith(typed));
}

// Locked memory shows neither the text nor its repetitions: equal passages
// of the text do not give equal encrypted blocks.
TEST(LockedText, EncryptedBytesHoldNoTraceOfTheText) {
    std::u16string text(4096, u'A');
    const LockedText locked(text, cipherOf(CipherMethod::camellia, "k"));
    const std::vector<std::uint8_t>& sealed = locked.sealedBytes();
    ASSERT_EQ(sealed.size(), 4096 * sizeof(char16_t));
    std::set<std::string> blocks;
    for (std::size_t at = 0; at < sealed.size(); at += 16) {
        blocks.emplace(reinterpret_cast<const char*>(sealed.data() + at), 16);
    }
    EXPECT_EQ(blocks.size(), sealed.size() / 16);
}

// A second lock of the same text under the same key starts its key stream
// elsewhere: what one lock left in memory says nothing about the next.
TEST(LockedText, EachLockStartsItsOwnKeyStream) {
    std::u16string first = u"同じ本文";
    std::u16string second = first;
    const LockedText a(first, cipherOf(CipherMethod::tzo, "k"));
    const LockedText b(second, cipherOf(CipherMethod::tzo, "k"));
    EXPECT_NE(a.sealedBytes(), b.sealedBytes());
}

TEST(LockedText, EmptyTextLocksAndOpens) {
    std::u16string text;
    const LockedText locked(text, cipherOf(CipherMethod::aes, "k"));
    std::u16string back = u"old";
    ASSERT_TRUE(locked.open(keyOf("k"), back));
    EXPECT_TRUE(back.empty());
    EXPECT_FALSE(locked.opensWith(keyOf("j")));
}

}  // namespace
}  // namespace tzo
