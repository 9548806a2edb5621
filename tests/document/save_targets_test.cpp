#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "document/batch_engine.h"
#include "document/text_file_io.h"
#include "platform/file_io.h"
#include "support/unprivileged.h"
#include "text_fixture.h"

namespace tzo {
namespace {

using namespace test;

const Bytes kOld{'o', 'l', 'd', '\n'};
const std::u16string kEdited = u"書き換えた本文\r\nsecond line\r\n";

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// The one message shown starts with `first`, and its second line names
// `path` with `reason`.
void expectMessage(const ScriptedPrompt& prompt, const char* first, const std::string& path,
                   const std::error_code& reason) {
    ASSERT_EQ(prompt.texts().size(), 1u);
    const std::vector<std::string> lines = linesOf(prompt.texts()[0]);
    ASSERT_EQ(lines.size(), 2u) << prompt.texts()[0];
    EXPECT_EQ(lines[0], first);
    EXPECT_EQ(lines[1], path + ": " + reason.message());
}

struct stat statOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st;
}

bool isLink(const std::string& path) {
    return S_ISLNK(statOf(path).st_mode);
}

// ------------------------------------------------------------ text saves

// What a saved text holds: the file for a plain text, the plaintext for
// an encrypted one (its ciphertext is compared through that).
Bytes savedContent(TextFixture& f, const std::string& name) {
    return name.ends_with("tzo") ? f.plaintextOf(name) : readBytes(f.dir.file(name));
}

class TextSaveThroughLink : public ::testing::TestWithParam<const char*> {};

TEST_P(TextSaveThroughLink, WritesTheLinkedFileAndKeepsTheLink) {
    const std::string name = GetParam();
    const std::string suffix = name.substr(name.size() - 3);
    TextFixture f;
    std::filesystem::create_directory(f.dir.file("real"));
    writeBytes(f.dir.file("real/" + name), kOld);
    ASSERT_EQ(::symlink(("real/" + name).c_str(), f.dir.file(name).c_str()), 0);
    f.view.setText(kEdited);
    ASSERT_TRUE(f.save("direct." + suffix));
    const std::vector<std::string> before = f.dir.entries();

    ASSERT_TRUE(f.save(name));
    EXPECT_TRUE(isLink(f.dir.file(name)));
    EXPECT_EQ(savedContent(f, "real/" + name), savedContent(f, "direct." + suffix));
    EXPECT_EQ(f.dir.entries(), before);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(f.dir.file("real")), {}), 1);
    EXPECT_TRUE(f.prompt.texts().empty());
}

TEST_P(TextSaveThroughLink, ALinkThatLeadsNowhereIsReportedAndNothingWritten) {
    const std::string name = GetParam();
    TextFixture f;
    ASSERT_EQ(::symlink(("gone/" + name).c_str(), f.dir.file(name).c_str()), 0);
    f.view.setText(kEdited);
    const std::vector<std::string> before = f.dir.entries();

    EXPECT_FALSE(f.save(name));
    expectMessage(f.prompt, text_messages::kOutputError, f.dir.file(name),
                  notRegularFileError(FileKind::danglingLink));
    EXPECT_TRUE(isLink(f.dir.file(name)));
    EXPECT_EQ(f.dir.entries(), before);
}

INSTANTIATE_TEST_SUITE_P(Kinds, TextSaveThroughLink, ::testing::Values("notes.txt", "notes.tzo"),
                         [](const auto& p) {
                             return std::string(p.param).ends_with("tzo") ? "Encrypted" : "Plain";
                         });

struct ProtectedSaveCase {
    const char* name;
    const char* file;
    mode_t mode;
    bool foreign;  // handed to another user (needs root to set up)
    ReplaceRefusal reason;
};

void PrintTo(const ProtectedSaveCase& c, std::ostream* os) {
    *os << c.name;
}

class ProtectedTextFiles : public ::testing::TestWithParam<ProtectedSaveCase> {};

// The save fails with the file and the reason; the file keeps content,
// mode and owner. Under root too, which the file's bits must stop.
TEST_P(ProtectedTextFiles, AreNotReplacedByASave) {
    const ProtectedSaveCase& c = GetParam();
    TextFixture f;
    const std::string path = f.dir.file(c.file);
    writeBytes(path, kOld);
    ::chmod(path.c_str(), c.mode);
    if (c.foreign && ::chown(path.c_str(), kUnprivilegedId, kUnprivilegedId) != 0) {
        GTEST_SKIP() << "handing a file to another user needs root";
    }
    const struct stat before = statOf(path);
    f.view.setText(kEdited);

    EXPECT_FALSE(f.save(c.file));
    expectMessage(f.prompt, text_messages::kOutputError, path, replaceRefusalError(c.reason));
    const struct stat after = statOf(path);
    EXPECT_EQ(readBytes(path), kOld);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_ino, before.st_ino);
}

INSTANTIATE_TEST_SUITE_P(
    Files, ProtectedTextFiles,
    ::testing::Values(
        ProtectedSaveCase{"readOnlyPlain", "memo.txt", 0444, false, ReplaceRefusal::readOnly},
        ProtectedSaveCase{"readOnlyEncrypted", "memo.tzo", 0400, false, ReplaceRefusal::readOnly},
        ProtectedSaveCase{"anotherUsersPlain", "memo.txt", 0666, true,
                          ReplaceRefusal::ownedByAnotherUser},
        ProtectedSaveCase{"anotherUsersEncrypted", "memo.tzo", 0666, true,
                          ReplaceRefusal::ownedByAnotherUser}),
    [](const auto& p) { return std::string(p.param.name); });

// As an ordinary user: root's file in the user's own folder is refused; the
// user's own file in a folder the user may not write names the file and the
// system's reason.
TEST(ProtectedTextFile, AsAnOrdinaryUser) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to set up files of two users";
    }
    TempDir dir;
    std::filesystem::create_directory(dir.file("locked"));
    writeBytes(dir.file("roots.txt"), kOld);
    writeBytes(dir.file("locked/own.txt"), kOld);
    for (const std::string& path : {dir.path(), dir.file("locked"), dir.file("locked/own.txt")}) {
        ASSERT_EQ(::chown(path.c_str(), kUnprivilegedId, kUnprivilegedId), 0);
    }
    ::chmod(dir.file("locked").c_str(), 0555);
    runUnprivileged([&dir] {
        TextFixture f;
        f.view.setText(kEdited);
        f.doc->setDocPath(dir.file("roots.txt"));
        EXPECT_FALSE(f.doc->fileWriteProcess());
        expectMessage(f.prompt, text_messages::kOutputError, dir.file("roots.txt"),
                      replaceRefusalError(ReplaceRefusal::ownedByAnotherUser));
        f.prompt.clear();
        f.doc->setDocPath(dir.file("locked/own.txt"));
        EXPECT_FALSE(f.doc->fileWriteProcess());
        expectMessage(f.prompt, text_messages::kOutputError, dir.file("locked/own.txt"),
                      std::make_error_code(std::errc::permission_denied));
    });
    EXPECT_EQ(readBytes(dir.file("roots.txt")), kOld);
    EXPECT_EQ(readBytes(dir.file("locked/own.txt")), kOld);
    EXPECT_EQ(statOf(dir.file("roots.txt")).st_uid, 0u);
}

// ------------------------------------------------------------ batch outputs

class BatchOutputs : public ::testing::Test {
  protected:
    BatchOutputs() {
        settings_.method = CipherMethod::aes;
        const std::string key = "batch-key";
        std::copy(key.begin(), key.end(), settings_.fileKey.begin());
    }
    void run(const std::vector<std::string>& names) {
        BatchEngine engine(prompt_, progress_, cancel_, [this] { return settings_; });
        std::vector<std::string> paths;
        for (const std::string& name : names) {
            paths.push_back(dir_.file(name));
        }
        engine.runBatch(paths);
    }
    // The content of an encrypted file under the batch's key.
    Bytes decrypted(const std::string& name) {
        CCipherSuite suite;
        TzoReader reader;
        EXPECT_TRUE(reader.open(dir_.file(name), makeKeyBytes(settings_.fileKey.data()), suite)
                        .succeeded());
        Bytes out;
        reader.readAll(out);
        return out;
    }

    TempDir dir_;
    ScriptedPrompt prompt_;
    BatchProgress progress_;
    std::atomic<bool> cancel_{false};
    BatchFileSettings settings_;
};

TEST_F(BatchOutputs, LinkedOutputsAreWrittenThroughBothWays) {
    const Bytes plain{'p', 'l', 'a', 'i', 'n'};
    writeBytes(dir_.file("a.txt"), plain);
    std::filesystem::create_directory(dir_.file("vault"));
    writeBytes(dir_.file("vault/a.tzo"), kOld);
    ASSERT_EQ(::symlink("vault/a.tzo", dir_.file("a.tzo").c_str()), 0);
    run({"a.txt"});
    EXPECT_TRUE(isLink(dir_.file("a.tzo")));
    EXPECT_EQ(decrypted("vault/a.tzo"), plain);

    writeBytes(dir_.file("vault/a.txt"), kOld);
    ASSERT_EQ(::unlink(dir_.file("a.txt").c_str()), 0);
    ASSERT_EQ(::symlink("vault/a.txt", dir_.file("a.txt").c_str()), 0);
    run({"a.tzo"});
    EXPECT_TRUE(isLink(dir_.file("a.txt")));
    EXPECT_EQ(readBytes(dir_.file("vault/a.txt")), plain);
    EXPECT_TRUE(prompt_.texts().empty()) << prompt_.texts()[0];
    EXPECT_EQ(dir_.entries(), (std::vector<std::string>{"a.txt", "a.tzo", "vault"}));
}

TEST_F(BatchOutputs, AnOutputLinkThatLeadsNowhereIsReportedAndKept) {
    writeBytes(dir_.file("a.txt"), kOld);
    ASSERT_EQ(::symlink("gone/a.tzo", dir_.file("a.tzo").c_str()), 0);
    run({"a.txt"});
    expectMessage(prompt_, batch_messages::kEncryptOutput, dir_.file("a.tzo"),
                  notRegularFileError(FileKind::danglingLink));
    EXPECT_TRUE(isLink(dir_.file("a.tzo")));
    EXPECT_EQ(dir_.entries(), (std::vector<std::string>{"a.txt", "a.tzo"}));
}

// An existing output that its owner protected (or that belongs to another
// user) is not replaced, whichever way the batch runs.
TEST_F(BatchOutputs, ProtectedOutputsAreNotReplaced) {
    writeBytes(dir_.file("a.txt"), kOld);
    run({"a.txt"});
    const Bytes encrypted = readBytes(dir_.file("a.tzo"));
    writeBytes(dir_.file("a.txt"), {'n', 'e', 'w'});
    struct Case {
        const char* source;
        const char* output;
        mode_t mode;
        bool foreign;
        const char* message;
        ReplaceRefusal reason;
    };
    for (const Case& c : {Case{"a.txt", "a.tzo", 0444, false, batch_messages::kEncryptOutput,
                               ReplaceRefusal::readOnly},
                          Case{"a.tzo", "a.txt", 0444, false, batch_messages::kDecryptOutput,
                               ReplaceRefusal::readOnly},
                          Case{"a.txt", "a.tzo", 0644, true, batch_messages::kEncryptOutput,
                               ReplaceRefusal::ownedByAnotherUser}}) {
        SCOPED_TRACE(c.output);
        const std::string output = dir_.file(c.output);
        ::chmod(output.c_str(), c.mode);
        if (c.foreign && ::chown(output.c_str(), kUnprivilegedId, kUnprivilegedId) != 0) {
            continue;  // handing a file to another user needs root
        }
        const Bytes before = readBytes(output);
        prompt_.clear();
        run({c.source});
        expectMessage(prompt_, c.message, output, replaceRefusalError(c.reason));
        EXPECT_EQ(readBytes(output), before);
        EXPECT_EQ(statOf(output).st_mode & 07777, c.mode);
        ::chmod(output.c_str(), 0644);
        ASSERT_EQ(::chown(output.c_str(), ::geteuid(), ::getegid()), 0);
    }
    EXPECT_EQ(readBytes(dir_.file("a.tzo")), encrypted);
    EXPECT_EQ(dir_.entries(), (std::vector<std::string>{"a.txt", "a.tzo"}));
}

}  // namespace
}  // namespace tzo
