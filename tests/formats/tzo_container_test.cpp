#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "cipher/cipher_suite.h"
#include "cipher/key_bytes.h"
#include "formats/chunk_pipeline.h"
#include "formats/tzo_container.h"
#include "platform/file_io.h"
#include "support/file_faults.h"
#include "support/openssl_oracle.h"
#include "support/temp_dir.h"

namespace tzo {
namespace {

using test::readBytes;
using test::TempDir;
using test::writeBytes;
using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kMiB = 1024 * 1024;

KeyBytes keyOf(const std::string& text) {
    std::uint8_t field[32] = {};
    std::memcpy(field, text.data(), std::min<std::size_t>(text.size(), 32));
    return makeKeyBytes(field);
}

Bytes keyVector(const KeyBytes& key) {
    return Bytes(key.data(), key.data() + 32);
}

Bytes zeroPadded(Bytes data) {
    data.resize(static_cast<std::size_t>(roundUpToBlock(static_cast<std::int64_t>(data.size()))),
                0);
    return data;
}

// A whole .tzo file built with libcrypto alone.
Bytes assembleWithLibcrypto(CipherMethod method, const Bytes& key, const std::string& suffix,
                            const Bytes& content, std::uint8_t reservedFill = 0) {
    Bytes file(16, 0);
    file[0] = static_cast<std::uint8_t>(static_cast<std::int32_t>(method));
    Bytes info(16, 0);
    std::memcpy(info.data(), suffix.data(), 3);
    auto length = static_cast<std::uint64_t>(content.size());
    for (int i = 0; i < 8; ++i) {
        info[3 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(length >> (8 * i));
    }
    std::fill(info.begin() + 12, info.end(), reservedFill);
    Bytes encryptedInfo = test::opensslMethod(method, key, info);
    file.insert(file.end(), encryptedInfo.begin(), encryptedInfo.end());
    Bytes data = test::opensslMethod(method, key, zeroPadded(content));
    file.insert(file.end(), data.begin(), data.end());
    return file;
}

// A .tzo file of five content bytes whose info block claims `length`.
Bytes claimingLength(const Bytes& key, std::int64_t length) {
    Bytes file = assembleWithLibcrypto(CipherMethod::aes, key, "bin", Bytes(5, 'c'));
    TzoInfoBlock info;
    info.setSourceSuffix({'b', 'i', 'n'});
    info.setLength(length);
    Bytes plain(info.bytes.begin(), info.bytes.end());
    Bytes encrypted = test::opensslMethod(CipherMethod::aes, key, plain);
    std::copy(encrypted.begin(), encrypted.end(), file.begin() + 16);
    return file;
}

mode_t modeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

using test::FaultHookGuard;

// ------------------------------------------------------------ round trips

struct RoundTripCase {
    CipherMethod method;
    std::size_t size;
};

class ContainerRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(ContainerRoundTrip, EncryptsLikeLibcryptoAndRestoresEveryByte) {
    const auto [method, size] = GetParam();
    TempDir dir;
    std::string source = dir.file("data.bin");
    Bytes content = test::randomBytes(size, static_cast<std::uint32_t>(size) + 17);
    writeBytes(source, content);
    KeyBytes key = keyOf("round-trip-key");
    CCipherSuite suite;

    TzoEncryptParams params;
    params.method = method;
    params.key = key;
    params.encodingCode = 3;
    std::int64_t observed = 0;
    TzoResult enc = encryptFile(source, params, suite, [&observed](std::int64_t n) {
        observed += n;
        return true;
    });
    ASSERT_EQ(enc.status, TzoStatus::ok) << enc.error.message();
    EXPECT_EQ(enc.destination, dir.file("data.tzo"));
    EXPECT_EQ(observed, roundUpToBlock(static_cast<std::int64_t>(size)));

    Bytes file = readBytes(enc.destination);
    ASSERT_EQ(static_cast<std::int64_t>(file.size()), tzoFileSize(static_cast<std::int64_t>(size)));
    Bytes expected = assembleWithLibcrypto(method, keyVector(key), "bin", content);
    Bytes infoPlain =
        test::opensslEcb(method == CipherMethod::aes ? "aes-256-ecb" : "camellia-256-ecb", false,
                         keyVector(key), Bytes(file.begin() + 16, file.begin() + 32));
    if (method == CipherMethod::tzo) {
        infoPlain = test::opensslEcb("aes-256-ecb", false, keyVector(key), infoPlain);
    }
    EXPECT_EQ(Bytes(infoPlain.begin(), infoPlain.begin() + 3), (Bytes{'b', 'i', 'n'}));
    EXPECT_EQ(infoPlain[3], static_cast<std::uint8_t>(size & 0xFF));
    EXPECT_EQ(infoPlain[11], 3);
    EXPECT_EQ(Bytes(infoPlain.begin() + 12, infoPlain.end()), Bytes(4, 0));
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 16),
              Bytes(expected.begin(), expected.begin() + 16));
    EXPECT_TRUE(Bytes(file.begin() + 32, file.end()) ==
                Bytes(expected.begin() + 32, expected.end()))
        << "data blocks differ from libcrypto ECB of the zero-padded content";

    ASSERT_EQ(::unlink(source.c_str()), 0);
    TzoResult dec = decryptFile(enc.destination, key, suite);
    ASSERT_EQ(dec.status, TzoStatus::ok) << dec.error.message();
    EXPECT_EQ(dec.destination, source);
    EXPECT_TRUE(readBytes(source) == content);
}

std::vector<RoundTripCase> roundTripCases() {
    std::vector<RoundTripCase> cases;
    for (CipherMethod m : {CipherMethod::camellia, CipherMethod::aes, CipherMethod::tzo}) {
        for (std::size_t size : {std::size_t{0}, std::size_t{16}, std::size_t{20}, kMiB, kMiB + 1,
                                 kMiB + 20, 3 * kMiB + 5}) {
            cases.push_back({m, size});
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Sizes, ContainerRoundTrip, ::testing::ValuesIn(roundTripCases()),
                         [](const auto& p) {
                             return std::string(methodName(p.param.method)) + "_" +
                                    std::to_string(p.param.size);
                         });

TEST(Container, FileAssembledWithLibcryptoDecrypts) {
    TempDir dir;
    Bytes key = keyVector(keyOf("openssl-made"));
    Bytes content = test::randomBytes(1000, 5);
    std::string path = dir.file("foreign.tzo");
    writeBytes(path, assembleWithLibcrypto(CipherMethod::tzo, key, "dat", content));
    CCipherSuite suite;
    TzoResult dec = decryptFile(path, keyOf("openssl-made"), suite);
    ASSERT_EQ(dec.status, TzoStatus::ok);
    EXPECT_EQ(dec.destination, dir.file("foreign.dat"));
    EXPECT_EQ(readBytes(dec.destination), content);
}

TEST(Container, SameInputTwiceGivesIdenticalFilesAndEqualBlocksRepeat) {
    TempDir dir;
    Bytes content(64, 'A');  // four identical blocks
    writeBytes(dir.file("a.txt"), content);
    TzoEncryptParams params;
    params.key = keyOf("k");
    CCipherSuite suite;
    ASSERT_TRUE(encryptFile(dir.file("a.txt"), params, suite).succeeded());
    Bytes first = readBytes(dir.file("a.tzo"));
    ASSERT_TRUE(encryptFile(dir.file("a.txt"), params, suite).succeeded());
    EXPECT_EQ(readBytes(dir.file("a.tzo")), first);
    EXPECT_TRUE(std::equal(first.begin() + 32, first.begin() + 48, first.begin() + 48));
}

TEST(Container, MethodIsTakenFromTheFile) {
    TempDir dir;
    writeBytes(dir.file("m.txt"), {'h', 'i'});
    TzoEncryptParams params;
    params.method = CipherMethod::tzo;
    params.key = keyOf("key");
    CCipherSuite suite;
    ASSERT_TRUE(encryptFile(dir.file("m.txt"), params, suite).succeeded());
    ::unlink(dir.file("m.txt").c_str());
    suite.setMethod(CipherMethod::aes);
    TzoResult dec = decryptFile(dir.file("m.tzo"), keyOf("key"), suite);
    ASSERT_TRUE(dec.succeeded());
    EXPECT_EQ(dec.header.method(), CipherMethod::tzo);
    EXPECT_EQ(readBytes(dir.file("m.txt")), (Bytes{'h', 'i'}));
}

// ---------------------------------------------------------- refusals

struct RefusalCase {
    const char* name;
    Bytes (*makeFile)(const Bytes& key);
    TzoStatus expected;
};

void PrintTo(const RefusalCase& c, std::ostream* os) {
    *os << c.name;
}

class ContainerRefusals : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(ContainerRefusals, LeaveTheFolderExactlyAsItWas) {
    TempDir dir;
    Bytes key = keyVector(keyOf("right-key"));
    std::string path = dir.file("victim.tzo");
    Bytes file = GetParam().makeFile(key);
    writeBytes(path, file);
    CCipherSuite suite;
    TzoResult result = decryptFile(path, keyOf("right-key"), suite);
    EXPECT_EQ(result.status, GetParam().expected);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"victim.tzo"});
    EXPECT_EQ(readBytes(path), file);
}

INSTANTIATE_TEST_SUITE_P(
    Files, ContainerRefusals,
    ::testing::Values(
        RefusalCase{"WrongKey",
                    [](const Bytes&) {
                        return assembleWithLibcrypto(CipherMethod::aes,
                                                     keyVector(keyOf("other-key")), "txt",
                                                     Bytes(40, 'x'));
                    },
                    TzoStatus::wrongKey},
        RefusalCase{"NotATzoFile",
                    [](const Bytes&) {
                        Bytes f = test::randomBytes(300, 9);
                        f[0] = 1;  // a known method, so that only the key test can refuse it
                        return f;
                    },
                    TzoStatus::wrongKey},
        RefusalCase{"ForeignMethodByte",
                    [](const Bytes& key) {
                        Bytes f = assembleWithLibcrypto(CipherMethod::aes, key, "txt", Bytes(5, 1));
                        f[0] = 3;
                        return f;
                    },
                    TzoStatus::unknownMethod},
        RefusalCase{"NegativeMethodByte",
                    [](const Bytes& key) {
                        Bytes f = assembleWithLibcrypto(CipherMethod::aes, key, "txt", Bytes(5, 1));
                        f[0] = 0xFF;
                        return f;
                    },
                    TzoStatus::unknownMethod},
        RefusalCase{"SuffixClimbsOutOfTheFolder",
                    [](const Bytes& key) {
                        return assembleWithLibcrypto(CipherMethod::camellia, key, "/..",
                                                     Bytes(5, 1));
                    },
                    TzoStatus::unrestorableName},
        RefusalCase{"SuffixWithNul",
                    [](const Bytes& key) {
                        return assembleWithLibcrypto(CipherMethod::camellia, key,
                                                     std::string("a\0b", 3), Bytes(5, 1));
                    },
                    TzoStatus::unrestorableName},
        RefusalCase{"SuffixWithControlCharacter",
                    [](const Bytes& key) {
                        return assembleWithLibcrypto(CipherMethod::camellia, key, "a\rb",
                                                     Bytes(5, 1));
                    },
                    TzoStatus::unrestorableName},
        RefusalCase{"SuffixNamesTheSourceItself",
                    [](const Bytes& key) {
                        return assembleWithLibcrypto(CipherMethod::camellia, key, "tzo",
                                                     Bytes(5, 1));
                    },
                    TzoStatus::destinationIsSource},
        RefusalCase{"ShorterThanItsHeader", [](const Bytes&) { return Bytes(31, 0); },
                    TzoStatus::headerMissing},
        // Lengths no file can have: rounding them up would overflow.
        RefusalCase{"LengthMinusOne", [](const Bytes& key) { return claimingLength(key, -1); },
                    TzoStatus::damagedLength},
        RefusalCase{"LengthOfTheLargestInteger",
                    [](const Bytes& key) { return claimingLength(key, INT64_MAX); },
                    TzoStatus::damagedLength},
        RefusalCase{"LengthJustBeyondAnyFile",
                    [](const Bytes& key) { return claimingLength(key, kMaxContentLength + 1); },
                    TzoStatus::damagedLength}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(Container, WrongKeyPassesOnlyWhenReservedBytesHappenToBeZero) {
    // The check compares four decrypted bytes with zero; a file whose
    // reserved bytes are not zero under the right key is refused as well.
    TempDir dir;
    Bytes key = keyVector(keyOf("k"));
    writeBytes(dir.file("odd.tzo"),
               assembleWithLibcrypto(CipherMethod::aes, key, "txt", Bytes(3, 1), 0x55));
    CCipherSuite suite;
    EXPECT_EQ(decryptFile(dir.file("odd.tzo"), keyOf("k"), suite).status, TzoStatus::wrongKey);
}

TEST(Container, EncryptionNeverTargetsItsOwnSource) {
    // On a case-insensitive file system a.TZO and a.tzo are one file; a
    // hard link gives the same situation here.
    TempDir dir;
    writeBytes(dir.file("a.TZO"), {'s', 'o', 'u', 'r', 'c', 'e'});
    ASSERT_EQ(::link(dir.file("a.TZO").c_str(), dir.file("a.tzo").c_str()), 0);
    TzoEncryptParams params;
    params.key = keyOf("k");
    CCipherSuite suite;
    EXPECT_EQ(encryptFile(dir.file("a.TZO"), params, suite).status, TzoStatus::destinationIsSource);
    EXPECT_EQ(readBytes(dir.file("a.TZO")), (Bytes{'s', 'o', 'u', 'r', 'c', 'e'}));
}

TEST(Container, UnknownMethodNeverWritesPlaintext) {
    TempDir dir;
    writeBytes(dir.file("plain.txt"), Bytes(64, 'P'));
    TzoEncryptParams params;
    params.method = static_cast<CipherMethod>(5);
    params.key = keyOf("k");
    CCipherSuite suite;
    EXPECT_EQ(encryptFile(dir.file("plain.txt"), params, suite).status, TzoStatus::unknownMethod);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"plain.txt"});
}

TEST(Container, UnusableNamesAreRefusedBeforeAnythingIsCreated) {
    TempDir dir;
    writeBytes(dir.file("ab"), {1});
    writeBytes(dir.file("a\tb"), {1});
    TzoEncryptParams params;
    params.key = keyOf("k");
    CCipherSuite suite;
    EXPECT_EQ(encryptFile(dir.file("ab"), params, suite).status, TzoStatus::nameTooShort);
    EXPECT_EQ(encryptFile(dir.file("a\tb"), params, suite).status, TzoStatus::unrestorableName);
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"a\tb", "ab"}));
}

// ------------------------------------------------- truncation and cancel

// The largest length that a file may claim still decrypts as a cut-off file.
TEST(Container, LargestPossibleLengthIsReadAsACutOffFile) {
    TempDir dir;
    Bytes key = keyVector(keyOf("k"));
    writeBytes(dir.file("max.tzo"), claimingLength(key, kMaxContentLength));
    CCipherSuite suite;
    TzoResult result = decryptFile(dir.file("max.tzo"), keyOf("k"), suite);
    EXPECT_EQ(result.status, TzoStatus::truncated);
    Bytes block(16, 0);
    std::fill(block.begin(), block.begin() + 5, 'c');
    EXPECT_EQ(readBytes(dir.file("max.bin")), block);
}

// A run that stops early (cancel, or a .tzo file cut off) never puts its
// partial output in the place of a file that exists: that file may be the
// complete result of an earlier run. Where none exists, the part is kept.
enum class EarlyEnd { cancelledEncryption, cancelledDecryption, cutOffFile };

struct EarlyEndCase {
    const char* name;
    EarlyEnd end;
    TzoStatus keptStatus;
};

void PrintTo(const EarlyEndCase& c, std::ostream* os) {
    *os << c.name;
}

class ContainerEarlyEnd : public ::testing::TestWithParam<EarlyEndCase> {};

TEST_P(ContainerEarlyEnd, NeverReplacesAnExistingOutput) {
    TempDir dir;
    Bytes content = test::randomBytes(3 * kMiB, 12);
    CCipherSuite suite;
    TzoEncryptParams params;
    params.key = keyOf("k");
    writeBytes(dir.file("big.dat"), content);
    ASSERT_TRUE(encryptFile(dir.file("big.dat"), params, suite).succeeded());
    const Bytes complete = readBytes(dir.file("big.tzo"));

    std::string output;
    auto stopAfterFirst = [](std::int64_t) { return false; };
    TzoResult result;
    switch (GetParam().end) {
        case EarlyEnd::cancelledEncryption:
            output = dir.file("big.tzo");
            result = encryptFile(dir.file("big.dat"), params, suite, stopAfterFirst);
            break;
        case EarlyEnd::cancelledDecryption:
            output = dir.file("big.dat");
            result = decryptFile(dir.file("big.tzo"), keyOf("k"), suite, stopAfterFirst);
            break;
        case EarlyEnd::cutOffFile:
            output = dir.file("big.dat");
            writeBytes(dir.file("cut.tzo"), Bytes(complete.begin(), complete.begin() + 1000));
            ::rename(dir.file("cut.tzo").c_str(), dir.file("big.tzo").c_str());
            result = decryptFile(dir.file("big.tzo"), keyOf("k"), suite);
            break;
    }
    EXPECT_EQ(result.status, GetParam().keptStatus);
    EXPECT_FALSE(result.keptOutput());
    const Bytes expectedOld = output == dir.file("big.tzo") ? complete : content;
    EXPECT_TRUE(readBytes(output) == expectedOld) << "the existing output was replaced";
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"big.dat", "big.tzo"}));
    EXPECT_NE(std::string(tzoStatusText(result.status)).find("既存のファイルをそのまま残しました"),
              std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, ContainerEarlyEnd,
    ::testing::Values(EarlyEndCase{"cancelledEncryption", EarlyEnd::cancelledEncryption,
                                   TzoStatus::cancelledExistingKept},
                      EarlyEndCase{"cancelledDecryption", EarlyEnd::cancelledDecryption,
                                   TzoStatus::cancelledExistingKept},
                      EarlyEndCase{"cutOffFile", EarlyEnd::cutOffFile,
                                   TzoStatus::truncatedExistingKept}),
    [](const auto& p) { return std::string(p.param.name); });

// Anything but a regular file is refused before it is opened: a named pipe
// would block the run, a folder has no content.
TEST(Container, SourcesThatAreNoRegularFilesAreRefusedWithWhatTheyAre) {
    TempDir dir;
    ASSERT_EQ(::mkfifo(dir.file("pipe.txt").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(dir.file("pipe.tzo").c_str(), 0600), 0);
    ASSERT_EQ(::mkdir(dir.file("folder.txt").c_str(), 0700), 0);
    ASSERT_EQ(::symlink("gone.txt", dir.file("link.txt").c_str()), 0);
    const std::vector<std::string> before = dir.entries();
    TzoEncryptParams params;
    params.key = keyOf("k");
    CCipherSuite suite;
    struct Refusal {
        TzoResult result;
        FileKind kind;
    };
    for (const Refusal& r :
         {Refusal{encryptFile(dir.file("pipe.txt"), params, suite), FileKind::namedPipe},
          Refusal{decryptFile(dir.file("pipe.tzo"), keyOf("k"), suite), FileKind::namedPipe},
          Refusal{encryptFile(dir.file("folder.txt"), params, suite), FileKind::directory},
          Refusal{encryptFile(dir.file("link.txt"), params, suite), FileKind::danglingLink},
          Refusal{encryptFile("/dev/null", params, suite), FileKind::characterDevice}}) {
        EXPECT_EQ(r.result.status, TzoStatus::notRegularFile);
        EXPECT_EQ(r.result.error, notRegularFileError(r.kind)) << r.result.error.message();
    }
    EXPECT_EQ(dir.entries(), before);
}

// Outputs take the permission bits of their source (or of the file they
// replace), but never set-user-ID, set-group-ID or sticky.
TEST(Container, OutputsNeverCarrySpecialModeBits) {
    TempDir dir;
    writeBytes(dir.file("tool.bin"), Bytes(20, 't'));
    ASSERT_EQ(::chmod(dir.file("tool.bin").c_str(), 06755), 0);
    TzoEncryptParams params;
    params.key = keyOf("k");
    CCipherSuite suite;
    ASSERT_TRUE(encryptFile(dir.file("tool.bin"), params, suite).succeeded());
    EXPECT_EQ(modeOf(dir.file("tool.tzo")), defaultFileMode()) << "a new output follows the umask";

    ::unlink(dir.file("tool.bin").c_str());
    writeBytes(dir.file("tool.bin"), Bytes(3, 'o'));
    ASSERT_EQ(::chmod(dir.file("tool.bin").c_str(), 07700), 0);
    ASSERT_TRUE(decryptFile(dir.file("tool.tzo"), keyOf("k"), suite).succeeded());
    EXPECT_EQ(modeOf(dir.file("tool.bin")), 0700u);
    EXPECT_EQ(readBytes(dir.file("tool.bin")), Bytes(20, 't'));
}

TEST(Container, NamesThatWouldComeBackAsOthersAreRefusedWithAdvice) {
    TempDir dir;
    writeBytes(dir.file("メモ帳"), {1});
    TzoEncryptParams params;
    params.key = keyOf("k");
    CCipherSuite suite;
    TzoResult result = encryptFile(dir.file("メモ帳"), params, suite);
    EXPECT_EQ(result.status, TzoStatus::unrestorableName);
    EXPECT_NE(std::string(tzoStatusText(result.status)).find("拡張子"), std::string::npos);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"メモ帳"});
}

TEST(Container, TruncatedDataKeepsTheWholeBlocksThatArePresent) {
    TempDir dir;
    Bytes key = keyVector(keyOf("k"));
    Bytes content = test::randomBytes(100, 3);
    Bytes file = assembleWithLibcrypto(CipherMethod::camellia, key, "bin", content);
    file.resize(32 + 40);  // two whole blocks and half of the third
    writeBytes(dir.file("cut.tzo"), file);
    CCipherSuite suite;
    TzoResult result = decryptFile(dir.file("cut.tzo"), keyOf("k"), suite);
    EXPECT_EQ(result.status, TzoStatus::truncated);
    EXPECT_EQ(readBytes(dir.file("cut.bin")), Bytes(content.begin(), content.begin() + 32));
}

TEST(Container, CancelAfterFirstChunkKeepsWhatWasWritten) {
    TempDir dir;
    Bytes content = test::randomBytes(3 * kMiB, 4);
    writeBytes(dir.file("big.dat"), content);
    TzoEncryptParams params;
    params.key = keyOf("k");
    CCipherSuite suite;
    TzoResult enc =
        encryptFile(dir.file("big.dat"), params, suite, [](std::int64_t) { return false; });
    EXPECT_EQ(enc.status, TzoStatus::cancelled);
    EXPECT_EQ(readBytes(dir.file("big.tzo")).size(), 32 + kMiB);

    ::unlink(dir.file("big.dat").c_str());
    TzoResult dec = decryptFile(dir.file("big.tzo"), keyOf("k"), suite);
    EXPECT_EQ(dec.status, TzoStatus::truncated);
    EXPECT_TRUE(readBytes(dir.file("big.dat")) == Bytes(content.begin(), content.begin() + kMiB));
}

// ------------------------------------------------------- write faults

class ContainerWriteFaults : public ::testing::TestWithParam<FileOp> {};

TEST_P(ContainerWriteFaults, FailedOutputNeverReplacesTheOldFile) {
    TempDir dir;
    FaultHookGuard guard;
    Bytes content = test::randomBytes(2 * kMiB + 7, 6);
    writeBytes(dir.file("in.dat"), content);
    Bytes old{'o', 'l', 'd'};
    writeBytes(dir.file("in.tzo"), old);
    const FileOp failing = GetParam();
    std::atomic<int> calls{0};  // chunks are written by several workers
    // Fail the second write (inside the data), or the first of the other kinds.
    setFileFaultHook([failing, &calls](FileOp op, const std::string&) {
        if (op != failing)
            return 0;
        return (op != FileOp::write || ++calls == 2) ? ENOSPC : 0;
    });
    TzoEncryptParams params;
    params.key = keyOf("k");
    CCipherSuite suite;
    TzoResult result = encryptFile(dir.file("in.dat"), params, suite);
    setFileFaultHook({});
    EXPECT_FALSE(result.keptOutput());
    EXPECT_EQ(result.error.value(), ENOSPC);
    EXPECT_EQ(readBytes(dir.file("in.tzo")), old);
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"in.dat", "in.tzo"}));
}

INSTANTIATE_TEST_SUITE_P(Operations, ContainerWriteFaults,
                         ::testing::Values(FileOp::write, FileOp::fsync, FileOp::close,
                                           FileOp::rename),
                         [](const auto& p) { return fileOpName(p.param); });

// ------------------------------------------------------ memory paths

TEST(Container, BytesWrittenFromMemoryReadBackThroughTheReader) {
    TempDir dir;
    Bytes text = test::randomBytes(kMiB + 3, 8);
    TzoInfoBlock info;
    info.setSourceSuffix({'t', 'x', 't'});
    CCipherSuite suite;
    TzoResult saved =
        encryptBytesToFile(text.data(), static_cast<std::int64_t>(text.size()),
                           dir.file("memo.tzo"), info, CipherMethod::aes, keyOf("k"), suite);
    ASSERT_TRUE(saved.succeeded());
    struct stat st {};
    ::stat(dir.file("memo.tzo").c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    TzoReader reader;
    ASSERT_TRUE(reader.open(dir.file("memo.tzo"), keyOf("k"), suite).succeeded());
    EXPECT_EQ(reader.info().length(), static_cast<std::int64_t>(text.size()));
    Bytes back;
    ASSERT_TRUE(reader.readAll(back).succeeded());
    EXPECT_TRUE(back == text);
}

TEST(Container, HugeLengthFieldDoesNotReserveMemory) {
    TempDir dir;
    Bytes key = keyVector(keyOf("k"));
    Bytes file = assembleWithLibcrypto(CipherMethod::aes, key, "txt", Bytes(16, 'a'));
    // Re-encrypt an info block that claims 2^62 bytes.
    Bytes info(16, 0);
    info[0] = 't';
    info[1] = 'x';
    info[2] = 't';
    info[10] = 0x40;
    Bytes encInfo = test::opensslEcb("aes-256-ecb", true, key, info);
    std::copy(encInfo.begin(), encInfo.end(), file.begin() + 16);
    writeBytes(dir.file("huge.tzo"), file);
    CCipherSuite suite;
    TzoReader reader;
    ASSERT_TRUE(reader.open(dir.file("huge.tzo"), keyOf("k"), suite).succeeded());
    Bytes back;
    EXPECT_EQ(reader.readAll(back).status, TzoStatus::truncated);
    EXPECT_EQ(back, Bytes(16, 'a'));
}

}  // namespace
}  // namespace tzo

namespace tzo {
namespace {

// The same bytes, progress and cancel behaviour whether chunks run on the
// calling thread or on several workers.
class ContainerWorkers : public ::testing::TestWithParam<int> {
  protected:
    void SetUp() override { ChunkPipeline::setWorkers(GetParam()); }
    void TearDown() override { ChunkPipeline::setWorkers(0); }
};

TEST_P(ContainerWorkers, GiveTheSameFileAndAnExactPrefixOnCancel) {
    test::TempDir dir;
    Bytes content = test::randomBytes(5 * kMiB + 7, 77);
    test::writeBytes(dir.file("w.bin"), content);
    TzoEncryptParams params;
    params.method = CipherMethod::tzo;
    params.key = keyOf("workers");
    CCipherSuite suite;
    std::vector<std::int64_t> chunks;
    ASSERT_TRUE(encryptFile(dir.file("w.bin"), params, suite, [&chunks](std::int64_t n) {
                    chunks.push_back(n);
                    return true;
                }).succeeded());
    EXPECT_EQ(chunks, (std::vector<std::int64_t>{1 << 20, 1 << 20, 1 << 20, 1 << 20, 1 << 20, 16}));
    Bytes expected =
        assembleWithLibcrypto(CipherMethod::tzo, keyVector(keyOf("workers")), "bin", content);
    Bytes file = test::readBytes(dir.file("w.tzo"));
    EXPECT_TRUE(Bytes(file.begin() + 32, file.end()) ==
                Bytes(expected.begin() + 32, expected.end()));

    // A partial output never replaces a file: make way for it.
    ::unlink(dir.file("w.tzo").c_str());
    int seen = 0;
    TzoResult cancelled =
        encryptFile(dir.file("w.bin"), params, suite, [&seen](std::int64_t) { return ++seen < 2; });
    EXPECT_EQ(cancelled.status, TzoStatus::cancelled);
    EXPECT_EQ(test::readBytes(dir.file("w.tzo")).size(), 32 + 2 * kMiB);

    ::unlink(dir.file("w.bin").c_str());
    seen = 0;
    TzoResult partial = decryptFile(dir.file("w.tzo"), keyOf("workers"), suite,
                                    [&seen](std::int64_t) { return ++seen < 1; });
    EXPECT_EQ(partial.status, TzoStatus::cancelled);
    EXPECT_TRUE(test::readBytes(dir.file("w.bin")) ==
                Bytes(content.begin(), content.begin() + kMiB));
}

INSTANTIATE_TEST_SUITE_P(Counts, ContainerWorkers, ::testing::Values(1, 2, 4),
                         [](const auto& p) { return "workers" + std::to_string(p.param); });

// A source that another process cuts short while it is read, by whole
// pages or by a few bytes of its last page: encryption fails as a read and
// leaves nothing behind; decryption ends where the file ends now, as with a
// file cut off before, and keeps the whole blocks that were there.
struct CutWhileReadingCase {
    const char* name;
    bool decrypt;
    std::int64_t bytesCut;  // from the end of the source
};

void PrintTo(const CutWhileReadingCase& c, std::ostream* os) {
    *os << c.name;
}

class ContainerSourceCutWhileReading : public ::testing::TestWithParam<CutWhileReadingCase> {
  protected:
    // One worker: the cut comes after the first write and before every
    // later read.
    void SetUp() override { ChunkPipeline::setWorkers(1); }
    void TearDown() override { ChunkPipeline::setWorkers(0); }
};

TEST_P(ContainerSourceCutWhileReading, EndsWhereTheFileEndsNow) {
    const CutWhileReadingCase& c = GetParam();
    test::TempDir dir;
    test::FaultHookGuard guard;
    Bytes content = test::randomBytes(3 * kMiB, 91);
    test::writeBytes(dir.file("cut.bin"), content);
    TzoEncryptParams params;
    params.key = keyOf("cut");
    CCipherSuite suite;
    std::string source = dir.file("cut.bin");
    if (c.decrypt) {
        ASSERT_TRUE(encryptFile(source, params, suite).succeeded());
        ::unlink(source.c_str());
        source = dir.file("cut.tzo");
    }
    const auto size = static_cast<std::int64_t>(test::readBytes(source).size());
    bool cut = false;
    setFileWrittenHook([&](int, const std::string&, std::int64_t, std::size_t) {
        if (!cut) {
            cut = true;
            ASSERT_EQ(::truncate(source.c_str(), static_cast<off_t>(size - c.bytesCut)), 0);
        }
    });
    TzoResult result =
        c.decrypt ? decryptFile(source, keyOf("cut"), suite) : encryptFile(source, params, suite);
    EXPECT_TRUE(cut);
    if (!c.decrypt) {
        EXPECT_EQ(result.status, TzoStatus::sourceReadFailed);
        EXPECT_EQ(dir.entries(), std::vector<std::string>{"cut.bin"});
        return;
    }
    EXPECT_EQ(result.status, TzoStatus::truncated);
    const auto kept = static_cast<std::size_t>((size - c.bytesCut - 32) / 16 * 16);
    EXPECT_TRUE(test::readBytes(dir.file("cut.bin")) ==
                Bytes(content.begin(), content.begin() + static_cast<std::ptrdiff_t>(kept)));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ContainerSourceCutWhileReading,
    ::testing::Values(CutWhileReadingCase{"EncryptByWholePages", false, 2 * kMiB},
                      CutWhileReadingCase{"EncryptByAFewBytes", false, 5},
                      CutWhileReadingCase{"DecryptByWholePages", true, 2 * kMiB},
                      CutWhileReadingCase{"DecryptByAFewBytes", true, 5}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace tzo
