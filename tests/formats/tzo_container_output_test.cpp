// How encryptions and decryptions write their outputs: workers taking turns
// at writing, and the room set aside before the first byte.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "cipher/cipher_suite.h"
#include "cipher/key_bytes.h"
#include "formats/chunk_pipeline.h"
#include "formats/tzo_container.h"
#include "platform/file_io.h"
#include "support/file_faults.h"
#include "support/temp_dir.h"

namespace tzo {
namespace {

using test::FaultHookGuard;
using test::readBytes;
using test::TempDir;
using test::writeBytes;
using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kMiB = 1024 * 1024;

struct WorkersGuard {
    ~WorkersGuard() { ChunkPipeline::setWorkers(0); }
};

// Encrypts `name` in `dir` with `workers` workers, the first write of the
// content taking `stall`; returns the file made and counts the writes.
Bytes encryptWith(TempDir& dir, const std::string& name, int workers,
                  std::chrono::milliseconds stall, int& writes) {
    ChunkPipeline::setWorkers(workers);
    std::atomic<int> calls{0};
    setFileFaultHook([&calls, stall](FileOp op, const std::string& path) {
        if (op == FileOp::write && path.find(".tzo") != std::string::npos && ++calls == 2) {
            std::this_thread::sleep_for(stall);  // the header was the first
        }
        return 0;
    });
    std::uint8_t field[32] = {'w', 'o', 'r', 'k', 'e', 'r', 's'};
    TzoEncryptParams params;
    params.method = CipherMethod::aes;
    params.key = makeKeyBytes(field);
    CCipherSuite suite;
    const TzoResult result = encryptFile(dir.file(name), params, suite);
    setFileFaultHook({});
    EXPECT_TRUE(result.succeeded());
    writes = calls.load();
    Bytes made = readBytes(result.destination);
    std::remove(result.destination.c_str());
    return made;
}

TEST(ContainerWriting, StepsHeldBackWhileAnotherWorkerWritesLandInTheirPlace) {
    TempDir dir;
    FaultHookGuard hooks;
    WorkersGuard workers;
    writeBytes(dir.file("many.dat"), test::randomBytes(5 * kMiB + 21, 17));

    int alone = 0;
    const Bytes byOne = encryptWith(dir, "many.dat", 1, std::chrono::milliseconds(0), alone);
    // While the first worker sits in its first write, the second encrypts
    // its whole chunk and then writes it at once.
    int together = 0;
    const Bytes byTwo = encryptWith(dir, "many.dat", 2, std::chrono::milliseconds(200), together);

    ASSERT_FALSE(byOne.empty());
    EXPECT_TRUE(byTwo == byOne);
    EXPECT_LT(together, alone);
}

// A file whose length field claims far more than it holds sets aside no more
// room than its blocks can fill: a damaged or hostile file must not take the
// disk's free space, even for a moment.
TEST(ContainerWriting, RoomSetAsideIsNoMoreThanTheFileHolds) {
    TempDir dir;
    FaultHookGuard hooks;
    writeBytes(dir.file("short.bin"), Bytes(5, 'c'));
    std::uint8_t field[32] = {'r', 'o', 'o', 'm'};
    TzoEncryptParams params;
    params.method = CipherMethod::aes;
    params.key = makeKeyBytes(field);
    CCipherSuite suite;
    ASSERT_TRUE(encryptFile(dir.file("short.bin"), params, suite).succeeded());
    ::unlink(dir.file("short.bin").c_str());
    // Its info block now says 1 GiB; the file still holds one block.
    Bytes file = readBytes(dir.file("short.tzo"));
    TzoInfoBlock info;
    suite.decryptBlock(file.data() + 16, info.bytes.data());
    info.setLength(std::int64_t{1} << 30);
    suite.encryptBlock(info.bytes.data(), file.data() + 16);
    writeBytes(dir.file("short.tzo"), file);

    std::int64_t largest = 0;
    setFileWrittenHook([&largest](int fd, const std::string&, std::int64_t, std::size_t) {
        struct stat st {};
        ASSERT_EQ(::fstat(fd, &st), 0);
        largest = std::max<std::int64_t>(
            largest, std::max<std::int64_t>(st.st_size, std::int64_t{st.st_blocks} * 512));
    });
    const TzoResult result = decryptFile(dir.file("short.tzo"), params.key, suite);
    setFileWrittenHook({});

    EXPECT_EQ(result.status, TzoStatus::truncated);
    Bytes kept(16, 0);  // the one block there was, padding and all
    std::fill_n(kept.begin(), 5, 'c');
    EXPECT_EQ(readBytes(dir.file("short.bin")), kept);
    EXPECT_GT(largest, 0);
    EXPECT_LE(largest, 64 * 1024);
}

}  // namespace
}  // namespace tzo
