#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "document/text_file_io.h"
#include "platform/file_io.h"
#include "text_fixture.h"

namespace tzo {
namespace {

using namespace test;
namespace msg = text_messages;

constexpr std::size_t kMiB = 1024 * 1024;

bool shown(const ScriptedPrompt& prompt, const std::string& text) {
    for (const std::string& t : prompt.texts()) {
        if (t.rfind(text, 0) == 0) {
            return true;
        }
    }
    return false;
}

struct EmptyTextCase {
    const char* name;
    TextEncoding encoding;
    const char* file;
    Bytes plainFile;     // for .txt
    Bytes tzoPlaintext;  // for .tzo
};

void PrintTo(const EmptyTextCase& c, std::ostream* os) {
    *os << c.name;
}

class EmptyTexts : public ::testing::TestWithParam<EmptyTextCase> {};

TEST_P(EmptyTexts, AreJustTheTerminatorAndForEncryptedTheMark) {
    const EmptyTextCase& c = GetParam();
    TextFixture f;
    f.setEncoding(c.encoding);
    ASSERT_TRUE(f.save(c.file));
    if (std::string(c.file).ends_with("txt")) {
        EXPECT_EQ(readBytes(f.dir.file(c.file)), c.plainFile);
    } else {
        EXPECT_EQ(readBytes(f.dir.file(c.file)).size(), 48u);
        EXPECT_EQ(f.plaintextOf(c.file), c.tzoPlaintext);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Encodings, EmptyTexts,
    ::testing::Values(
        EmptyTextCase{"PlainAnsiIsOneZero", TextEncoding::ANSI, "e.txt", {0}, {}},
        EmptyTextCase{"PlainUtf8IsOneZero", TextEncoding::UTF8, "e.txt", {0}, {}},
        EmptyTextCase{"PlainUtf16leIsTwoZeros", TextEncoding::UTF16LE, "e.txt", {0, 0}, {}},
        EmptyTextCase{"PlainUtf16beIsTwoZeros", TextEncoding::UTF16BE, "e.txt", {0, 0}, {}},
        EmptyTextCase{"EncryptedUtf8HoldsMarkAndZero",
                      TextEncoding::UTF8,
                      "e.tzo",
                      {},
                      {0xEF, 0xBB, 0xBF, 0}},
        EmptyTextCase{"EncryptedAnsiHoldsOneZero", TextEncoding::ANSI, "e.tzo", {}, {0}}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(TextFiles, ChunkBoundaryOfOneMebibyte) {
    TextFixture f;
    f.setEncoding(TextEncoding::UTF8);
    // Mark (3) + text + terminator (1) = exactly 1 MiB.
    f.view.setText(std::u16string(kMiB - 4, u'a'));
    ASSERT_TRUE(f.save("edge.tzo"));
    EXPECT_EQ(readBytes(f.dir.file("edge.tzo")).size(), 32 + kMiB);
    f.view.setText(std::u16string(kMiB - 3, u'a'));
    ASSERT_TRUE(f.save("edge.tzo"));
    EXPECT_EQ(readBytes(f.dir.file("edge.tzo")).size(), 32 + kMiB + 16);
    f.view.setText(u"");
    ASSERT_TRUE(f.load("edge.tzo"));
    EXPECT_EQ(f.view.text(), u"\uFEFF" + std::u16string(kMiB - 3, u'a'));
}

struct RefusedLoadCase {
    const char* name;
    const char* file;
    Bytes (*content)(TextFixture& f);
    const char* message;
};

void PrintTo(const RefusedLoadCase& c, std::ostream* os) {
    *os << c.name;
}

class RefusedLoads : public ::testing::TestWithParam<RefusedLoadCase> {};

TEST_P(RefusedLoads, ShowTheirMessageAndKeepTheViewText) {
    TextFixture f;
    Bytes content = GetParam().content(f);
    writeBytes(f.dir.file(GetParam().file), content);
    f.view.setText(u"previous text");
    EXPECT_FALSE(f.load(GetParam().file));
    EXPECT_EQ(f.view.text(), u"previous text");
    EXPECT_TRUE(shown(f.prompt, GetParam().message)) << "missing: " << GetParam().message;
}

INSTANTIATE_TEST_SUITE_P(
    Files, RefusedLoads,
    ::testing::Values(RefusedLoadCase{"UpperCaseTxtIsNotEditable", "memo.TXT",
                                      [](TextFixture&) { return Bytes{'a'}; }, msg::kNotEditable},
                      RefusedLoadCase{"ForeignMethodByte", "m.tzo",
                                      [](TextFixture& f) {
                                          Bytes file = f.encryptedFile({'h', 'i', 0});
                                          file[0] = 9;
                                          return file;
                                      },
                                      msg::kNotAText},
                      RefusedLoadCase{"ShorterThanTheHeaders", "s.tzo",
                                      [](TextFixture&) { return Bytes(20, 1); },
                                      msg::kHeaderReadError},
                      RefusedLoadCase{"BatchEncryptedPicture", "photo.tzo",
                                      [](TextFixture& f) {
                                          // What the batch makes of photo.jpg: the suffix is "jpg".
                                          std::uint8_t field[32] = {};
                                          std::memcpy(field, "text-key", 8);
                                          TzoInfoBlock jpgInfo;
                                          jpgInfo.setSourceSuffix({'j', 'p', 'g'});
                                          CCipherSuite suite;
                                          Bytes data{1, 2, 3};
                                          encryptBytesToFile(data.data(), 3, f.dir.file("made.tzo"),
                                                             jpgInfo, CipherMethod::aes,
                                                             makeKeyBytes(field), suite);
                                          Bytes file = readBytes(f.dir.file("made.tzo"));
                                          ::unlink(f.dir.file("made.tzo").c_str());
                                          return file;
                                      },
                                      msg::kNotAText}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(TextFiles, MissingFileReportsSizeAndInput) {
    TextFixture f;
    EXPECT_FALSE(f.load("absent.txt"));
    EXPECT_EQ(f.prompt.texts(), (std::vector<std::string>{msg::kSizeError, msg::kInputError}));
}

TEST(TextFiles, PlainFileOfFourGibibytesIsRefused) {
    TextFixture f;
    std::string path = f.dir.file("huge.txt");
    writeBytes(path, {});
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(kMaxPlainTextBytes) + 1), 0);
    EXPECT_FALSE(f.load("huge.txt"));
    EXPECT_EQ(f.prompt.texts(), std::vector<std::string>{msg::kInputError});
}

TEST(TextFiles, ShortEncryptedDataLoadsWhatIsThereAndSaysSo) {
    TextFixture f;
    f.setEncoding(TextEncoding::UTF8);
    Bytes plain = {0xEF, 0xBB, 0xBF};
    for (int i = 0; i < 40; ++i)
        plain.push_back('x');
    plain.push_back(0);
    Bytes file = f.encryptedFile(plain);
    file.resize(32 + 32);  // two of the three blocks
    writeBytes(f.dir.file("short.tzo"), file);
    ASSERT_TRUE(f.load("short.tzo"));
    EXPECT_EQ(f.view.text(), u"\uFEFF" + std::u16string(29, u'x'));
    EXPECT_TRUE(shown(f.prompt, msg::kTruncatedText));
}

TEST(TextFiles, ZeroInsideTheTextIsReportedAsCut) {
    TextFixture f;
    f.setEncoding(TextEncoding::UTF8);
    writeBytes(f.dir.file("z.txt"), {'a', 'b', 0, 'c', 'd'});
    ASSERT_TRUE(f.load("z.txt"));
    EXPECT_EQ(f.view.text(), u"ab");
    EXPECT_TRUE(shown(f.prompt, msg::kCutAtZero));

    f.prompt.clear();
    writeBytes(f.dir.file("t.txt"), {'a', 'b', 0});  // the text's own terminator
    ASSERT_TRUE(f.load("t.txt"));
    EXPECT_FALSE(shown(f.prompt, msg::kCutAtZero));
}

TEST(TextFiles, Utf8MarkComesBackOnceAndAnsiReplacesUnmappableCharacters) {
    TextFixture f;
    f.setEncoding(TextEncoding::UTF8);
    writeBytes(f.dir.file("m.txt"), {0xEF, 0xBB, 0xBF, 'o', 'k', 0});
    ASSERT_TRUE(f.load("m.txt"));
    EXPECT_EQ(f.view.text(), u"\uFEFFok");
    ASSERT_TRUE(f.save("m2.txt"));
    EXPECT_EQ(readBytes(f.dir.file("m2.txt")), (Bytes{0xEF, 0xBB, 0xBF, 'o', 'k', 0}));

    f.setEncoding(TextEncoding::ANSI);
    f.view.setText(u"ｶﾅ€\U0001F600");
    ASSERT_TRUE(f.save("a.txt"));
    EXPECT_EQ(readBytes(f.dir.file("a.txt")), (Bytes{0xB6, 0xC5, '?', '?', 0}));
}

TEST(TextFiles, Utf16WithMarkUnderAnsiAsksAndSwitches) {
    TextFixture f;
    f.setEncoding(TextEncoding::ANSI);
    f.prompt.answerNext(MessageAnswer::ok);
    TextEncoding marked = TextEncoding::ANSI;
    f.doc->setEncodingMarksListener([&marked](TextEncoding e) { marked = e; });
    writeBytes(f.dir.file("u.txt"), {0xFF, 0xFE, 'h', 0, 'i', 0, 0, 0});
    ASSERT_TRUE(f.load("u.txt"));
    EXPECT_EQ(f.view.text(), u"\uFEFFhi");
    EXPECT_EQ(f.doc->settings().encoding, static_cast<std::int32_t>(TextEncoding::UTF16LE));
    EXPECT_EQ(marked, TextEncoding::UTF16LE);
    EXPECT_TRUE(shown(f.prompt, "文字コードの設定をUTF16LEに変更しました。"));
}

TEST(TextFiles, SavingUnderAnotherSuffixWritesNothingAndSaysSo) {
    TextFixture f;
    f.view.setText(u"text");
    EXPECT_FALSE(f.save("notes.md"));
    EXPECT_TRUE(shown(f.prompt, msg::kNotSavable));
    EXPECT_EQ(f.dir.entries(), std::vector<std::string>{"tzoEditor.ini"});
}

TEST(TextFiles, NewEncryptedFileIsPrivateAndPlainFileKeepsItsMode) {
    TextFixture f;
    f.view.setText(u"secret");
    ASSERT_TRUE(f.save("s.tzo"));
    struct stat st {};
    ::stat(f.dir.file("s.tzo").c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    writeBytes(f.dir.file("p.txt"), {'x'});
    ::chmod(f.dir.file("p.txt").c_str(), 0644);
    ASSERT_TRUE(f.save("p.txt"));
    ::stat(f.dir.file("p.txt").c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

struct SaveFaultCase {
    const char* name;
    const char* file;
    FileOp op;
    int failingWrite;  // which write fails when op is FileOp::write
    int error = EIO;
    // The first line of the message, which keeps the failing operation's name.
    const char* firstLine = "";
};

void PrintTo(const SaveFaultCase& c, std::ostream* os) {
    *os << c.name;
}

class SaveFaults : public ::testing::TestWithParam<SaveFaultCase> {};

TEST_P(SaveFaults, KeepTheOldFileAndLeaveNoTemporary) {
    TextFixture f;
    const SaveFaultCase& c = GetParam();
    Bytes old{'o', 'l', 'd', '!'};
    writeBytes(f.dir.file(c.file), old);
    f.view.setText(std::u16string(2 * kMiB, u'n'));  // several chunks when encrypted
    const FileOp failing = c.op;
    const int failingWrite = c.failingWrite;
    const int error = c.error;
    std::atomic<int> writes{0};  // chunks are written by several workers
    setFileFaultHook([failing, failingWrite, error, &writes](FileOp op, const std::string&) {
        if (op != failing)
            return 0;
        return (op != FileOp::write || ++writes == failingWrite) ? error : 0;
    });
    bool saved = f.save(c.file);
    setFileFaultHook({});
    EXPECT_FALSE(saved);
    EXPECT_EQ(readBytes(f.dir.file(c.file)), old);
    EXPECT_EQ(f.dir.entries(), (std::vector<std::string>{c.file, "tzoEditor.ini"}));
    // The box names the file and the reason below the operation's name.
    EXPECT_EQ(f.prompt.texts(),
              std::vector<std::string>{std::string(c.firstLine) + "\n" + f.dir.file(c.file) + ": " +
                                       std::strerror(c.error)});
}

INSTANTIATE_TEST_SUITE_P(
    Steps, SaveFaults,
    ::testing::Values(
        SaveFaultCase{"PlainWrite", "f.txt", FileOp::write, 1, EIO, msg::kPlainWriteError},
        SaveFaultCase{"PlainFsync", "f.txt", FileOp::fsync, 0, EIO, msg::kPlainWriteError},
        SaveFaultCase{"PlainRename", "f.txt", FileOp::rename, 0, EIO, msg::kPlainWriteError},
        SaveFaultCase{"PlainDiskFull", "f.txt", FileOp::write, 1, ENOSPC, msg::kPlainWriteError},
        SaveFaultCase{"PlainOpen", "f.txt", FileOp::open, 0, EACCES, msg::kOutputError},
        SaveFaultCase{"EncryptedHeaderWrite", "f.tzo", FileOp::write, 1, EIO,
                      msg::kEncryptedWriteError},
        SaveFaultCase{"EncryptedDataWrite", "f.tzo", FileOp::write, 3, EIO,
                      msg::kEncryptedWriteError},
        SaveFaultCase{"EncryptedDiskFull", "f.tzo", FileOp::write, 3, ENOSPC,
                      msg::kEncryptedWriteError},
        SaveFaultCase{"EncryptedFsync", "f.tzo", FileOp::fsync, 0, EIO, msg::kEncryptedWriteError},
        SaveFaultCase{"EncryptedRename", "f.tzo", FileOp::rename, 0, EIO,
                      msg::kEncryptedWriteError},
        // Replacing another user's file in a sticky folder (such as /tmp).
        SaveFaultCase{"EncryptedStickyFolder", "f.tzo", FileOp::rename, 0, EPERM,
                      msg::kEncryptedWriteError},
        SaveFaultCase{"EncryptedOpen", "f.tzo", FileOp::open, 0, EACCES, msg::kOutputError}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace tzo
