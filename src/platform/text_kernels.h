#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace tzo {

// The inner loops of the text converters, where a large text spends its
// time. Every path gives exactly the results of the portable one; which is
// used is chosen once, at first use, from what the processor offers, unless
// the environment variable TZO_TEXT_PATH=portable asks for the portable code.
enum class TextPath {
    portable,  // one byte or unit at a time
    avx2,      // 32 bytes (16 units) at a time, SSSE3 shuffles for Japanese runs
    avx512,    // as avx2, but encodes 16 units of any width (and line breaks) at once
};

// Which two bytes form a code of a double-byte encoding, in a form that
// vector registers look up a byte at a time: the first bytes are sorted into
// up to sixteen kinds by the second bytes they take. Bytes a and b form a
// code when first[a] & second[b] is not zero.
struct BytePairKinds {
    std::uint16_t first[256] = {};   // the bit of a's kind, or 0 when a starts no code
    std::uint16_t second[256] = {};  // the bits of the kinds that b completes

    bool together(std::uint8_t a, std::uint8_t b) const { return (first[a] & second[b]) != 0; }
};

struct TextKernels {
    static constexpr std::size_t kMaxLineBreakBytes = 3;
    // A surrogate as separator: the line kernels stop at surrogates before
    // any could be taken for a line's end, so they then encode or count
    // plain text.
    static constexpr char16_t kNoSeparator = u'\xD800';

    // True when bytes[0 .. count - 1] are well-formed UTF-8 (Unicode Table
    // 3-7; zero bytes count as characters); `units` then receives the number
    // of UTF-16 units they decode to, and `anyZero` whether a byte is zero
    // (both untouched when false).
    bool (*measureUtf8)(const std::uint8_t* bytes, std::size_t count, std::size_t& units,
                        bool& anyZero) = nullptr;
    // Decodes well-formed UTF-8 (as measureUtf8 accepts) into exactly the
    // units measureUtf8 counted; returns the end of the output.
    char16_t* (*decodeValidUtf8)(const std::uint8_t* bytes, std::size_t count,
                                 char16_t* out) = nullptr;
    // Encodes units up to the first surrogate or the end, whichever comes
    // first, as UTF-8 into `out` (room for three bytes a unit). Returns the
    // number of units consumed; `out` is advanced past the bytes written.
    std::size_t (*encodeUtf8UpToSurrogate)(const char16_t* units, std::size_t count,
                                           std::uint8_t*& out) = nullptr;
    // As encodeUtf8UpToSurrogate, except that every `separator` (no
    // surrogate) becomes the bytes of `lineBreak`, at most kMaxLineBreakBytes
    // of them. Writes no byte past those it returns. Null on paths that
    // encode line by line instead.
    std::size_t (*encodeUtf8LinesUpToSurrogate)(const char16_t* units, std::size_t count,
                                                char16_t separator, std::string_view lineBreak,
                                                std::uint8_t*& out) = nullptr;
    // The sum of the units' UTF-8 widths (1, 2 or 3 bytes each) and the
    // number of `separator` among them; false, with both untouched, when a
    // surrogate is among them. Null where encodeUtf8LinesUpToSurrogate is.
    bool (*weighUtf8Units)(const char16_t* units, std::size_t count, char16_t separator,
                           std::size_t& widths, std::size_t& separators) = nullptr;
    // The number of two-byte codes among `count` bytes read from the first
    // on: a byte that does not end a code starts one with the next byte
    // where `kinds` says that the two go together. Null on paths that read
    // such texts byte by byte.
    std::size_t (*countBytePairs)(const std::uint8_t* bytes, std::size_t count,
                                  const BytePairKinds& kinds) = nullptr;
    // Reads Shift_JIS as the text detector does, in whole blocks of 64 bytes
    // from the first byte on while another byte follows them: adds the
    // half-width katakana among the characters to `halfWidth` and sets `at`
    // to the start of the character where a scan a byte at a time goes on.
    // False when a character starts with 0x00, 0x80, 0xA0 or 0xFD to 0xFF, or
    // a lead byte lacks its second byte. Null on the portable path.
    bool (*scanShiftJis)(const std::uint8_t* bytes, std::size_t count, std::size_t& at,
                         std::size_t& halfWidth) = nullptr;
    // Encodes units in a double-byte encoding from the first on, up to the
    // first whose entry in `codes` is 0xFFFF (unmapped) or the end: a code
    // below 0x100 as its byte, any other as its high and then its low byte.
    // `codes` holds an entry for every unit and one more past them. Returns
    // the number of units consumed; `out` is advanced past the bytes
    // written, and no byte beyond them is touched. Null on paths that
    // encode a unit at a time.
    std::size_t (*encodeUnitCodes)(const char16_t* units, std::size_t count,
                                   const std::uint16_t* codes, std::uint8_t*& out) = nullptr;
    // The length of the run of bytes below 0x80 at the start, each copied to
    // `out` as a unit.
    std::size_t (*widenAscii)(const std::uint8_t* bytes, std::size_t count,
                              char16_t* out) = nullptr;
    // The length of the run of units below 0x80 at the start, each copied to
    // `out` as a byte.
    std::size_t (*narrowAscii)(const char16_t* units, std::size_t count,
                               std::uint8_t* out) = nullptr;
};

// The kernels of the live path.
const TextKernels& textKernels();

TextPath activeTextPath();
const char* pathName(TextPath path);
// The paths this build and processor can run, portable first.
std::vector<TextPath> availableTextPaths();
// Test switch: run a given path (false when it is not available here), or
// return to the automatic choice with nullopt. Not for use while another
// thread converts.
bool selectTextPath(std::optional<TextPath> path);

// Kernel tables of the individual paths; null where the build or the
// processor lacks them. Defined next to the kernels.
const TextKernels& portableTextKernels();
const TextKernels* avx2TextKernels();
const TextKernels* avx512TextKernels();

}  // namespace tzo
