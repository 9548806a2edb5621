/*
 * Packs and unpacks the fields of the two 16-byte blocks that start a .tzo file, and derives file
 * names in both directions. encryptedNameFor swaps the last three characters for "tzo" and keeps
 * three ANSI bytes for the info block; decryptedNameFor puts such bytes back. The first runs the
 * second on its own result, so a name is accepted only when the way back gives the identical path.
 */
#include "formats/tzo_format.h"

#include <cstring>

#include "platform/code_page.h"

namespace tzo {

namespace {

struct SplitPath {
    std::string folder;  // with its trailing '/', or empty
    std::string name;
};

// The slash stays with the folder, so folder + name gives the path back byte for byte, which the
// comparison in encryptedNameFor relies on.
SplitPath splitPath(const std::string& path) {
    std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return {"", path};
    }
    return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

// The name is joined to a folder: a '/' or ".." would lead out of it, and a NUL would end the path
// early in a system call.
bool isUsableName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

}  // namespace

TzoHeaderBlock TzoHeaderBlock::forMethod(CipherMethod method) {
    TzoHeaderBlock header;
    header.bytes[0] = static_cast<std::uint8_t>(static_cast<std::int32_t>(method) & 0xFF);
    return header;
}

CipherMethod TzoHeaderBlock::method() const {
    return static_cast<CipherMethod>(static_cast<std::int32_t>(static_cast<std::int8_t>(bytes[0])));
}

std::array<std::uint8_t, 3> TzoInfoBlock::sourceSuffix() const {
    return {bytes[0], bytes[1], bytes[2]};
}

void TzoInfoBlock::setSourceSuffix(const std::array<std::uint8_t, 3>& suffix) {
    std::memcpy(bytes.data(), suffix.data(), 3);
}

std::int64_t TzoInfoBlock::length() const {
    std::uint64_t v = 0;
    // Starts at the highest byte, so byte 3 ends up lowest: 2C 01 and six zeros give 0x012C, or
    // 300. A set top bit gives a negative length, which isPossibleLength rejects.
    for (int i = 7; i >= 0; --i) {
        v = (v << 8) | bytes[3 + static_cast<std::size_t>(i)];
    }
    return static_cast<std::int64_t>(v);
}

void TzoInfoBlock::setLength(std::int64_t length) {
    auto v = static_cast<std::uint64_t>(length);
    for (std::size_t i = 0; i < 8; ++i) {
        bytes[3 + i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
}

bool TzoInfoBlock::reservedBytesAreZero() const {
    return bytes[12] == 0 && bytes[13] == 0 && bytes[14] == 0 && bytes[15] == 0;
}

void TzoInfoBlock::clearReservedBytes() {
    std::memset(bytes.data() + 12, 0, 4);
}

bool isRestorableSuffix(const std::array<std::uint8_t, 3>& suffix) {
    for (std::uint8_t b : suffix) {
        if (b < 0x20 || b == 0x7F || b == '/') {
            return false;
        }
    }
    return true;
}

std::optional<EncryptedName> encryptedNameFor(const std::string& sourcePath) {
    SplitPath split = splitPath(sourcePath);
    std::vector<std::size_t> starts = utf8CharacterStarts(split.name);
    if (starts.size() < 3) {
        return std::nullopt;
    }
    std::string ansi = utf8ToAnsi(split.name);
    if (ansi.size() < 3) {
        return std::nullopt;
    }
    EncryptedName result;
    // "report.txt" records "txt" and becomes "report.tzo". If the name ends in a double-byte
    // character, the three bytes cover fewer than three characters, and the way back below does
    // not match.
    std::memcpy(result.suffix.data(), ansi.data() + ansi.size() - 3, 3);
    if (!isRestorableSuffix(result.suffix)) {
        return std::nullopt;
    }
    result.path = split.folder + split.name.substr(0, starts[starts.size() - 3]) + "tzo";
    // The recorded bytes are all that decryption has: the name must come
    // back from them exactly, or the file would reappear under another name.
    if (decryptedNameFor(result.path, result.suffix) != sourcePath) {
        return std::nullopt;
    }
    return result;
}

std::optional<std::string> decryptedNameFor(const std::string& tzoPath,
                                            const std::array<std::uint8_t, 3>& suffix) {
    if (!isRestorableSuffix(suffix)) {
        return std::nullopt;
    }
    SplitPath split = splitPath(tzoPath);
    std::vector<std::size_t> starts = utf8CharacterStarts(split.name);
    // Walk back over whole characters until their ANSI form holds the last
    // three bytes; the characters before them keep their bytes untouched.
    std::string tailAnsi;
    std::size_t tailStart = split.name.size();
    for (std::size_t i = starts.size(); i > 0 && tailAnsi.size() < 3; --i) {
        std::size_t begin = starts[i - 1];
        // Put in front, so the bytes stay in name order. A double-byte character before "zo" makes
        // the tail four bytes long; its lead byte then stays and is converted together with the
        // suffix.
        tailAnsi =
            utf8ToAnsi(std::string_view(split.name).substr(begin, tailStart - begin)) + tailAnsi;
        tailStart = begin;
    }
    if (tailAnsi.size() < 3) {
        return std::nullopt;
    }
    tailAnsi.replace(tailAnsi.size() - 3, 3, reinterpret_cast<const char*>(suffix.data()), 3);
    std::string name = split.name.substr(0, tailStart) + ansiToUtf8(tailAnsi);
    if (!isUsableName(name)) {
        return std::nullopt;
    }
    return split.folder + name;
}

// The size check keeps size() - 3 from wrapping round. A `kind` that is not three bytes long never
// matches.
bool endsWithKind(const std::string& path, const char* kind) {
    return path.size() >= 3 && path.compare(path.size() - 3, 3, kind) == 0;
}

}  // namespace tzo
