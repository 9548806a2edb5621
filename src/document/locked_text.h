#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "cipher/cipher_suite.h"
#include "document/file_cipher.h"
#include "formats/key_field.h"

namespace tzo {

// A text put away while its window is locked: encrypted in memory under the
// method and key the text is saved with, so that the key typed to unlock is
// the one the user already knows, and the characters are nowhere in the
// process in the clear meanwhile. The blocks run in counter mode over a
// random start, so that repeated passages of the text do not repeat in
// memory as they would block by block. The key itself is not kept: one
// encrypted check block tells the right key from a wrong one.
class LockedText final {
  public:
    static constexpr std::size_t kNonceSize = 8;

    // Encrypts `text` under `cipher`, then overwrites the characters of
    // `text` and empties it (its storage stays with the caller, wiped).
    LockedText(std::u16string& text, const FileCipher& cipher);
    ~LockedText();
    LockedText(const LockedText&) = delete;
    LockedText& operator=(const LockedText&) = delete;

    CipherMethod method() const { return method_; }
    // UTF-16 units of the text put away.
    std::size_t size() const { return units_; }

    // True when `key` (key-field form) is the key the text was locked under.
    bool opensWith(const KeyField& key) const;
    // With the right key: `text` becomes the text put away, and true. With a
    // wrong one `text` is left alone, and false.
    bool open(const KeyField& key, std::u16string& text) const;

    // The encrypted characters, for tests that look for the text in them.
    const std::vector<std::uint8_t>& sealedBytes() const { return sealed_; }

  private:
    using Block = std::array<std::uint8_t, CCipherSuite::kBlockSize>;

    // XORs `bytes` with the key stream of `suite` from the start.
    void applyKeyStream(const CCipherSuite& suite, std::uint8_t* bytes, std::size_t size) const;
    Block checkBlock(const CCipherSuite& suite) const;
    // True when `suite` was keyed with the key the text was locked under.
    bool checks(const CCipherSuite& suite) const;

    CipherMethod method_;
    std::array<std::uint8_t, kNonceSize> nonce_{};
    Block check_{};
    std::size_t units_ = 0;
    std::vector<std::uint8_t> sealed_;
};

}  // namespace tzo
