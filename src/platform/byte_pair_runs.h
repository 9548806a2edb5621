#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

// Two-byte codes of legacy encodings, found 64 bytes at a time in masks that
// hold a bit for each byte (bit k for byte k of the block). Shared by the
// vector kernels; plain integer code.
namespace tzo::detail {

// Where codes start, given where they could: a scan from the first byte
// reaches the first byte of a run of bytes that could start codes as a byte
// of its own, takes it together with the next, then the third with the
// fourth, and so on; so the bytes at an even distance from the start of
// their run start codes. Runs that start at an even bit vanish when their
// first bit is added to them; the others start at an odd one.
inline std::uint64_t codeStarts(std::uint64_t possible) {
    constexpr std::uint64_t kEven = 0x5555555555555555u;
    const std::uint64_t runStarts = possible & ~(possible << 1);
    const std::uint64_t evenRuns = possible & ~(possible + (runStarts & kEven));
    return (evenRuns & kEven) | (possible & ~evenRuns & ~kEven);
}

// Bytes from `low` to `high`.
struct ByteRange {
    int low;
    int high;
};

// The bytes the text detector's Shift_JIS scan tells apart.
inline constexpr ByteRange kShiftJisLeads[] = {{0x81, 0x9F}, {0xE0, 0xFC}};
inline constexpr ByteRange kShiftJisKana[] = {{0xA1, 0xDF}};  // half-width katakana
inline constexpr ByteRange kShiftJisBroken[] = {
    {0x00, 0x00}, {0x80, 0x80}, {0xA0, 0xA0}, {0xFD, 0xFF}};
inline constexpr ByteRange kShiftJisSeconds[] = {{0x40, 0x7E}, {0x80, 0xFC}};

// What the scan looks at in a block of 64 bytes: a bit for each byte within
// the ranges above.
struct ShiftJisMasks {
    std::uint64_t lead;
    std::uint64_t kana;
    std::uint64_t broken;
    std::uint64_t second;
};

inline bool isShiftJisSecond(std::uint8_t b) {
    for (const ByteRange& range : kShiftJisSeconds) {
        if (b >= range.low && b <= range.high) {
            return true;
        }
    }
    return false;
}

// One block of the scan. `carried` is 1 when the block's first byte ends a
// code begun in the block before, and becomes so for the next block. False
// when a character starts with a broken byte or a lead byte lacks a valid
// second byte.
inline bool scanShiftJisBlock(const ShiftJisMasks& m, std::uint64_t& carried,
                              std::size_t& halfWidth) {
    const std::uint64_t starts = codeStarts(m.lead & ~carried);
    const std::uint64_t seconds = (starts << 1) | carried;
    if (((~seconds & m.broken) | (seconds & ~m.second)) != 0) {
        return false;
    }
    halfWidth += static_cast<std::size_t>(std::popcount(~seconds & m.kana));
    carried = starts >> 63;
    return true;
}

// Ends a scan of whole blocks that stopped before byte `i`: a code begun in
// the last block takes byte i as its second byte, which must be valid. Sets
// `at` to the start of the next character.
inline bool endShiftJisBlocks(const std::uint8_t* bytes, std::size_t i, std::uint64_t carried,
                              std::size_t& at) {
    if (carried != 0) {
        if (!isShiftJisSecond(bytes[i])) {
            return false;
        }
        ++i;
    }
    at = i;
    return true;
}

}  // namespace tzo::detail
