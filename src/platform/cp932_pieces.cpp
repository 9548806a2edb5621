/*
 * Counts the UTF-16 units a CP932 text decodes to and finds places to cut the text into pieces.
 * Counting and cutsAtLowBytes read the shared table, where a nonzero entry in either pair table
 * marks a two-byte code. The cuts of cp932Pieces hold only for a table cutsAtLowBytes accepts,
 * which it leaves to its caller to check.
 */
#include "platform/cp932_pieces.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/text_kernels.h"

namespace tzo::detail {

namespace {

constexpr std::uint64_t kHighBits = 0x8080808080808080u;

}  // namespace

std::size_t cp932TextUnits(std::string_view bytes) {
    const Cp932Table& table = cp932Table();
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    if (const auto countPairs = textKernels().countBytePairs;
        countPairs != nullptr && table.pairKinds) {
        // Each byte gives one unit except the second of a pair: 82 A0 41 holds one pair, so 3 - 1
        // = 2 units.
        return n - countPairs(p, n, *table.pairKinds);
    }
    std::size_t units = 0;
    std::size_t i = 0;
    while (i < n) {
        const unsigned char b = p[i];
        if (b < 0x80 && table.asciiIsIdentity) {
            // A step each: the rest of the run eight at a time.
            ++i;
            std::uint64_t word = 0;
            while (i + 8 <= n && (std::memcpy(&word, p + i, 8), (word & kHighBits) == 0)) {
                i += 8;
                units += 8;
            }
            ++units;
            continue;
        }
        if (table.kind[b] == Cp932Table::ByteKind::lead && i + 1 < n) {
            const unsigned code = static_cast<unsigned>(b) << 8 | p[i + 1];
            // A duplicate code is found only in its own table but takes two bytes all the same.
            // When neither table has the pair, only the first byte is consumed.
            if (table.pairs[code] != 0 || table.duplicatePairs[code] != 0) {
                ++i;
            }
        }
        ++i;
        ++units;
    }
    return units;
}

bool cutsAtLowBytes(const Cp932Table& table) {
    for (unsigned lead = 0; lead < 0x100; ++lead) {
        for (unsigned trail = 0; trail < 0x40; ++trail) {
            const unsigned code = lead << 8 | trail;
            if (table.pairs[code] != 0 || table.duplicatePairs[code] != 0) {
                return false;
            }
        }
    }
    return true;
}

std::vector<std::string_view> cp932Pieces(std::string_view bytes, std::size_t count) {
    std::vector<std::string_view> pieces;
    std::size_t begin = 0;
    for (std::size_t k = 1; k < count; ++k) {
        // An earlier cut may have run past this target; starting at begin keeps pieces from
        // overlapping, and a cut equal to begin adds none.
        std::size_t cut = std::max(begin, bytes.size() / count * k);
        while (cut < bytes.size() && static_cast<unsigned char>(bytes[cut]) >= 0x40) {
            ++cut;
        }
        if (cut > begin && cut < bytes.size()) {
            pieces.push_back(bytes.substr(begin, cut - begin));
            begin = cut;
        }
    }
    pieces.push_back(bytes.substr(begin));
    return pieces;
}

}  // namespace tzo::detail
