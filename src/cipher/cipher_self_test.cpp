#include "cipher/cipher_self_test.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "cipher/aes.h"
#include "cipher/camellia.h"
#include "cipher/cipher_dispatch.h"

namespace tzo {

namespace {

using Block = std::array<std::uint8_t, 16>;
using Key = std::array<std::uint8_t, 32>;

// FIPS 197 appendix C.3 (AES-256).
constexpr Key kAesKey = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0a,
                         0x0b, 0x0c, 0x0d, 0x0e, 0x0f, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15,
                         0x16, 0x17, 0x18, 0x19, 0x1a, 0x1b, 0x1c, 0x1d, 0x1e, 0x1f};
constexpr Block kAesPlain = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                             0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff};
constexpr Block kAesCipher = {0x8e, 0xa2, 0xb7, 0xca, 0x51, 0x67, 0x45, 0xbf,
                              0xea, 0xfc, 0x49, 0x90, 0x4b, 0x49, 0x60, 0x89};

// RFC 3713 appendix A, 256-bit key.
constexpr Key kCamelliaKey = {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef, 0xfe, 0xdc, 0xba,
                              0x98, 0x76, 0x54, 0x32, 0x10, 0x00, 0x11, 0x22, 0x33, 0x44, 0x55,
                              0x66, 0x77, 0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff};
constexpr Block kCamelliaPlain = {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef,
                                  0xfe, 0xdc, 0xba, 0x98, 0x76, 0x54, 0x32, 0x10};
constexpr Block kCamelliaCipher = {0x9a, 0xcc, 0x23, 0x7d, 0xff, 0x16, 0xd7, 0x6c,
                                   0x20, 0xef, 0x7c, 0x91, 0x9e, 0x3a, 0x75, 0x09};

// Two rounds of the widest kernel (64 blocks on 512-bit registers) and a
// tail of 7, so that every lane and the remainder code are checked.
constexpr std::size_t kBlocks = 2 * 64 + 7;

enum class Spoiled { none, aes, camellia };

Spoiled spoiledCipher() {
    const char* value = std::getenv("TZO_CIPHER_SELF_TEST_BREAK");
    if (value == nullptr) {
        return Spoiled::none;
    }
    const std::string_view name(value);
    if (name == "aes") {
        return Spoiled::aes;
    }
    return name == "camellia" ? Spoiled::camellia : Spoiled::none;
}

std::vector<std::uint8_t> repeated(const Block& block) {
    std::vector<std::uint8_t> bytes(kBlocks * block.size());
    for (std::size_t i = 0; i < kBlocks; ++i) {
        std::memcpy(bytes.data() + i * block.size(), block.data(), block.size());
    }
    return bytes;
}

// Runs `transform` over the repeated input in place and compares every block.
template <typename Transform>
bool transformsTo(const Block& input, const Block& expected, bool spoil, Transform transform) {
    std::vector<std::uint8_t> bytes = repeated(input);
    transform(bytes.data(), kBlocks);
    if (spoil) {
        bytes[bytes.size() - 1] ^= 0x01;
    }
    return bytes == repeated(expected);
}

std::string failure(const char* cipher, const char* path, const char* direction) {
    return std::string(cipher) + " " + path + " " + direction;
}

CipherSelfTestResult checkAes(bool spoil) {
    CAes aes;
    aes.setKey(kAesKey.data());
    const char* path = pathName(activeAesPath());
    CipherSelfTestResult result;
    if (!transformsTo(kAesPlain, kAesCipher, spoil,
                      [&](std::uint8_t* b, std::size_t n) { aes.encryptBlocks(b, b, n); })) {
        result = {false, failure("AES-256", path, "encrypt")};
    } else if (!transformsTo(kAesCipher, kAesPlain, spoil,
                             [&](std::uint8_t* b, std::size_t n) { aes.decryptBlocks(b, b, n); })) {
        result = {false, failure("AES-256", path, "decrypt")};
    }
    return result;
}

CipherSelfTestResult checkCamellia(bool spoil) {
    CCamellia camellia;
    CamelliaKeyTable table{};
    camellia.setKey(kCamelliaKey.data(), table);
    const char* path = pathName(activeCamelliaPath());
    CipherSelfTestResult result;
    if (!transformsTo(kCamelliaPlain, kCamelliaCipher, spoil, [&](std::uint8_t* b, std::size_t n) {
            camellia.encryptBlocks(b, table, b, n);
        })) {
        result = {false, failure("Camellia-256", path, "encrypt")};
    } else if (!transformsTo(kCamelliaCipher, kCamelliaPlain, spoil,
                             [&](std::uint8_t* b, std::size_t n) {
                                 camellia.decryptBlocks(b, table, b, n);
                             })) {
        result = {false, failure("Camellia-256", path, "decrypt")};
    }
    CCamellia::clearKeyTable(table);
    return result;
}

}  // namespace

CipherSelfTestResult runCipherSelfTest() {
    const Spoiled spoiled = spoiledCipher();
    CipherSelfTestResult result = checkAes(spoiled == Spoiled::aes);
    if (result.passed) {
        result = checkCamellia(spoiled == Spoiled::camellia);
    }
    return result;
}

const CipherSelfTestResult& cipherSelfTest() {
    static const CipherSelfTestResult result = runCipherSelfTest();
    return result;
}

std::string cipherSelfTestMessage(const CipherSelfTestResult& result) {
    return "暗号処理の自己診断で誤りが見つかりました（" + result.failedPath +
           "）。\nこのままでは正しく暗号化・復号化できないため、暗号化と復号化は行いません。";
}

}  // namespace tzo
