// The room an encryption or decryption sets aside for its output before the
// first byte is written.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cipher/cipher_suite.h"
#include "cipher/key_bytes.h"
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
