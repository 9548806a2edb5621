#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "cipher/cipher_suite.h"

namespace tzo {

// Layout of the .tzo container: a plain 16-byte header block (method byte,
// 15 zero bytes), an info block encrypted like the data, then the content in
// independently encrypted 16-byte blocks, zero-padded, with the true length
// kept in the info block.
namespace tzo_format {
constexpr std::size_t kBlockSize = 16;
constexpr std::int64_t kHeaderBytes = 32;  // header block + info block
constexpr std::size_t kChunkSize = 1024 * 1024;
}  // namespace tzo_format

using Block16 = std::array<std::uint8_t, 16>;

// The plain header block.
struct TzoHeaderBlock {
    Block16 bytes{};

    static TzoHeaderBlock forMethod(CipherMethod method);
    // Byte 0 read as a signed byte and widened, as every reader does.
    CipherMethod method() const;
};

// The info block in plaintext form.
struct TzoInfoBlock {
    Block16 bytes{};

    std::array<std::uint8_t, 3> sourceSuffix() const;
    void setSourceSuffix(const std::array<std::uint8_t, 3>& suffix);
    std::int64_t length() const;  // signed 64-bit little-endian at offset 3
    void setLength(std::int64_t length);
    std::uint8_t encodingCode() const { return bytes[11]; }
    void setEncodingCode(std::uint8_t code) { bytes[11] = code; }
    // Bytes 12 … 15 are zero in every file this system writes; after
    // decryption under a wrong key they are zero only by a 2^-32 chance.
    bool reservedBytesAreZero() const;
    void clearReservedBytes();
};

// The largest content a .tzo file can describe: its file size (header plus
// the content rounded up to whole blocks) must still be a signed 64-bit
// number.
inline constexpr std::int64_t kMaxContentLength = (INT64_MAX - tzo_format::kHeaderBytes) / 16 * 16;

// True for a recorded length that some file could hold; a negative one or
// one beyond kMaxContentLength can only come from a damaged file.
constexpr bool isPossibleLength(std::int64_t length) {
    return length >= 0 && length <= kMaxContentLength;
}

// Rounds a byte count up to whole cipher blocks. The count is first held to
// 0 … kMaxContentLength, so no input can overflow.
constexpr std::int64_t roundUpToBlock(std::int64_t n) {
    n = n < 0 ? 0 : n > kMaxContentLength ? kMaxContentLength : n;
    return (n + 15) / 16 * 16;
}

// Size of the .tzo file that holds `length` bytes of content (0 … kMaxContentLength).
constexpr std::int64_t tzoFileSize(std::int64_t length) {
    return tzo_format::kHeaderBytes + roundUpToBlock(length > 0 ? length : 0);
}

// A suffix can be restored into a file name only when none of its bytes is
// a path separator, NUL or another control character.
bool isRestorableSuffix(const std::array<std::uint8_t, 3>& suffix);

// Naming rules. Paths are UTF-8. Only the file name takes part: the folder
// of a path is never changed, and a "character" is one Unicode character.
//
// Encryption: the last three characters of the name become "tzo"; the
// suffix recorded in the info block is the last three bytes of the name in
// the ANSI code page (CP932). Empty when the name has fewer than three
// characters, or when decrypting would not give back exactly this name (a
// character outside CP932, a double-byte character cut by the three bytes,
// a byte that is not UTF-8, a control character or separator).
struct EncryptedName {
    std::string path;
    std::array<std::uint8_t, 3> suffix{};
};
std::optional<EncryptedName> encryptedNameFor(const std::string& sourcePath);

// Decryption: the name in the ANSI code page with its last three bytes
// replaced by the recorded suffix, converted back. Empty when the suffix is
// not restorable or the name has fewer than three characters.
std::optional<std::string> decryptedNameFor(const std::string& tzoPath,
                                            const std::array<std::uint8_t, 3>& suffix);

// True when the path's last three bytes are exactly `kind` ("tzo", "txt"):
// case-sensitive, no dot looked for. This is how the batch tells what to
// decrypt and the editor what it can open.
bool endsWithKind(const std::string& path, const char* kind);

}  // namespace tzo
