/*
 * Calls the command line tool in-process through runTzocrypt, with an argument list and string
 * streams in place of a terminal, then judges the exit status, the error text and the files left
 * in temporary folders. The run helper fills in a settings path when a call has none, so runs that
 * don't depend on settings share one folder. Tests that pass a key file build on the Tzocrypt
 * fixture, while TzocryptSettings first saves a settings file and keeps its bytes for comparison.
 * Interrupts and disk errors are produced by an atomic flag and a file fault hook.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <sstream>
#include <streambuf>
#include <string>
#include <thread>
#include <vector>

#include "cipher/cipher_suite.h"
#include "cli/tzocrypt_app.h"
#include "document/batch_runner.h"
#include "formats/init_file.h"
#include "formats/tzo_container.h"
#include "platform/named_lock.h"
#include "settings_build_constants.h"
#include "support/file_faults.h"
#include "support/temp_dir.h"

namespace tzo::cli {
namespace {

using test::readBytes;
using test::TempDir;
using test::writeBytes;
using Bytes = std::vector<std::uint8_t>;

struct CliRun {
    int status;
    std::string out;
    std::string err;
};

// Every run reads its settings from a folder of its own, never the user's.
const TempDir& settingsFolder() {
    // A function-local static is built on the first call and lives until the process ends, so a
    // settings file that one run creates here is found by the next. A test that depends on the
    // content must pass a path of its own.
    static TempDir folder;
    return folder;
}

// The environment is taken by value so that a missing path can be filled in without touching the
// caller's copy. A path that is already set is kept, which is how runHere points the tool at a
// prepared file.
CliRun run(const std::vector<std::string>& args, CliEnvironment environment = {}) {
    if (environment.settingsPath.empty()) {
        environment.settingsPath = settingsFolder().file("tzoEditor.ini");
    }
    std::ostringstream out;
    std::ostringstream err;
    int status = runTzocrypt(args, out, err, environment);
    return {status, out.str(), err.str()};
}

void writeText(const std::string& path, const std::string& text) {
    writeBytes(path, Bytes(text.begin(), text.end()));
}

class Tzocrypt : public ::testing::Test {
  protected:
    void SetUp() override {
        keyFile_ = dir_.file("key.txt");
        writeText(keyFile_, "Secret-Key-123\n");
        ::chmod(keyFile_.c_str(), 0600);
    }
    TempDir dir_;
    std::string keyFile_;
};

TEST_F(Tzocrypt, EncryptThenDecryptRestoresTheFile) {
    writeText(dir_.file("report.txt"), "本日の報告");
    CliRun enc =
        run({"encrypt", "--method", "tzo", "--key-file", keyFile_, dir_.file("report.txt")});
    ASSERT_EQ(enc.status, kExitOk) << enc.err;
    EXPECT_NE(enc.out.find("report.tzo"), std::string::npos);
    // The source has to go: without --force decrypt refuses to replace a file that exists, and the
    // restored text could not be told from the original.
    std::remove(dir_.file("report.txt").c_str());

    CliRun dec = run({"decrypt", "--key-file=" + keyFile_, dir_.file("report.tzo")});
    ASSERT_EQ(dec.status, kExitOk) << dec.err;
    Bytes back = readBytes(dir_.file("report.txt"));
    EXPECT_EQ(std::string(back.begin(), back.end()), "本日の報告");
    EXPECT_EQ(enc.out.find("Secret-Key"), std::string::npos);
    EXPECT_EQ(dec.err.find("Secret-Key"), std::string::npos);
}

TEST_F(Tzocrypt, AnyFailedFileGivesStatusOneAndNamesTheFile) {
    writeText(dir_.file("good.txt"), "fine");
    CliRun r =
        run({"encrypt", "--key-file", keyFile_, dir_.file("good.txt"), dir_.file("missing.txt")});
    EXPECT_EQ(r.status, kExitFailed);
    EXPECT_NE(r.err.find("missing.txt"), std::string::npos);
    EXPECT_NE(r.err.find("No such file"), std::string::npos);
    // The good file keeps its output although another one failed. 48 bytes are the 32-byte header
    // plus the 4 bytes of "fine" padded to one 16-byte block.
    EXPECT_TRUE(test::readBytes(dir_.file("good.tzo")).size() == 48);
}

TEST_F(Tzocrypt, WrongKeyLeavesTheFolderUnchanged) {
    writeText(dir_.file("a.txt"), "content");
    ASSERT_EQ(run({"encrypt", "--key-file", keyFile_, dir_.file("a.txt")}).status, kExitOk);
    std::remove(dir_.file("a.txt").c_str());
    std::string otherKey = dir_.file("other.key");
    writeText(otherKey, "another-key");
    std::vector<std::string> before = dir_.entries();

    CliRun r = run({"decrypt", "--key-file", otherKey, dir_.file("a.tzo")});
    EXPECT_EQ(r.status, kExitFailed);
    EXPECT_NE(r.err.find("a.tzo"), std::string::npos);
    EXPECT_EQ(dir_.entries(), before);
}

// A run never replaces a file that exists unless told to with --force: not
// the newer plaintext beside a .tzo file, not an earlier .tzo file.
struct ExistingOutputCase {
    const char* name;
    std::vector<std::string> command;
    const char* source;
    const char* output;
};

void PrintTo(const ExistingOutputCase& c, std::ostream* os) {
    *os << c.name;
}

class TzocryptExistingOutput : public Tzocrypt,
                               public ::testing::WithParamInterface<ExistingOutputCase> {};

TEST_P(TzocryptExistingOutput, IsKeptWithoutForceAndReplacedWithIt) {
    const ExistingOutputCase& c = GetParam();
    writeText(dir_.file("report.txt"), "version 1");
    ASSERT_EQ(run({"encrypt", "--key-file", keyFile_, dir_.file("report.txt")}).status, kExitOk);
    // From here on the two files disagree: report.tzo holds version 1 and report.txt holds version
    // 2. A replacement in either direction changes bytes and can't go unnoticed.
    writeText(dir_.file("report.txt"), "version 2");
    const Bytes plain = readBytes(dir_.file("report.txt"));
    const Bytes encrypted = readBytes(dir_.file("report.tzo"));
    writeText(dir_.file("other.dat"), "other");

    std::vector<std::string> args = c.command;
    args.insert(args.end(), {"--key-file", keyFile_, dir_.file(c.source), dir_.file("other.dat")});
    if (c.command[0] == "decrypt") {
        args.pop_back();  // decrypt takes .tzo files only
    }
    CliRun kept = run(args);
    EXPECT_EQ(kept.status, kExitFailed);
    EXPECT_NE(kept.err.find(dir_.file(c.output)), std::string::npos) << kept.err;
    EXPECT_NE(kept.err.find("--force"), std::string::npos) << kept.err;
    EXPECT_EQ(readBytes(dir_.file("report.txt")), plain);
    EXPECT_EQ(readBytes(dir_.file("report.tzo")), encrypted);

    args.insert(args.begin() + 1, "--force");
    CliRun replaced = run(args);
    EXPECT_EQ(replaced.status, kExitOk) << replaced.err;
    // The replaced file has to differ from its earlier bytes: decrypting brings version 1 back
    // over version 2, encrypting stores version 2 over version 1. The std::string makes this a
    // comparison of characters and not of pointers.
    EXPECT_NE(readBytes(dir_.file(c.output)),
              c.output == std::string("report.txt") ? plain : encrypted);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, TzocryptExistingOutput,
    ::testing::Values(
        ExistingOutputCase{"DecryptOverNewerPlaintext", {"decrypt"}, "report.tzo", "report.txt"},
        ExistingOutputCase{"EncryptOverEarlierTzo", {"encrypt"}, "report.txt", "report.tzo"},
        ExistingOutputCase{"BatchOverNewerPlaintext", {"batch"}, "report.tzo", "report.txt"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(TzocryptInfo, HelpDescribesForce) {
    CliRun help = run({"--help"});
    EXPECT_NE(help.out.find("--force"), std::string::npos);
}

// Collects what is written to it and lets another thread wait for a text.
class WatchedBuffer final : public std::streambuf {
  public:
    // wait_for tests the condition under the lock before it sleeps, so a text written before the
    // call is found too. The search covers everything collected so far, since one message may
    // arrive in several writes. After 60 seconds the result is false, which fails the test instead
    // of hanging it.
    bool waitFor(const std::string& part) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(60),
                                 [&] { return text_.find(part) != std::string::npos; });
    }
    std::string text() {
        std::lock_guard<std::mutex> guard(mutex_);
        return text_;
    }

  protected:
    // The buffer has no put area, so a single character written to the stream can end up here. It
    // is passed to xsputn, which takes the mutex itself; holding the mutex here as well would
    // deadlock. not_eof keeps the result from being the end-of-file value, which would mean
    // failure.
    int_type overflow(int_type c) override {
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            const char one = traits_type::to_char_type(c);
            xsputn(&one, 1);
        }
        return traits_type::not_eof(c);
    }
    // Appends under the lock and wakes the waiting thread, which then repeats its search.
    // Returning n reports everything as accepted; a smaller count would put the stream into a
    // failed state.
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        std::lock_guard<std::mutex> guard(mutex_);
        text_.append(s, static_cast<std::size_t>(n));
        changed_.notify_all();
        return n;
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::string text_;
};

// Ctrl-C in the middle of a file: the part written stays under the new
// output's name, and standard error says so and names it.
TEST_F(Tzocrypt, InterruptNamesThePartialOutput) {
    writeBytes(dir_.file("big.bin"), Bytes(4 * 1024 * 1024, 'b'));
    std::atomic<bool> interrupted{false};
    WatchedBuffer errBuffer;
    std::ostream err(&errBuffer);
    test::FaultHookGuard guard;
    // Lets one write alone trigger the interrupt. The exchange is atomic, so of several workers
    // writing at once exactly one sees true.
    std::atomic<bool> first{true};
    setFileFaultHook([&](FileOp op, const std::string& path) {
        if (op == FileOp::write && path.find("big.tzo") != std::string::npos &&
            first.exchange(false)) {
            // Ctrl-C while the output is being written; the write goes on
            // once the run has asked the batch to stop.
            interrupted = true;
            EXPECT_TRUE(errBuffer.waitFor("中止しています"));
        }
        // Zero lets the file operation go on as usual; an error number here would make it fail.
        return 0;
    });
    // The run helper is bypassed because it collects errors in a string stream of its own, and the
    // hook has to wait on this test's buffer while the tool is still running.
    CliEnvironment environment;
    environment.settingsPath = settingsFolder().file("tzoEditor.ini");
    environment.interrupted = &interrupted;
    std::ostringstream out;
    const int status = runTzocrypt({"encrypt", "--key-file", keyFile_, dir_.file("big.bin")}, out,
                                   err, environment);
    EXPECT_EQ(status, kExitFailed);
    const std::string text = errBuffer.text();
    EXPECT_NE(
        text.find(std::string(tzoStatusText(TzoStatus::cancelled)) + ": " + dir_.file("big.tzo")),
        std::string::npos)
        << text;
    const std::size_t size = readBytes(dir_.file("big.tzo")).size();
    // A complete output would hold at least 32 + 4194304 bytes. A size above the header and below
    // that total means that some content was written and some was not.
    EXPECT_GT(size, 32u);
    EXPECT_LT(size, 32u + 4 * 1024 * 1024);
}

struct UsageCase {
    const char* name;
    std::vector<std::string> args;
};

void PrintTo(const UsageCase& c, std::ostream* os) {
    *os << c.name;
}

class TzocryptUsage : public ::testing::TestWithParam<UsageCase> {};

// The names k and x belong to files that the test does not create. A usage error instead of a
// failed file shows that the line was judged before the files were needed.
TEST_P(TzocryptUsage, IsAUsageError) {
    CliRun r = run(GetParam().args);
    EXPECT_EQ(r.status, kExitUsage);
    EXPECT_NE(r.err.find("Usage"), std::string::npos);
}

// "--key" is refused although "--key-file" begins with it, so option names are not completed. In
// OptionWithoutValue the option comes last and no word is left to be its value.
INSTANTIATE_TEST_SUITE_P(
    Lines, TzocryptUsage,
    ::testing::Values(
        UsageCase{"NoCommand", {}}, UsageCase{"UnknownCommand", {"shred", "x"}},
        UsageCase{"UnknownOption", {"encrypt", "--key", "k", "x"}},
        UsageCase{"NoFiles", {"encrypt", "--key-file", "k"}},
        UsageCase{"OptionWithoutValue", {"encrypt", "x", "--key-file"}},
        UsageCase{"UnknownMethod", {"encrypt", "--method", "des", "--key-file", "k", "x"}},
        UsageCase{"MethodWhenDecrypting", {"decrypt", "--method", "aes", "--key-file", "k", "x"}}),
    [](const auto& p) { return std::string(p.param.name); });

struct KeyFileCase {
    const char* name;
    std::string content;
    const char* messagePart;
};

void PrintTo(const KeyFileCase& c, std::ostream* os) {
    *os << c.name;
}

class TzocryptKeyFiles : public ::testing::TestWithParam<KeyFileCase> {};

TEST_P(TzocryptKeyFiles, RefusesUnusableKeysWithoutShowingThem) {
    TempDir dir;
    writeText(dir.file("k"), GetParam().content);
    writeText(dir.file("x.txt"), "x");
    CliRun r = run({"encrypt", "--key-file", dir.file("k"), dir.file("x.txt")});
    EXPECT_EQ(r.status, kExitFailed);
    EXPECT_NE(r.err.find(GetParam().messagePart), std::string::npos) << r.err;
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"k", "x.txt"}));
    // Looks for the first four bytes of the key in the message. Contents of up to three bytes are
    // left out: the lone line break could well occur in a harmless message, and the euro sign is
    // three bytes long.
    if (GetParam().content.size() > 3) {
        EXPECT_EQ(r.err.find(GetParam().content.substr(0, 4)), std::string::npos);
    }
}

// 33 characters are one more than the limit of 32. The non-ASCII cases in valid UTF-8 fail on the
// allowed set, whereas 0x82 can't begin a UTF-8 character and so gets a different message.
INSTANTIATE_TEST_SUITE_P(
    Keys, TzocryptKeyFiles,
    ::testing::Values(KeyFileCase{"Empty", "\n", "holds no key"},
                      KeyFileCase{"TooLong", std::string(33, 'q'), "longer than 32"},
                      KeyFileCase{"InnerSpace", "pass word", "outside the allowed set"},
                      KeyFileCase{"FullWidthCharacters", "ひみつのかぎ", "outside the allowed set"},
                      KeyFileCase{"NotUtf8", "\x82\xa0\x82\xa2", "not UTF-8"},
                      KeyFileCase{"AccentedLetters", "pässwörd", "outside the allowed set"},
                      KeyFileCase{"Emoji", "key😀", "outside the allowed set"},
                      KeyFileCase{"EuroSign", "€", "outside the allowed set"}),
    [](const auto& p) { return std::string(p.param.name); });

// A byte-order mark at the start of a key file is no part of the key.
TEST_F(Tzocrypt, ByteOrderMarkIsNotPartOfTheKey) {
    writeText(dir_.file("m.txt"), "x");
    std::string markedKey = dir_.file("bom.key");
    writeText(markedKey, "\xEF\xBB\xBFSecret-Key-123\n");
    ASSERT_EQ(run({"encrypt", "--key-file", markedKey, dir_.file("m.txt")}).status, kExitOk);
    std::remove(dir_.file("m.txt").c_str());
    // Decrypting with the unmarked key file is the proof: had the mark been taken into the key,
    // the two keys would differ and this run would fail.
    CliRun r = run({"decrypt", "--key-file", keyFile_, dir_.file("m.tzo")});
    EXPECT_EQ(r.status, kExitOk) << r.err;
    EXPECT_EQ(readBytes(dir_.file("m.txt")), (Bytes{'x'}));
}

TEST_F(Tzocrypt, WindowsLineEndingIsNotPartOfTheKey) {
    writeText(dir_.file("n.txt"), "x");
    std::string crlfKey = dir_.file("crlf.key");
    // Both the carriage return and the line feed have to go. Removing the line feed alone would
    // turn the 14-character key into one of 15 that ends in a carriage return.
    writeText(crlfKey, "Secret-Key-123\r\n");
    ASSERT_EQ(run({"encrypt", "--key-file", crlfKey, dir_.file("n.txt")}).status, kExitOk);
    std::remove(dir_.file("n.txt").c_str());
    EXPECT_EQ(run({"decrypt", "--key-file", keyFile_, dir_.file("n.tzo")}).status, kExitOk);
}

TEST_F(Tzocrypt, SaysOnATerminalThatItWaitsForAnotherBatch) {
    writeText(dir_.file("w.txt"), "x");
    NamedLock other(kBatchLockName);
    std::error_code ec;
    ASSERT_TRUE(other.tryAcquire(ec));
    // The run below blocks this thread until the lock is free, so a second thread must release it.
    // The 300 ms leave the run time to reach the lock and say that it is waiting.
    std::thread releaser([&other] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        other.release();
    });
    CliEnvironment terminal;
    terminal.showProgress = true;
    CliRun r = run({"encrypt", "--key-file", keyFile_, dir_.file("w.txt")}, terminal);
    // A std::thread destroyed while still joinable ends the program, and the lambda uses the lock
    // by reference, so the thread is joined before the lock goes out of scope.
    releaser.join();
    EXPECT_EQ(r.status, kExitOk) << r.err;
    EXPECT_NE(r.err.find("waiting for it to end"), std::string::npos) << r.err;
}

TEST(TzocryptInfo, HelpAndVersionSucceed) {
    EXPECT_EQ(run({"--help"}).status, kExitOk);
    CliRun v = run({"--version"});
    EXPECT_EQ(v.status, kExitOk);
    EXPECT_EQ(v.out.rfind("tzocrypt ", 0), 0u);
}

}  // namespace
}  // namespace tzo::cli

namespace tzo::cli {
namespace {

class TzocryptSettings : public ::testing::Test {
  protected:
    void SetUp() override {
        CInitFile settings(settingsPath());
        settings.setDefaults();
        std::string key = "from-settings";
        // The copy below writes 13 bytes and leaves the rest of the array alone. Without the fill,
        // bytes of the default key could follow "from-settings" and make it another key.
        settings.record().fileKey.fill(0);
        std::copy(key.begin(), key.end(), settings.record().fileKey.begin());
        settings.record().fileKeyConfirm = settings.record().fileKey;
        settings.record().method.set(static_cast<std::int32_t>(CipherMethod::aes));
        settings.record().encoding.set(3);
        ASSERT_TRUE(settings.saveFile().succeeded());
        before_ = readBytes(settingsPath());
    }
    std::string settingsPath() const { return settingsDir_.file("tzoEditor.ini"); }
    CliRun runHere(const std::vector<std::string>& args, const std::atomic<bool>* stop = nullptr) {
        CliEnvironment environment;
        environment.settingsPath = settingsPath();
        environment.interrupted = stop;
        return run(args, environment);
    }

    TempDir settingsDir_;
    TempDir work_;
    std::vector<std::uint8_t> before_;
};

TEST_F(TzocryptSettings, KeyMethodAndEncodingComeFromTheSettingsFileWhichStaysUntouched) {
    writeText(work_.file("doc.txt"), "from the editor's settings");
    CliRun enc = runHere({"encrypt", work_.file("doc.txt")});
    ASSERT_EQ(enc.status, kExitOk) << enc.err;
    std::vector<std::uint8_t> file = readBytes(work_.file("doc.tzo"));
    EXPECT_EQ(file[0], 1) << "method aes from the settings";

    // The same key in a key file decrypts it: the settings key was used.
    std::remove(work_.file("doc.txt").c_str());
    writeText(work_.file("k"), "from-settings");
    CliRun dec = runHere({"decrypt", "--key-file", work_.file("k"), work_.file("doc.tzo")});
    ASSERT_EQ(dec.status, kExitOk) << dec.err;
    EXPECT_EQ(readBytes(settingsPath()), before_);
}

// The editor keeps its key in memory only: the factory key that stands in
// for it in the file is never used, and a key from the command line is.
TEST_F(TzocryptSettings, UnstoredKeyNeedsAKeyOption) {
    CInitFile settings(settingsPath());
    settings.setDefaults();
    ASSERT_EQ(settings.loadFile().outcome, InitLoadOutcome::loaded);
    settings.record().fileKey = settings_constants::kFactoryKey;
    settings.record().fileKeyConfirm = settings_constants::kFactoryKey;
    settings.record().reserved[kOptionsSlot].set(kFileKeyNotStoredBit);
    ASSERT_TRUE(settings.saveFile().succeeded());
    writeText(work_.file("doc.txt"), "secret");
    // This is no valid .tzo file. The run is expected to complain about the key and not about the
    // content.
    writeText(work_.file("old.tzo"), "not really encrypted");
    for (const char* command : {"encrypt", "decrypt", "batch"}) {
        const std::string file = std::string(command) == "decrypt" ? "old.tzo" : "doc.txt";
        CliRun r = runHere({command, work_.file(file)});
        EXPECT_EQ(r.status, kExitFailed) << command;
        EXPECT_NE(r.err.find("--key-file or --ask-key"), std::string::npos) << r.err;
    }
    EXPECT_EQ(work_.entries(), (std::vector<std::string>{"doc.txt", "old.tzo"}));

    writeText(work_.file("k"), "given-key");
    CliRun given = runHere({"encrypt", "--key-file", work_.file("k"), work_.file("doc.txt")});
    EXPECT_EQ(given.status, kExitOk) << given.err;
}

TEST(TzocryptInfo, HelpSaysWhenTheSettingsHoldNoKey) {
    CliRun help = run({"--help"});
    EXPECT_NE(help.out.find("not to store its key"), std::string::npos);
}

// One flipped bit in the stored keys must not become another key.
TEST_F(TzocryptSettings, DamagedSettingsFileIsNeverUsed) {
    std::vector<std::uint8_t> damaged = before_;
    // The XOR turns over a single bit and leaves the size alone, so the damage can't be noticed by
    // the length of the file.
    damaged[50] ^= 0x10;
    writeBytes(settingsPath(), damaged);
    writeText(work_.file("doc.txt"), "secret");
    CliRun r = runHere({"encrypt", work_.file("doc.txt")});
    EXPECT_EQ(r.status, kExitFailed);
    EXPECT_NE(r.err.find("damaged"), std::string::npos) << r.err;
    EXPECT_EQ(work_.entries(), std::vector<std::string>{"doc.txt"});
    // The damaged file stays as it was: it is neither repaired nor overwritten with defaults.
    EXPECT_EQ(readBytes(settingsPath()), damaged);
}

// A fresh settings file holds the factory key, which is in the source: the
// file is created, but nothing is encrypted under that key.
TEST_F(TzocryptSettings, MissingSettingsFileIsCreatedButItsFactoryKeyNotUsedToEncrypt) {
    TempDir fresh;
    writeText(work_.file("n.txt"), "top secret");
    CliEnvironment environment;
    environment.settingsPath = fresh.file("tzoEditor.ini");
    // The first pass finds no settings file and creates one; the second finds that file with the
    // factory key in it. Both have to refuse.
    for (const char* command : {"encrypt", "batch"}) {
        CliRun r = run({command, work_.file("n.txt")}, environment);
        EXPECT_EQ(r.status, kExitUsage) << r.err;
        EXPECT_NE(r.err.find("factory key"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("--key-file"), std::string::npos) << r.err;
    }
    EXPECT_EQ(readBytes(fresh.file("tzoEditor.ini")).size(), 16752u);
    EXPECT_EQ(work_.entries(), std::vector<std::string>{"n.txt"});
}

// Files written under the factory key (by the editor's defaults) can still
// be decrypted.
TEST_F(TzocryptSettings, FactoryKeyStillDecrypts) {
    TempDir fresh;
    CliEnvironment environment;
    environment.settingsPath = fresh.file("tzoEditor.ini");
    writeText(work_.file("old.txt"), "written with the defaults");
    // encryptFile is called directly because the command line refuses to encrypt under the factory
    // key.
    TzoEncryptParams params;
    params.key = makeKeyBytes(settings_constants::kFactoryKey.data());
    CCipherSuite suite;
    ASSERT_TRUE(encryptFile(work_.file("old.txt"), params, suite).succeeded());
    std::remove(work_.file("old.txt").c_str());
    CliRun r = run({"decrypt", work_.file("old.tzo")}, environment);
    EXPECT_EQ(r.status, kExitOk) << r.err;
    Bytes back = readBytes(work_.file("old.txt"));
    EXPECT_EQ(std::string(back.begin(), back.end()), "written with the defaults");
}

// Found by the fault sweep: a settings file that could not be created, or
// could not be read, was reported without its path and reason (or not at
// all) and the run still ended with status 0.
struct SettingsFaultCase {
    const char* name;
    FileOp op;
    bool missing;  // the run is the first one and creates the file
};

class TzocryptSettingsFault : public TzocryptSettings,
                              public ::testing::WithParamInterface<SettingsFaultCase> {};

TEST_P(TzocryptSettingsFault, FailsTheRunNamingTheFileAndTheReason) {
    // Without the file the run has to create it, with the file it has to read it. The operation of
    // the case is the step that fails on that path.
    if (GetParam().missing) {
        std::remove(settingsPath().c_str());
    }
    test::FaultHookGuard guard;
    const std::string target = settingsPath();
    const FileOp failing = GetParam().op;
    // Fails just the chosen operation on the settings file, so the work files are not affected.
    // ENOSPC serves for reads too: it is a recognisable reason to look for in the message.
    setFileFaultHook([&](FileOp op, const std::string& path) {
        return op == failing && path == target ? ENOSPC : 0;
    });
    writeText(work_.file("s.txt"), "settings fault");
    writeText(work_.file("k"), "key-from-file");
    CliRun r = runHere({"encrypt", "--key-file", work_.file("k"), work_.file("s.txt")});
    EXPECT_EQ(r.status, kExitFailed);
    EXPECT_NE(r.err.find(target), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(std::strerror(ENOSPC)), std::string::npos) << r.err;
    // The files themselves were still processed with the key from the file.
    EXPECT_EQ(readBytes(work_.file("s.tzo")).size(), 48u);
}

INSTANTIATE_TEST_SUITE_P(Sweep, TzocryptSettingsFault,
                         ::testing::Values(SettingsFaultCase{"createOpen", FileOp::open, true},
                                           SettingsFaultCase{"createWrite", FileOp::write, true},
                                           SettingsFaultCase{"createFsync", FileOp::fsync, true},
                                           SettingsFaultCase{"createRename", FileOp::rename, true},
                                           SettingsFaultCase{"readOpen", FileOp::open, false},
                                           SettingsFaultCase{"read", FileOp::read, false}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(TzocryptSettings, BatchDecidesByTheLastThreeCharacters) {
    writeText(work_.file("plain.txt"), "plain");
    ASSERT_EQ(runHere({"encrypt", work_.file("plain.txt")}).status, kExitOk);
    // The restored name takes its stem from the present file name and its extension from the name
    // recorded inside, giving other.txt. Without the rename the output would be plain.txt, which
    // still exists and would be refused.
    std::rename(work_.file("plain.tzo").c_str(), work_.file("other.tzo").c_str());
    writeText(work_.file("more.dat"), "more");
    CliRun r = runHere({"batch", work_.file("other.tzo"), work_.file("more.dat")});
    ASSERT_EQ(r.status, kExitOk) << r.err;
    // Five bytes are the length of "plain", so the padding to 16 is removed again. more.dat goes
    // the other way: 4 bytes become 32 + 16 = 48.
    EXPECT_EQ(readBytes(work_.file("other.txt")).size(), 5u);
    EXPECT_EQ(readBytes(work_.file("more.tzo")).size(), 48u);
}

TEST_F(TzocryptSettings, InterruptBeforeTheFirstChunkProcessesNothing) {
    writeText(work_.file("i.txt"), "interrupted");
    std::atomic<bool> stop{true};
    CliRun r = runHere({"encrypt", work_.file("i.txt")}, &stop);
    EXPECT_EQ(r.status, kExitFailed);
    // Not even an output holding just a header is left, because the flag was up before the run
    // began.
    EXPECT_EQ(work_.entries(), std::vector<std::string>{"i.txt"});
}

}  // namespace
}  // namespace tzo::cli
