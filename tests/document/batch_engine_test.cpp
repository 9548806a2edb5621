/*
 * Runs BatchEngine over real files in a temporary folder and checks output sizes, progress
 * counters, outcomes and messages. The engine works with objects owned by the fixture: a scripted
 * prompt records its messages, a progress block holds its counters, an atomic flag asks it to
 * stop, and a callback supplies key, method and encoding. Cancelling is made repeatable by letting
 * that callback raise the flag at a chosen read. The size checks on .tzo files rest on one layout:
 * a 32-byte header, then the content padded to 16-byte blocks.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "document/batch_engine.h"
#include "platform/file_io.h"
#include "support/file_faults.h"
#include "support/scripted_prompt.h"
#include "support/temp_dir.h"

namespace tzo {
namespace {

using test::readBytes;
using test::ScriptedPrompt;
using test::TempDir;
using test::writeBytes;
using Bytes = std::vector<std::uint8_t>;

// The engine handles a file in pieces of this size: the cancel tests find exactly one such piece
// after the header. Sizes given in this unit therefore decide how many pieces a test file has.
constexpr std::size_t kMiB = 1024 * 1024;

// The key is copied without a length check, so it must fit into fileKey; the bytes after it keep
// their initial value. The encoding 3 comes back in the engine's info block.
BatchFileSettings settingsWithKey(const std::string& key, CipherMethod method = CipherMethod::aes) {
    BatchFileSettings s;
    s.method = method;
    std::copy(key.begin(), key.end(), s.fileKey.begin());
    s.encoding = 3;
    return s;
}

class BatchEngineTest : public ::testing::Test {
  protected:
    // The callback captures the fixture and returns settings_ as it is at that moment, so a test
    // can change the key between two batches of one engine. It also counts its calls, and the
    // count runs on across all engines that a test makes this way. The fixture must outlive the
    // engine.
    BatchEngine makeEngine() {
        return BatchEngine(prompt_, progress_, cancel_, [this] {
            ++settingsReads_;
            // Zero, the initial value, switches this off. With 1 the first read raises the flag
            // before the engine has the settings it asked for, so the stop falls into the first
            // file without any timing.
            if (cancelOnRead_ > 0 && settingsReads_ == cancelOnRead_) {
                cancel_ = true;
            }
            return settings_;
        });
    }

    TempDir dir_;
    ScriptedPrompt prompt_;
    BatchProgress progress_;
    std::atomic<bool> cancel_{false};
    BatchFileSettings settings_ = settingsWithKey("batch-key");
    int settingsReads_ = 0;
    int cancelOnRead_ = 0;
};

TEST_F(BatchEngineTest, EncryptsPlainFilesAndDecryptsTzoFilesInListOrder) {
    writeBytes(dir_.file("a.txt"), Bytes(100, 'a'));
    writeBytes(dir_.file("b.TZO"), Bytes(10, 'b'));
    BatchEngine engine = makeEngine();
    ASSERT_TRUE(engine.runBatch({dir_.file("a.txt"), dir_.file("b.TZO")}));
    // 100 bytes are padded to 112, the next multiple of 16, and follow the 32-byte header.
    EXPECT_EQ(readBytes(dir_.file("a.tzo")).size(), 32u + 112u);
    EXPECT_EQ(readBytes(dir_.file("b.tzo")).size(), 48u);  // upper-case TZO is encrypted

    ::unlink(dir_.file("a.txt").c_str());
    ::unlink(dir_.file("b.TZO").c_str());
    // The list is turned round so that a.tzo comes last. The info block checked below describes
    // the last file, hence the length 100 and not 10.
    ASSERT_TRUE(engine.runBatch({dir_.file("b.tzo"), dir_.file("a.tzo")}));
    EXPECT_EQ(readBytes(dir_.file("a.txt")), Bytes(100, 'a'));
    // The capitals come back, so the extension is the one recorded when the file was encrypted.
    EXPECT_EQ(readBytes(dir_.file("b.TZO")), Bytes(10, 'b'));
    EXPECT_TRUE(prompt_.shown().empty());
    EXPECT_EQ(engine.infoBlock().length(), 100);
    EXPECT_EQ(engine.infoBlock().encodingCode(), 3);
}

TEST_F(BatchEngineTest, TakesAllSizesBeforeProcessingAndCountsWrittenBytes) {
    writeBytes(dir_.file("one.bin"), Bytes(kMiB + 1, 1));
    writeBytes(dir_.file("two.bin"), Bytes(5, 2));
    BatchEngine engine = makeEngine();
    engine.runBatch({dir_.file("one.bin"), dir_.file("two.bin")});
    EXPECT_EQ(progress_.fileCount.load(), 2);
    EXPECT_EQ(progress_.fileSizes[0].load(), static_cast<std::int64_t>(kMiB + 1));
    EXPECT_EQ(progress_.fileSizes[1].load(), 5);
    EXPECT_EQ(progress_.totalSize.load(), static_cast<std::int64_t>(kMiB + 6));
    // Content bytes written, rounded to blocks, headers excluded.
    EXPECT_EQ(progress_.totalDone.load(), static_cast<std::int64_t>(kMiB + 16 + 16));
    // The index counts from zero, so 1 is the second file. currentDone starts again for a new file
    // and ends at 16 here, while totalDone runs on and even passes totalSize (kMiB + 32 against
    // kMiB + 6), because it counts padded bytes.
    EXPECT_EQ(progress_.currentIndex.load(), 1);
    EXPECT_EQ(progress_.currentDone.load(), 16);
    EXPECT_TRUE(progress_.progressStarted.load());
    EXPECT_EQ(readBytes(dir_.file("one.tzo")).size(), 32 + kMiB + 16);
}

TEST_F(BatchEngineTest, EmptyFileGivesHeaderOnlyAndNoProgress) {
    writeBytes(dir_.file("empty.txt"), {});
    BatchEngine engine = makeEngine();
    engine.runBatch({dir_.file("empty.txt")});
    // Empty content gives no block at all, not even one of padding; the output ends after the
    // header.
    EXPECT_EQ(readBytes(dir_.file("empty.tzo")).size(), 32u);
    EXPECT_EQ(progress_.totalSize.load(), 0);
    // With no content to write the flag stays down, so code that waits for progress to start can't
    // count on it.
    EXPECT_FALSE(progress_.progressStarted.load());
}

TEST_F(BatchEngineTest, CancelDuringFirstOfThreeLeavesItShortAndStartsNoOther) {
    for (const char* name : {"first.bin", "second.bin", "third.bin"}) {
        writeBytes(dir_.file(name), Bytes(3 * kMiB, 7));
    }
    cancelOnRead_ = 1;  // the user presses cancel while the first file runs
    BatchEngine engine = makeEngine();
    engine.runBatch({dir_.file("first.bin"), dir_.file("second.bin"), dir_.file("third.bin")});
    // The piece in work is finished and kept whole, 1 MiB of the three, and the rest is not
    // written. The output is shorter than the source but is not cut inside a piece.
    EXPECT_EQ(readBytes(dir_.file("first.tzo")).size(), 32 + kMiB);
    EXPECT_EQ(dir_.entries(),
              (std::vector<std::string>{"first.bin", "first.tzo", "second.bin", "third.bin"}));
    EXPECT_TRUE(engine.cancelled());
}

// A stop leaves a partial output only under a name nobody had; either way
// the message names the output, so that the user can find (or trust) it.
struct CancelCase {
    const char* name;
    bool outputExisted;
    TzoStatus status;
};

void PrintTo(const CancelCase& c, std::ostream* os) {
    *os << c.name;
}

class BatchEngineCancel : public BatchEngineTest,
                          public ::testing::WithParamInterface<CancelCase> {};

TEST_P(BatchEngineCancel, NamesTheOutputThatWasLeftOrKept) {
    writeBytes(dir_.file("big.bin"), Bytes(3 * kMiB, 7));
    // Three bytes can't be mistaken for a partial output, which would be 32 + 1048576 bytes long.
    const Bytes earlier{'o', 'l', 'd'};
    if (GetParam().outputExisted) {
        writeBytes(dir_.file("big.tzo"), earlier);
    }
    cancelOnRead_ = 1;
    BatchEngine engine = makeEngine();
    engine.runBatch({dir_.file("big.bin")});
    ASSERT_EQ(engine.outcomes().size(), 1u);
    EXPECT_EQ(engine.outcomes()[0].status, GetParam().status);
    EXPECT_EQ(readBytes(dir_.file("big.tzo")).size(),
              GetParam().outputExisted ? earlier.size() : 32 + kMiB);
    ASSERT_EQ(prompt_.texts().size(), 1u);
    EXPECT_EQ(prompt_.texts()[0],
              std::string(tzoStatusText(GetParam().status)) + "\n" + dir_.file("big.tzo"));
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, BatchEngineCancel,
    ::testing::Values(CancelCase{"NewOutputIsLeft", false, TzoStatus::cancelled},
                      CancelCase{"ExistingOutputIsKept", true, TzoStatus::cancelledExistingKept}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(BatchEngineTest, SettingsAreReadAgainForEveryFile) {
    writeBytes(dir_.file("x.txt"), Bytes(16, 'x'));
    writeBytes(dir_.file("y.txt"), Bytes(16, 'y'));
    // This test needs a callback of its own, since the answer depends on the number of the read:
    // the first gives aes, later ones give camellia. The key stays the same, so the method alone
    // differs.
    BatchEngine engine(prompt_, progress_, cancel_, [this] {
        ++settingsReads_;
        return settingsReads_ == 1 ? settingsWithKey("k", CipherMethod::aes)
                                   : settingsWithKey("k", CipherMethod::camellia);
    });
    engine.runBatch({dir_.file("x.txt"), dir_.file("y.txt")});
    // The first byte of a .tzo file records the method, 1 for aes and 0 for camellia. Had the
    // engine kept its first answer, both files would start with 1.
    EXPECT_EQ(readBytes(dir_.file("x.tzo"))[0], 1);
    EXPECT_EQ(readBytes(dir_.file("y.tzo"))[0], 0);
}

TEST_F(BatchEngineTest, MissingFileIsReportedAndTheNextIsProcessed) {
    writeBytes(dir_.file("there.txt"), Bytes(3, 't'));
    BatchEngine engine = makeEngine();
    // A file that fails does not make runBatch return false; the failure has to be looked for in
    // the messages and outcomes.
    EXPECT_TRUE(engine.runBatch({dir_.file("gone.txt"), dir_.file("there.txt")}));
    std::vector<ScriptedPrompt::Shown> shown = prompt_.shown();
    // gone.txt is reported twice: as an error when the sizes are taken ahead of the batch, and as
    // a plain message when its turn to be encrypted comes.
    ASSERT_EQ(shown.size(), 2u);
    // The internal name stays on the first line; the second names the file.
    EXPECT_EQ(shown[0].text, std::string(batch_messages::kSizeError) + "\n" +
                                 dir_.file("gone.txt") + ": " + std::strerror(ENOENT));
    EXPECT_EQ(shown[0].style, MessageStyle::error);
    EXPECT_EQ(shown[1].text.rfind(batch_messages::kEncryptInput, 0), 0u);
    EXPECT_NE(shown[1].text.find("gone.txt"), std::string::npos);
    EXPECT_NE(shown[1].text.find("No such file"), std::string::npos);
    EXPECT_EQ(shown[1].style, MessageStyle::plain);
    EXPECT_EQ(readBytes(dir_.file("there.tzo")).size(), 48u);
}

TEST_F(BatchEngineTest, WrongKeyIsReportedWithTheFileNameAndWritesNothing) {
    writeBytes(dir_.file("doc.txt"), Bytes(40, 'd'));
    BatchEngine engine = makeEngine();
    engine.runBatch({dir_.file("doc.txt")});
    ::unlink(dir_.file("doc.txt").c_str());
    settings_ = settingsWithKey("another-key");
    engine.runBatch({dir_.file("doc.tzo")});
    // A single text in total means that the encrypting batch before it said nothing.
    ASSERT_EQ(prompt_.texts().size(), 1u);
    EXPECT_NE(prompt_.texts()[0].find(tzoStatusText(TzoStatus::wrongKey)), std::string::npos);
    EXPECT_NE(prompt_.texts()[0].find("doc.tzo"), std::string::npos);
    EXPECT_EQ(dir_.entries(), std::vector<std::string>{"doc.tzo"});
}

TEST_F(BatchEngineTest, WriteFailureIsReportedAndTheIncompleteOutputRemoved) {
    writeBytes(dir_.file("p.txt"), Bytes(2 * kMiB, 'p'));
    writeBytes(dir_.file("q.txt"), Bytes(16, 'q'));
    std::atomic<int> writes{0};  // chunks are written by several workers
    // The counter moves just for writes to p.tzo, as && stops at the first false part, and the
    // second such write fails, once. Failing the second and not the first means that an output has
    // already been started and has to be cleaned up. Writes to q.tzo pass.
    setFileFaultHook([&writes](FileOp op, const std::string& path) {
        return op == FileOp::write && path.find("p.tzo") != std::string::npos && ++writes == 2
                   ? ENOSPC
                   : 0;
    });
    BatchEngine engine = makeEngine();
    engine.runBatch({dir_.file("p.txt"), dir_.file("q.txt")});
    // The hook refers to the local counter, so it is taken out before the function ends.
    setFileFaultHook({});
    ASSERT_EQ(prompt_.texts().size(), 1u);
    EXPECT_EQ(prompt_.texts()[0].rfind(batch_messages::kEncryptOutput, 0), 0u);
    EXPECT_NE(prompt_.texts()[0].find("No space left"), std::string::npos);
    EXPECT_EQ(dir_.entries(), (std::vector<std::string>{"p.txt", "q.txt", "q.tzo"}));
}

// An output that cannot take its place is named in the message, not the
// source it came from.
struct OutputBlockedCase {
    const char* name;
    const char* source;
    const char* folderInTheWay;
    const char* firstLine;
};

void PrintTo(const OutputBlockedCase& c, std::ostream* os) {
    *os << c.name;
}

class BatchEngineOutputBlocked : public BatchEngineTest,
                                 public ::testing::WithParamInterface<OutputBlockedCase> {};

TEST_P(BatchEngineOutputBlocked, MessageNamesTheOutputAndTheReason) {
    const OutputBlockedCase& c = GetParam();
    writeBytes(dir_.file("a.txt"), Bytes(20, 'a'));
    // The first batch produces a.tzo, so both names exist as files. Either can then serve as the
    // source while the other is deleted and made into a folder.
    BatchEngine first = makeEngine();
    first.runBatch({dir_.file("a.txt")});
    // Asserted because without the folder in place the second batch would have nothing to complain
    // about.
    ASSERT_EQ(::unlink(dir_.file(c.folderInTheWay).c_str()), 0);
    ASSERT_EQ(::mkdir(dir_.file(c.folderInTheWay).c_str(), 0700), 0);
    BatchEngine engine = makeEngine();
    engine.runBatch({dir_.file(c.source)});
    ASSERT_EQ(prompt_.texts().size(), 1u);
    EXPECT_EQ(prompt_.texts()[0], std::string(c.firstLine) + "\n" + dir_.file(c.folderInTheWay) +
                                      ": " + std::strerror(EISDIR));
}

INSTANTIATE_TEST_SUITE_P(Folders, BatchEngineOutputBlocked,
                         ::testing::Values(OutputBlockedCase{"DecryptOntoFolder", "a.tzo", "a.txt",
                                                             batch_messages::kDecryptOutput},
                                           OutputBlockedCase{"EncryptOntoFolder", "a.txt", "a.tzo",
                                                             batch_messages::kEncryptOutput}),
                         [](const auto& p) { return std::string(p.param.name); });

// Told not to replace existing files, the batch refuses a file whose output
// is there when it starts, names that output, and still runs the others.
TEST_F(BatchEngineTest, KeepsExistingOutputsWhenNotToReplaceThem) {
    writeBytes(dir_.file("report.txt"), Bytes{'v', '1'});
    writeBytes(dir_.file("new.txt"), Bytes{'n'});
    BatchEngine first = makeEngine();
    first.runBatch({dir_.file("report.txt")});
    // report.txt moves on to v2 while report.tzo still holds v1, so replacing either of them would
    // change bytes.
    writeBytes(dir_.file("report.txt"), Bytes{'v', '2'});
    const Bytes encrypted = readBytes(dir_.file("report.tzo"));

    for (const BatchDirection direction : {BatchDirection::byName, BatchDirection::encryptAll}) {
        prompt_.clear();
        BatchEngine engine = makeEngine();
        engine.setOptions({direction, false});
        // byName decrypts report.tzo towards report.txt, and encryptAll encrypts report.txt
        // towards report.tzo. Each pass thus runs into the file that the other one uses as its
        // source.
        const std::string source =
            direction == BatchDirection::byName ? "report.tzo" : "report.txt";
        const std::string output =
            direction == BatchDirection::byName ? "report.txt" : "report.tzo";
        engine.runBatch({dir_.file(source), dir_.file("new.txt")});
        EXPECT_EQ(readBytes(dir_.file("report.txt")), (Bytes{'v', '2'}));
        EXPECT_EQ(readBytes(dir_.file("report.tzo")), encrypted);
        ASSERT_EQ(engine.outcomes().size(), 2u);
        EXPECT_EQ(engine.outcomes()[0].status, TzoStatus::destinationExists);
        // new.txt has to succeed in both passes, which is why new.tzo is deleted at the end of the
        // loop; left in place, it would be refused in the second pass.
        EXPECT_EQ(engine.outcomes()[1].status, TzoStatus::ok);
        EXPECT_EQ(prompt_.texts(), std::vector<std::string>{
                                       std::string(tzoStatusText(TzoStatus::destinationExists)) +
                                       "\n" + dir_.file(output)});
        ::unlink(dir_.file("new.tzo").c_str());
    }
}

// A file that takes the output's name while the batch runs is not replaced
// either: the complete output is dropped.
TEST_F(BatchEngineTest, KeepsAnOutputThatAppearsWhileTheFileRuns) {
    writeBytes(dir_.file("late.txt"), Bytes(2 * kMiB, 'l'));
    const std::string output = dir_.file("late.tzo");
    test::FaultHookGuard guard;
    std::atomic<bool> created{false};
    setFileFaultHook([&](FileOp op, const std::string& path) {
        // Acts at the first write to the output, when the check at the start of the batch has
        // already found the name free. The exchange lets one worker alone create the file, however
        // many are writing.
        if (op == FileOp::write && path.find("late.tzo") != std::string::npos &&
            !created.exchange(true)) {
            writeBytes(output, Bytes{'m', 'i', 'n', 'e'});
        }
        return 0;
    });
    BatchEngine engine = makeEngine();
    engine.setOptions({BatchDirection::byName, false});
    engine.runBatch({dir_.file("late.txt")});
    ASSERT_EQ(engine.outcomes().size(), 1u);
    EXPECT_EQ(engine.outcomes()[0].status, TzoStatus::destinationExists);
    EXPECT_EQ(readBytes(output), (Bytes{'m', 'i', 'n', 'e'}));
    // The listing is exact, so an output left behind under some other name would be noticed too.
    EXPECT_EQ(dir_.entries(), (std::vector<std::string>{"late.txt", "late.tzo"}));
}

// What the editor asks about before a batch: the outputs that exist, found
// by the same naming as the batch (a .tzo file's output is the name recorded
// in it, read with the key).
TEST_F(BatchEngineTest, ExistingOutputsAreFoundByTheBatchNaming) {
    writeBytes(dir_.file("report.txt"), Bytes{'r'});
    writeBytes(dir_.file("photo.jpg"), Bytes{'p'});
    BatchEngine engine = makeEngine();
    engine.runBatch({dir_.file("report.txt"), dir_.file("photo.jpg")});
    ::rename(dir_.file("photo.tzo").c_str(), dir_.file("album.tzo").c_str());
    writeBytes(dir_.file("fresh.txt"), Bytes{'f'});
    ::mkdir(dir_.file("folder.tzo").c_str(), 0700);
    writeBytes(dir_.file("folder.dat"), Bytes{'d'});
    writeBytes(dir_.file("album.jpg"), Bytes{'a'});

    // report.tzo is listed twice to show the difference between the two functions: batchOutputs
    // keeps one entry for each input, existingOutputs names a path once.
    const std::vector<std::string> list{dir_.file("report.tzo"), dir_.file("fresh.txt"),
                                        dir_.file("album.tzo"), dir_.file("folder.dat"),
                                        dir_.file("report.tzo")};
    const std::vector<std::string> outputs = batchOutputs(
        list, BatchDirection::byName, [this] { return makeKeyBytes(settings_.fileKey.data()); });
    // Order and length match the input. album.tzo was made from photo.jpg and renamed: its output
    // keeps the present stem and takes the recorded extension, which gives album.jpg.
    EXPECT_EQ(outputs, (std::vector<std::string>{dir_.file("report.txt"), dir_.file("fresh.tzo"),
                                                 dir_.file("album.jpg"), dir_.file("folder.tzo"),
                                                 dir_.file("report.txt")}));
    // fresh.tzo does not exist and drops out. folder.tzo counts although it is a folder, since it
    // would be in the way of the output just the same.
    EXPECT_EQ(existingOutputs(outputs),
              (std::vector<std::string>{dir_.file("report.txt"), dir_.file("album.jpg"),
                                        dir_.file("folder.tzo")}));
    // Under another key the recorded names cannot be read: nothing is named.
    const std::vector<std::string> unnamed =
        batchOutputs({dir_.file("report.tzo")}, BatchDirection::byName,
                     [] { return makeKeyBytes(settingsWithKey("other").fileKey.data()); });
    // One input still gives one entry, so positions keep matching the list.
    EXPECT_EQ(unnamed, std::vector<std::string>{std::string()});
}

// Two files of one batch must never write the same output, and no output
// may take the place of another file of the batch: every output is named
// before the first file, and the files that collide are refused with a
// message naming both. Other files of the batch still run.
struct CollisionCase {
    const char* name;
    std::vector<std::string> files;         // created, each holding its own name
    std::vector<std::string> encryptFirst;  // turned into .tzo files beforehand
    std::vector<std::string> batch;
    std::vector<std::string> refused;
    std::vector<std::string> written;  // outputs of the files that ran
};

void PrintTo(const CollisionCase& c, std::ostream* os) {
    *os << c.name;
}

class BatchEngineCollisions : public BatchEngineTest,
                              public ::testing::WithParamInterface<CollisionCase> {};

TEST_P(BatchEngineCollisions, RefuseBothFilesAndTouchNothingOfThem) {
    const CollisionCase& c = GetParam();
    ::mkdir(dir_.file("sub").c_str(), 0700);
    for (const std::string& name : c.files) {
        // A file's content is its own name, so no two files are alike and a mix-up between them
        // shows in the bytes.
        writeBytes(dir_.file(name), Bytes(name.begin(), name.end()));
    }
    // Prepares the cases that need a .tzo file beforehand. The source is then overwritten with
    // three bytes: if it still held its old content, an unwanted decryption would restore the same
    // bytes and pass unseen.
    if (!c.encryptFirst.empty()) {
        BatchEngine first = makeEngine();
        std::vector<std::string> paths;
        for (const std::string& name : c.encryptFirst) {
            paths.push_back(dir_.file(name));
        }
        first.runBatch(paths);
        for (const std::string& name : c.encryptFirst) {
            writeBytes(dir_.file(name), Bytes(3, 'n'));  // changed since
        }
    }
    // The folder sub has no bytes to read, so it is left out here and added to the expected names
    // by hand further down.
    std::vector<std::pair<std::string, Bytes>> before;
    for (const std::string& name : dir_.entries()) {
        if (name != "sub") {
            before.emplace_back(name, readBytes(dir_.file(name)));
        }
    }
    prompt_.clear();
    std::vector<std::string> paths;
    for (const std::string& name : c.batch) {
        paths.push_back(dir_.file(name));
    }
    BatchEngine engine = makeEngine();
    engine.runBatch(paths);

    for (const auto& [name, bytes] : before) {
        EXPECT_EQ(readBytes(dir_.file(name)), bytes) << name << " was changed";
    }
    std::vector<std::string> refused;
    for (const BatchFileOutcome& outcome : engine.outcomes()) {
        if (outcome.status == TzoStatus::sameDestination ||
            outcome.status == TzoStatus::destinationIsAnotherSource) {
            // Cuts off the temporary folder and the slash after it, so that "/t/sub/../r.csv" with
            // the folder "/t" becomes "sub/../r.csv". This relies on the outcome repeating the
            // path as it was passed in.
            refused.push_back(outcome.path.substr(dir_.path().size() + 1));
            EXPECT_FALSE(outcome.otherPath.empty());
        } else {
            EXPECT_EQ(outcome.status, TzoStatus::ok) << outcome.path;
        }
    }
    EXPECT_EQ(refused, c.refused);
    std::vector<std::string> texts = prompt_.texts();
    ASSERT_EQ(texts.size(), c.refused.size());
    std::size_t shown = 0;
    // Messages come in the order of the outcomes, one for each that has an otherPath, so the index
    // moves on for those alone.
    for (const BatchFileOutcome& outcome : engine.outcomes()) {
        if (!outcome.otherPath.empty()) {
            const std::string& text = texts[shown++];
            EXPECT_NE(text.find(outcome.path), std::string::npos) << text;
            EXPECT_NE(text.find(outcome.otherPath), std::string::npos) << text;
        }
    }
    // The full listing is what was there before, the outputs the case allows, and sub. It is
    // sorted because the names are gathered from three places and the comparison depends on their
    // order.
    std::vector<std::string> expected;
    for (const auto& [name, bytes] : before) {
        expected.push_back(name);
    }
    for (const std::string& name : c.written) {
        expected.push_back(name);
    }
    expected.push_back("sub");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(dir_.entries(), expected);
}

// report.txt and report.csv would both become report.tzo. In the second case a.txt would be
// written to a.tzo and a.tzo to a.txt, so each output is the other's source. A file listed twice
// collides with itself. "sub/../r.csv" lies in the same folder as r.txt, which shows that
// comparing the paths as plain text would not be enough; sub has to exist for that path to
// resolve. In the last case ok.dat stands between the colliding files and still runs.
INSTANTIATE_TEST_SUITE_P(
    Lists, BatchEngineCollisions,
    ::testing::Values(
        CollisionCase{"TwoSourcesOneOutput",
                      {"report.txt", "report.csv"},
                      {},
                      {"report.txt", "report.csv"},
                      {"report.txt", "report.csv"},
                      {}},
        CollisionCase{"OutputIsAnotherSource",
                      {"a.txt"},
                      {"a.txt"},
                      {"a.txt", "a.tzo"},
                      {"a.txt", "a.tzo"},
                      {}},
        CollisionCase{"SameFileTwice", {"x.txt"}, {}, {"x.txt", "x.txt"}, {"x.txt", "x.txt"}, {}},
        CollisionCase{"FolderSpelledTwoWays",
                      {"r.txt", "r.csv"},
                      {},
                      {"r.txt", "sub/../r.csv"},
                      {"r.txt", "sub/../r.csv"},
                      {}},
        CollisionCase{"OtherFilesStillRun",
                      {"c.txt", "ok.dat", "c.csv"},
                      {},
                      {"c.txt", "ok.dat", "c.csv"},
                      {"c.txt", "c.csv"},
                      {"ok.tzo"}}),
    [](const auto& p) { return std::string(p.param.name); });

// A folder, pipe or device in the list is refused with what it is, without
// the internal size message, and without waiting for a writer.
TEST_F(BatchEngineTest, NoRegularFileIsRefusedWithWhatItIs) {
    // Opening a pipe for reading normally blocks until someone opens it for writing. A batch that
    // did so would hang here instead of failing.
    ASSERT_EQ(::mkfifo(dir_.file("p.txt").c_str(), 0600), 0);
    ASSERT_EQ(::mkdir(dir_.file("folder").c_str(), 0700), 0);
    writeBytes(dir_.file("fine.txt"), Bytes(4, 'f'));
    BatchEngine engine = makeEngine();
    engine.runBatch({dir_.file("p.txt"), dir_.file("folder"), dir_.file("fine.txt")});
    std::vector<std::string> texts = prompt_.texts();
    // One message for each, unlike a missing file, which gets a size message first and another
    // when its turn comes.
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_NE(texts[0].find("名前付きパイプ"), std::string::npos) << texts[0];
    EXPECT_NE(texts[1].find("フォルダ"), std::string::npos) << texts[1];
    for (const std::string& text : texts) {
        EXPECT_EQ(text.find(batch_messages::kSizeError), std::string::npos) << text;
    }
    EXPECT_EQ(dir_.entries(),
              (std::vector<std::string>{"fine.txt", "fine.tzo", "folder", "p.txt"}));
}

// A name with a line break or an escape sequence is shown quoted, so that
// it can neither split a message nor reach a terminal raw.
TEST_F(BatchEngineTest, NamesWithControlCharactersAreShownQuoted) {
    BatchEngine engine = makeEngine();
    // The file does not exist, so its name is bound to appear in a message. In the literal the hex
    // escape ends at the bracket, which is no hex digit, and gives a single escape character.
    engine.runBatch({dir_.file("gone\n\x1b[2Jx.txt")});
    std::vector<std::string> texts = prompt_.texts();
    ASSERT_FALSE(texts.empty());
    // The quotes enclose the whole path, and the control characters become visible text: the line
    // break turns into a backslash and an n, the escape character into the four characters \x1b.
    EXPECT_NE(texts.back().find("'" + dir_.path() + "/gone\\n\\x1b[2Jx.txt'"), std::string::npos)
        << texts.back();
    EXPECT_EQ(texts.back().find('\x1b'), std::string::npos);
}

}  // namespace
}  // namespace tzo
