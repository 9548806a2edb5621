#include "document/locked_text.h"

#include <algorithm>
#include <cstring>
#include <random>

#include "cipher/key_bytes.h"
#include "platform/locked_memory.h"
#include "platform/secure_zero.h"

namespace tzo {

namespace {

// Key-stream blocks made at once: enough for the accelerated paths to run
// many blocks in flight, small enough to stay in the cache.
constexpr std::size_t kStreamBlocks = 4096;
// Counter 0 gives the check block; the text's blocks count from 1.
constexpr std::uint64_t kFirstTextCounter = 1;

void putCounter(std::uint8_t* block, const std::array<std::uint8_t, LockedText::kNonceSize>& nonce,
                std::uint64_t counter) {
    std::copy(nonce.begin(), nonce.end(), block);
    for (std::size_t i = 0; i < 8; ++i) {
        block[LockedText::kNonceSize + i] = static_cast<std::uint8_t>(counter >> (8 * i));
    }
}

// The key schedule lives in locked memory and is wiped when it goes.
struct KeyedSuite {
    LockedBox<CCipherSuite> suite;
    KeyedSuite(CipherMethod method, const KeyField& key) {
        suite->setMethod(method);
        const KeyBytes bytes = makeKeyBytes(key.data());
        suite->setKey(bytes.data());
    }
};

}  // namespace

LockedText::LockedText(std::u16string& text, const FileCipher& cipher)
    : method_(cipher.method), units_(text.size()) {
    std::random_device random;
    for (std::uint8_t& byte : nonce_) {
        byte = static_cast<std::uint8_t>(random());
    }
    const KeyedSuite keyed(method_, cipher.key);
    check_ = checkBlock(*keyed.suite);
    const std::size_t bytes = units_ * sizeof(char16_t);
    if (bytes > 0) {
        sealed_.resize(bytes);
        std::memcpy(sealed_.data(), text.data(), bytes);
        applyKeyStream(*keyed.suite, sealed_.data(), bytes);
        secureZero(text.data(), bytes);
    }
    text.clear();
    scrubStack();
}

LockedText::~LockedText() {
    secureZero(sealed_.data(), sealed_.size());
}

LockedText::Block LockedText::checkBlock(const CCipherSuite& suite) const {
    Block block{};
    putCounter(block.data(), nonce_, 0);
    suite.encryptBlock(block.data(), block.data());
    return block;
}

void LockedText::applyKeyStream(const CCipherSuite& suite, std::uint8_t* bytes,
                                std::size_t size) const {
    constexpr std::size_t kBlock = CCipherSuite::kBlockSize;
    LockedBox<std::array<std::uint8_t, kStreamBlocks * kBlock>> stream;
    std::uint64_t counter = kFirstTextCounter;
    for (std::size_t done = 0; done < size;) {
        const std::size_t blocks = std::min(kStreamBlocks, (size - done + kBlock - 1) / kBlock);
        for (std::size_t b = 0; b < blocks; ++b) {
            putCounter(stream->data() + b * kBlock, nonce_, counter++);
        }
        suite.encryptBlocks(stream->data(), stream->data(), blocks);
        const std::size_t length = std::min(blocks * kBlock, size - done);
        for (std::size_t i = 0; i < length; ++i) {
            bytes[done + i] ^= (*stream)[i];
        }
        done += length;
    }
}

bool LockedText::opensWith(const KeyField& key) const {
    const KeyedSuite keyed(method_, key);
    return checks(*keyed.suite);
}

bool LockedText::checks(const CCipherSuite& suite) const {
    Block probe = checkBlock(suite);
    // Every byte is compared, so that the time taken says nothing of where
    // a wrong key first differs.
    std::uint8_t difference = 0;
    for (std::size_t i = 0; i < probe.size(); ++i) {
        difference |= static_cast<std::uint8_t>(probe[i] ^ check_[i]);
    }
    secureZero(probe.data(), probe.size());
    scrubStack();
    return difference == 0;
}

bool LockedText::open(const KeyField& key, std::u16string& text) const {
    const KeyedSuite keyed(method_, key);
    if (!checks(*keyed.suite)) {
        return false;
    }
    secureZero(text.data(), text.size() * sizeof(char16_t));
    text.assign(units_, u'\0');
    if (units_ > 0) {
        const std::size_t bytes = units_ * sizeof(char16_t);
        std::memcpy(text.data(), sealed_.data(), bytes);
        applyKeyStream(*keyed.suite, reinterpret_cast<std::uint8_t*>(text.data()), bytes);
    }
    scrubStack();
    return true;
}

}  // namespace tzo
