#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/text_kernels.h"

namespace tzo::detail {

// Lookup tables of the ANSI code page (CP932), filled once from iconv so that
// converting a large text costs a table lookup per character instead of
// iconv's per-character work, while every mapping stays exactly the
// system converter's. Internal to the platform layer.
struct Cp932Table {
    enum class ByteKind : std::uint8_t { invalid, single, lead };

    // Per first byte: what it starts, and the character of a single-byte code.
    std::array<ByteKind, 256> kind{};
    std::array<char16_t, 256> single{};
    // Per (lead << 8 | trail): the character of a double-byte code, or 0 when
    // the pair is not a valid code or is one of `duplicatePairs`.
    std::vector<char16_t> pairs;
    // Per (lead << 8 | trail): the character of a valid code whose character
    // is written back as another code (CP932 has several codes for some
    // characters), or 0. Kept apart so that the common path never meets them.
    std::vector<char16_t> duplicatePairs;

    static constexpr std::uint16_t kUnmapped = 0xFFFF;
    // Per UTF-16 unit: the code (below 0x100: one byte; otherwise
    // lead << 8 | trail), or kUnmapped, as for every surrogate. One entry
    // more, kUnmapped, lets a kernel read two entries at a time.
    std::vector<std::uint16_t> codes;
    // Bytes and units below 0x80 map to each other unchanged, so runs of them
    // can be copied by the text kernels without looking anything up.
    bool asciiIsIdentity = false;
    // Which two bytes decoding takes together as one code, for the kernels
    // that count codes; empty when the lead bytes take more than sixteen
    // different sets of trail bytes.
    std::optional<BytePairKinds> pairKinds;
};

// Built on first use; throws std::runtime_error when iconv lacks CP932.
const Cp932Table& cp932Table();

}  // namespace tzo::detail
