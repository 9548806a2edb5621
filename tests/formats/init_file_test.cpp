#include <gtest/gtest.h>

#include <sys/stat.h>

#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "formats/init_file.h"
#include "formats/text_encoding.h"
#include "platform/file_io.h"
#include "settings_build_constants.h"
#include "support/openssl_oracle.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"

namespace tzo {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::readBytes;
using test::writeBytes;
constexpr std::size_t kRecordSize = settings_layout::kRecordSize;

Bytes bytesOf(const SettingsRecord& record) {
    auto all = recordBytes(record);
    return Bytes(all.begin(), all.end());
}

Bytes defaultRecordBytes() {
    SettingsRecord record;
    setDefaults(record);
    return bytesOf(record);
}

// A random key of 1 … 32 characters within the key rule, zero-padded.
KeyField randomKey(const Bytes& noise, std::size_t at) {
    KeyField key{};
    const std::size_t length = 1 + noise[at] % key.size();
    for (std::size_t i = 0; i < length; ++i) {
        const std::uint8_t b = noise[at + 1 + i];
        key[i] = static_cast<std::uint8_t>(b % 2 == 0 ? 0x21 + b % 94 : 0xA1 + b % 63);
    }
    return key;
}

// Random content in every byte, recordKey included, so that both layers
// and every field take part; the fields that a load checks (each key twice,
// mode, method, encoding) hold random values that pass the check. The seed
// is fixed for replay.
void fillRandom(CInitFile& file, std::uint32_t seed) {
    Bytes noise = test::randomBytes(kRecordSize, seed);
    std::memcpy(recordBytes(file.record()).data(), noise.data(), noise.size());
    SettingsRecord& r = file.record();
    r.fileKey = r.fileKeyConfirm = randomKey(noise, 0);
    r.settingsKey = r.settingsKeyConfirm = randomKey(noise, 40);
    r.mode.set(noise[80] % 2);
    r.method.set(noise[81] % 3);
    r.encoding.set(noise[82] % 4);
}

mode_t fileMode(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

// Clears the file layer's fault hook when a test ends, however it ends.
struct FaultHookGuard {
    ~FaultHookGuard() { setFileFaultHook({}); }
};

class SettingsFile : public testing::Test {
  protected:
    test::TempDir dir;
    const std::string path = dir.file("tzoEditor.ini");

    // The bytes of a settings file holding a random record, and that record.
    Bytes saveRandom(std::uint32_t seed, Bytes* record = nullptr) {
        CInitFile file(path);
        fillRandom(file, seed);
        EXPECT_TRUE(file.saveFile().succeeded());
        if (record != nullptr) {
            *record = bytesOf(file.record());
        }
        return readBytes(path);
    }
};

// ------------------------------------------------------------ first start

struct FirstStartCase {
    const char* name;
    bool emptyFileThere;
};

void PrintTo(const FirstStartCase& c, std::ostream* os) {
    *os << c.name;
}

class SettingsFirstStart : public SettingsFile,
                           public testing::WithParamInterface<FirstStartCase> {};

TEST_P(SettingsFirstStart, WritesTheDefaultsWithoutAMessage) {
    if (GetParam().emptyFileThere) {
        writeBytes(path, {});
    }
    CInitFile file(path);
    fillRandom(file, 1);
    InitLoadResult result = file.loadFile();
    EXPECT_EQ(result.outcome, InitLoadOutcome::created);
    EXPECT_TRUE(result.creation.succeeded());
    EXPECT_TRUE(result.messages().empty());
    EXPECT_EQ(bytesOf(file.record()), defaultRecordBytes());
    EXPECT_EQ(readBytes(path).size(), kRecordSize);
    EXPECT_EQ(fileMode(path), 0600u);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"tzoEditor.ini"});

    CInitFile again(path);
    again.setDefaults();
    EXPECT_EQ(again.loadFile().outcome, InitLoadOutcome::loaded);
    EXPECT_EQ(bytesOf(again.record()), defaultRecordBytes());
}

INSTANTIATE_TEST_SUITE_P(Start, SettingsFirstStart,
                         testing::Values(FirstStartCase{"noFile", false},
                                         FirstStartCase{"emptyFile", true}),
                         [](const auto& p) { return std::string(p.param.name); });

// The folder is gone (removed while the program ran, or never made): the
// save makes it again, private to the user.
TEST_F(SettingsFile, FirstStartInAMissingFolderMakesTheFolder) {
    const std::string nested = dir.file("config/tzoEditor/tzoEditor.ini");
    CInitFile file(nested);
    file.setDefaults();
    InitLoadResult result = file.loadFile();
    EXPECT_EQ(result.outcome, InitLoadOutcome::created);
    EXPECT_TRUE(result.creation.succeeded());
    EXPECT_EQ(fileMode(dir.file("config")), 0700u);
    EXPECT_EQ(fileMode(dir.file("config/tzoEditor")), 0700u);
    EXPECT_EQ(readBytes(nested).size(), kRecordSize);
}

// $XDG_CONFIG_HOME that the user may not write to: the settings folder
// cannot be made in it. The report names that folder and the real reason,
// not the missing file's "No such file or directory"; the defaults stay in
// memory. (Root ignores the permission bits, so root gives up root first.)
TEST_F(SettingsFile, UnwritableConfigHomeIsReportedWithItsFolder) {
    const std::string config = dir.file("readonly-config");
    std::filesystem::create_directory(config);
    test::runUnprivileged(
        [&] {
            ::chmod(config.c_str(), 0555);
            const std::string where = config + "/tzoEditor/tzoEditor.ini";
            CInitFile file(where);
            file.setDefaults();
            InitLoadResult result = file.loadFile();
            ASSERT_EQ(result.creation.outcome, InitSaveOutcome::openFailed);
            const std::string reason = std::error_code(EACCES, std::system_category()).message();
            EXPECT_EQ(result.reports(where),
                      std::vector<std::string>{std::string(init_file_text::kSaveOpenFailed) + "\n" +
                                               where + "\n" + config + "/tzoEditor: " + reason});
            EXPECT_EQ(bytesOf(file.record()), defaultRecordBytes());
        },
        {dir.path()});
}

// ------------------------------------------------------------ round trip

TEST_F(SettingsFile, SavedRecordLoadsBackByteForByte) {
    Bytes saved;
    saveRandom(0x5E771, &saved);
    CInitFile file(path);
    file.setDefaults();
    InitLoadResult result = file.loadFile();
    EXPECT_EQ(result.outcome, InitLoadOutcome::loaded);
    EXPECT_TRUE(result.messages().empty());
    EXPECT_EQ(bytesOf(file.record()), saved);
}

// Accepting a text in an encoding the editor cannot convert stores the
// program's own value for it; the next start must take that file as intact.
TEST_F(SettingsFile, TheUnconvertibleEncodingValueLoadsBack) {
    {
        CInitFile file(path);
        file.setDefaults();
        file.record().encoding.set(static_cast<std::int32_t>(kUnconvertibleEncoding));
        ASSERT_EQ(file.saveFile().outcome, InitSaveOutcome::saved);
    }
    CInitFile file(path);
    file.setDefaults();
    InitLoadResult result = file.loadFile();
    EXPECT_EQ(result.outcome, InitLoadOutcome::loaded);
    EXPECT_TRUE(result.messages().empty());
    EXPECT_EQ(file.record().encoding.get(), static_cast<std::int32_t>(kUnconvertibleEncoding));
}

TEST_F(SettingsFile, SameRecordGivesTheSameBytesAndAPrivateFile) {
    // A looser file already there, and a umask that would leave the new one
    // readable by everybody: the settings file still ends up 0600.
    writeBytes(path, Bytes(kRecordSize, 0x55));
    ::chmod(path.c_str(), 0644);
    const mode_t oldMask = ::umask(0);
    Bytes first = saveRandom(7);
    Bytes second = saveRandom(7);
    ::umask(oldMask);
    EXPECT_EQ(first.size(), kRecordSize);
    EXPECT_EQ(first, second);
    EXPECT_EQ(fileMode(path), 0600u);
}

// The file checked against libcrypto: the outer key is derived here from the
// build constants independently of the code under test, and every block must
// decrypt to the record (blocks 0 and 1 under the outer key only).
TEST_F(SettingsFile, MatchesAnIndependentCamelliaOfTheRecord) {
    Bytes record;
    Bytes file = saveRandom(99, &record);
    const std::string camellia = "camellia-256-ecb";
    Bytes constantA(settings_constants::kConstantA.begin(), settings_constants::kConstantA.end());
    Bytes constantB(settings_constants::kConstantB.begin(), settings_constants::kConstantB.end());
    Bytes half = test::opensslEcb(camellia, false, constantA, constantB);
    Bytes outerKey = half;
    outerKey.insert(outerKey.end(), half.begin(), half.end());

    Bytes block0 =
        test::opensslEcb(camellia, true, outerKey, Bytes(record.begin(), record.begin() + 16));
    EXPECT_EQ(test::toHex(Bytes(file.begin(), file.begin() + 16)), test::toHex(block0));

    Bytes outerPlain = test::opensslEcb(camellia, false, outerKey, file);
    Bytes innerKey(outerPlain.begin(), outerPlain.begin() + 32);
    Bytes rest = test::opensslEcb(camellia, false, innerKey,
                                  Bytes(outerPlain.begin() + 32, outerPlain.end()));
    EXPECT_EQ(innerKey, Bytes(record.begin(), record.begin() + 32));
    EXPECT_EQ(rest, Bytes(record.begin() + 32, record.end()));
}

// Electronic codebook, as the format is: equal plaintext blocks behind the
// record's key give equal ciphertext blocks.
TEST_F(SettingsFile, EqualBlocksOfTheRecordGiveEqualCiphertext) {
    CInitFile file(path);
    file.setDefaults();
    const std::u16string longPath = u"/home/user/文書/" + std::u16string(300, u'長') + u".tzo";
    ASSERT_TRUE(file.record().mruPath[0].setText(longPath));
    ASSERT_TRUE(file.record().mruPath[2].setText(longPath));
    ASSERT_TRUE(file.saveFile().succeeded());
    Bytes bytes = readBytes(path);
    // Entries 0 and 2 lie 8192 bytes (512 blocks) apart at the same phase.
    const std::size_t first = (offsetof(SettingsRecord, mruPath) + 15) / 16;
    const std::size_t last = (offsetof(SettingsRecord, mruPath) + 4096) / 16;
    for (std::size_t block = first; block < last; ++block) {
        SCOPED_TRACE("block " + std::to_string(block));
        ASSERT_TRUE(std::equal(bytes.begin() + 16 * block, bytes.begin() + 16 * block + 16,
                               bytes.begin() + 16 * (block + 512)));
    }
    EXPECT_FALSE(std::equal(bytes.begin() + 16 * first, bytes.begin() + 16 * first + 16,
                            bytes.begin() + 16 * (first + 256)));
}

// ------------------------------------------------------------ short and long files

struct LengthCase {
    const char* name;
    std::size_t fileSize;
    int readFailures;
    std::size_t decryptedBytes;  // record bytes taken from the file
    bool damaged = false;        // the prefix over the defaults is not a whole record
};

void PrintTo(const LengthCase& c, std::ostream* os) {
    *os << c.name;
}

class SettingsFileLength : public SettingsFile, public testing::WithParamInterface<LengthCase> {};

TEST_P(SettingsFileLength, FillsWhatTheFileHoldsAndReportsEachShortPass) {
    const LengthCase& c = GetParam();
    Bytes saved;
    Bytes whole = saveRandom(0xC0FFEE, &saved);
    whole.resize(c.fileSize, 0xA5);
    writeBytes(path, whole);

    CInitFile file(path);
    file.setDefaults();
    InitLoadResult result = file.loadFile();
    EXPECT_EQ(result.readFailures, c.readFailures);
    EXPECT_EQ(result.messages(),
              std::vector<std::string_view>(static_cast<std::size_t>(c.readFailures),
                                            init_file_text::kLoadFailed));
    if (c.damaged) {
        // The file ended inside the keys: one key of a pair came from the
        // file, its copy from the defaults. Nothing of it is used or lost.
        EXPECT_EQ(result.outcome, InitLoadOutcome::damaged);
        EXPECT_EQ(bytesOf(file.record()), defaultRecordBytes());
        EXPECT_FALSE(file.mayOverwrite());
        EXPECT_EQ(readBytes(path), whole);
        return;
    }
    EXPECT_EQ(result.outcome,
              c.readFailures == 0 ? InitLoadOutcome::loaded : InitLoadOutcome::truncated);
    Bytes expected = defaultRecordBytes();
    std::copy(saved.begin(), saved.begin() + static_cast<std::ptrdiff_t>(c.decryptedBytes),
              expected.begin());
    EXPECT_EQ(bytesOf(file.record()), expected);

    // The next save writes the whole record again, and nothing beyond it.
    ASSERT_TRUE(file.mayOverwrite());
    ASSERT_TRUE(file.saveFile().succeeded());
    EXPECT_EQ(readBytes(path).size(), kRecordSize);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, SettingsFileLength,
    testing::Values(LengthCase{"tenBytes_keyUnread", 10, 2, 0},
                    LengthCase{"twentyBytes_halfTheKey", 20, 2, 16},
                    LengthCase{"hundredBytes_keyPairCut", 100, 1, 96, true},
                    LengthCase{"twoHundredBytes", 200, 1, 192},
                    LengthCase{"lastBlockPartial", kRecordSize - 1, 1, kRecordSize - 16},
                    LengthCase{"exactSize", kRecordSize, 0, kRecordSize},
                    LengthCase{"longerFile_excessIgnored", kRecordSize + 1000, 0, kRecordSize}),
    [](const auto& p) { return std::string(p.param.name); });

// ------------------------------------------------------------ unreadable file

struct UnreadableCase {
    const char* name;
    FileOp failingOp;
    int error;
    InitLoadOutcome outcome;
    int readFailures;
};

void PrintTo(const UnreadableCase& c, std::ostream* os) {
    *os << c.name;
}

class SettingsFileUnreadable : public SettingsFile,
                               public testing::WithParamInterface<UnreadableCase> {};

// A settings file that is there but cannot be read must survive the run: the
// defaults in memory would otherwise replace the user's keys at exit.
TEST_P(SettingsFileUnreadable, IsNeverReplacedByTheDefaults) {
    const UnreadableCase& c = GetParam();
    const Bytes before = saveRandom(5);
    FaultHookGuard guard;
    setFileFaultHook([&](FileOp op, const std::string& p) {
        return op == c.failingOp && p == path ? c.error : 0;
    });
    CInitFile file(path);
    file.setDefaults();
    InitLoadResult result = file.loadFile();
    setFileFaultHook({});

    EXPECT_EQ(result.outcome, c.outcome);
    EXPECT_EQ(result.error, std::error_code(c.error, std::system_category()));
    EXPECT_EQ(result.readFailures, c.readFailures);
    EXPECT_EQ(bytesOf(file.record()), defaultRecordBytes());
    EXPECT_FALSE(file.mayOverwrite());
    EXPECT_EQ(file.saveFile().outcome, InitSaveOutcome::refused);
    EXPECT_EQ(readBytes(path), before);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"tzoEditor.ini"});
}

INSTANTIATE_TEST_SUITE_P(Faults, SettingsFileUnreadable,
                         testing::Values(UnreadableCase{"permissionDenied", FileOp::open, EACCES,
                                                        InitLoadOutcome::unreadable, 0},
                                         UnreadableCase{"ioErrorOnRead", FileOp::read, EIO,
                                                        InitLoadOutcome::readError, 2}),
                         [](const auto& p) { return std::string(p.param.name); });

// ------------------------------------------------------------ damaged record

enum class Damage {
    flippedBitInTheFile,  // one bit of the stored file: a whole block changes
    fileKeyPairDiffers,   // fileKey and fileKeyConfirm disagree
    settingsPairDiffers,  // settingsKey and settingsKeyConfirm disagree
    keyOutsideTheRule,    // both copies hold a character no key may have
    modeOutOfRange,
    methodOutOfRange,
    encodingOutOfRange,
    negativeEncoding,
};

struct DamageCase {
    const char* name;
    Damage damage;
};

void PrintTo(const DamageCase& c, std::ostream* os) {
    *os << c.name;
}

class SettingsFileDamaged : public SettingsFile, public testing::WithParamInterface<DamageCase> {};

// A damaged record must not turn into another key: it is reported, the
// defaults stay in memory and the file stays as it is for the user.
TEST_P(SettingsFileDamaged, IsReportedAndNeverUsedOrOverwritten) {
    CInitFile writer(path);
    fillRandom(writer, 9);
    SettingsRecord& r = writer.record();
    switch (GetParam().damage) {
        case Damage::flippedBitInTheFile:
            break;
        case Damage::fileKeyPairDiffers:
            r.fileKeyConfirm[0] ^= 0x01;
            break;
        case Damage::settingsPairDiffers:
            r.settingsKeyConfirm = r.fileKey;
            r.settingsKey[0] = r.fileKey[0] == 'a' ? 'b' : 'a';
            break;
        case Damage::keyOutsideTheRule:
            r.fileKey[0] = r.fileKeyConfirm[0] = ' ';
            break;
        case Damage::modeOutOfRange:
            r.mode.set(2);
            break;
        case Damage::methodOutOfRange:
            r.method.set(3);
            break;
        case Damage::encodingOutOfRange:
            r.encoding.set(4);
            break;
        case Damage::negativeEncoding:
            r.encoding.set(-1);
            break;
    }
    ASSERT_TRUE(writer.saveFile().succeeded());
    Bytes stored = readBytes(path);
    if (GetParam().damage == Damage::flippedBitInTheFile) {
        stored[offsetof(SettingsRecord, fileKey) + 10] ^= 0x04;
        writeBytes(path, stored);
    }

    CInitFile file(path);
    file.setDefaults();
    InitLoadResult result = file.loadFile();
    EXPECT_EQ(result.outcome, InitLoadOutcome::damaged);
    EXPECT_EQ(bytesOf(file.record()), defaultRecordBytes());
    EXPECT_FALSE(file.mayOverwrite());
    EXPECT_EQ(file.saveFile().outcome, InitSaveOutcome::refused);
    EXPECT_EQ(readBytes(path), stored);
}

INSTANTIATE_TEST_SUITE_P(
    Damages, SettingsFileDamaged,
    testing::Values(DamageCase{"flippedBitInTheFile", Damage::flippedBitInTheFile},
                    DamageCase{"fileKeyPairDiffers", Damage::fileKeyPairDiffers},
                    DamageCase{"settingsPairDiffers", Damage::settingsPairDiffers},
                    DamageCase{"keyOutsideTheRule", Damage::keyOutsideTheRule},
                    DamageCase{"modeOutOfRange", Damage::modeOutOfRange},
                    DamageCase{"methodOutOfRange", Damage::methodOutOfRange},
                    DamageCase{"encodingOutOfRange", Damage::encodingOutOfRange},
                    DamageCase{"negativeEncoding", Damage::negativeEncoding}),
    [](const auto& p) { return std::string(p.param.name); });

// ------------------------------------------------------------ linked file

// A linked settings file (kept with other configuration, say) is written
// through: the file it points to gets the new settings, the link stays.
TEST_F(SettingsFile, ALinkedFileIsWrittenThroughAndTheLinkKept) {
    std::filesystem::create_directory(dir.file("dotfiles"));
    const std::string target = dir.file("dotfiles/tzoEditor.ini");
    writeBytes(target, {});
    ASSERT_EQ(::symlink("dotfiles/tzoEditor.ini", path.c_str()), 0);
    saveRandom(21);
    Bytes record;
    const Bytes saved = saveRandom(22, &record);
    EXPECT_TRUE(std::filesystem::is_symlink(path));
    EXPECT_EQ(readBytes(target), saved);
    EXPECT_EQ(fileMode(target), 0600u);
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"dotfiles", "tzoEditor.ini"}));

    CInitFile file(path);
    file.setDefaults();
    EXPECT_EQ(file.loadFile().outcome, InitLoadOutcome::loaded);
    EXPECT_EQ(bytesOf(file.record()), record);
}

// A link whose target is gone (an unmounted disk, a moved folder) is
// reported, not replaced by a file with the defaults.
TEST_F(SettingsFile, ADanglingLinkIsReportedAndKept) {
    ASSERT_EQ(::symlink("gone/tzoEditor.ini", path.c_str()), 0);
    CInitFile file(path);
    file.setDefaults();
    InitLoadResult result = file.loadFile();
    EXPECT_EQ(result.outcome, InitLoadOutcome::unreadable);
    EXPECT_EQ(result.error, notRegularFileError(FileKind::danglingLink));
    EXPECT_EQ(file.saveFile().outcome, InitSaveOutcome::refused);

    CInitFile later(path);  // the link broke after a load
    InitSaveResult saved = later.saveFile();
    EXPECT_EQ(saved.outcome, InitSaveOutcome::openFailed);
    EXPECT_TRUE(std::filesystem::is_symlink(path));
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"tzoEditor.ini"});
}

TEST_F(SettingsFile, AFolderInThePlaceOfTheFileIsLeftAlone) {
    std::filesystem::create_directory(path);
    writeBytes(path + "/keep", {1, 2, 3});
    CInitFile file(path);
    file.setDefaults();
    EXPECT_EQ(file.loadFile().outcome, InitLoadOutcome::unreadable);
    EXPECT_EQ(file.saveFile().outcome, InitSaveOutcome::refused);
    EXPECT_EQ(readBytes(path + "/keep"), (Bytes{1, 2, 3}));
}

// ------------------------------------------------------------ failed saves

InitSaveOutcome expectedOutcome(FileOp op) {
    switch (op) {
        case FileOp::open:
            return InitSaveOutcome::openFailed;
        case FileOp::rename:
            return InitSaveOutcome::replaceFailed;
        default:
            return InitSaveOutcome::writeFailed;
    }
}

std::string_view expectedMessage(FileOp op) {
    switch (op) {
        case FileOp::open:
            return init_file_text::kSaveOpenFailed;
        case FileOp::rename:
            return init_file_text::kReplaceFailed;
        default:
            return init_file_text::kSaveFailed;
    }
}

// Every operation that a save performs on the file is failed in turn: the
// old file must come through byte for byte, and no temporary file may stay.
TEST_F(SettingsFile, EveryFailingStepOfASaveKeepsTheOldFile) {
    const Bytes before = saveRandom(3);
    FaultHookGuard guard;

    std::vector<FileOp> steps;
    setFileFaultHook([&](FileOp op, const std::string& p) {
        if (p == path) {
            steps.push_back(op);
        }
        return 0;
    });
    CInitFile probe(path);
    fillRandom(probe, 4);
    ASSERT_TRUE(probe.saveFile().succeeded());
    for (FileOp needed :
         {FileOp::open, FileOp::write, FileOp::fsync, FileOp::close, FileOp::rename}) {
        ASSERT_NE(std::count(steps.begin(), steps.end(), needed), 0);
    }
    writeBytes(path, before);

    for (std::size_t failAt = 0; failAt < steps.size(); ++failAt) {
        SCOPED_TRACE("failing step " + std::to_string(failAt) + " of " +
                     std::to_string(steps.size()));
        std::size_t seen = 0;
        setFileFaultHook(
            [&](FileOp, const std::string& p) { return p == path && seen++ == failAt ? EIO : 0; });
        CInitFile file(path);
        fillRandom(file, 4);
        InitSaveResult result = file.saveFile();
        setFileFaultHook({});
        EXPECT_EQ(result.outcome, expectedOutcome(steps[failAt]));
        EXPECT_EQ(result.message(), expectedMessage(steps[failAt]));
        EXPECT_EQ(result.error, std::error_code(EIO, std::system_category()));
        EXPECT_EQ(readBytes(path), before);
        EXPECT_EQ(dir.entries(), std::vector<std::string>{"tzoEditor.ini"});
    }
}

}  // namespace
}  // namespace tzo
