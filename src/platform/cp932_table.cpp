/*
 * Builds the CP932 tables once, by putting every single byte, every pair after a lead byte and
 * every non-surrogate UTF-16 unit through iconv. The order of the steps matters: duplicates can be
 * told apart only when both directions are filled, and the pair kinds are sorted last because they
 * read both pair tables and the ASCII flag. Later calls of cp932Table() return the same finished
 * table.
 */
#include "platform/cp932_table.h"

#include <algorithm>

#include <iconv.h>

#include <cerrno>
#include <stdexcept>
#include <string>

namespace tzo::detail {

namespace {

constexpr char kAnsiCharset[] = "CP932";

class Converter final {
  public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {
        // Throwing here means the destructor does not run, so iconv_close never gets the failed
        // handle.
        if (cd_ == reinterpret_cast<iconv_t>(-1)) {
            throw std::runtime_error(std::string("iconv cannot convert from ") + from + " to " +
                                     to);
        }
    }
    ~Converter() { iconv_close(cd_); }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // Converts one complete input. Returns 0, or the errno of iconv's refusal
    // (EILSEQ: not valid or no mapping; EINVAL: the input ends too early).
    int convert(const void* in, std::size_t inSize, void* out, std::size_t& outSize) {
        // Clears the conversion state, so that an input refused before, such as a lone lead byte,
        // cannot affect this one.
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char* src = const_cast<char*>(static_cast<const char*>(in));
        char* dst = static_cast<char*>(out);
        std::size_t outLeft = outSize;
        std::size_t rc = iconv(cd_, &src, &inSize, &dst, &outLeft);
        // outSize comes in as the room in bytes and goes out as the bytes written.
        outSize -= outLeft;
        return rc == static_cast<std::size_t>(-1) ? errno : 0;
    }

  private:
    iconv_t cd_;
};

bool isSurrogate(unsigned unit) {
    return unit >= 0xD800 && unit <= 0xDFFF;
}

void fillDecoding(Cp932Table& table) {
    // Naming the byte order keeps iconv from putting a byte order mark before the unit.
    Converter toWide("UTF-16LE", kAnsiCharset);
    table.pairs.assign(0x10000, 0);
    for (unsigned first = 0; first < 0x100; ++first) {
        const unsigned char byte = static_cast<unsigned char>(first);
        char16_t unit = 0;
        std::size_t outSize = sizeof unit;
        const int err = toWide.convert(&byte, 1, &unit, outSize);
        if (err == 0 && outSize == sizeof unit) {
            table.kind[first] = Cp932Table::ByteKind::single;
            // EINVAL for a single byte means that iconv waits for a second one, which is what
            // marks a lead byte.
            table.single[first] = unit;
        } else if (err == EINVAL) {
            table.kind[first] = Cp932Table::ByteKind::lead;
        }
    }
    for (unsigned lead = 0; lead < 0x100; ++lead) {
        if (table.kind[lead] != Cp932Table::ByteKind::lead) {
            continue;
        }
        for (unsigned trail = 0; trail < 0x100; ++trail) {
            const unsigned char pair[2] = {static_cast<unsigned char>(lead),
                                           static_cast<unsigned char>(trail)};
            char16_t unit = 0;
            std::size_t outSize = sizeof unit;
            // Only pairs that give exactly one unit are entered; the rest stay 0, which stands for
            // no code.
            if (toWide.convert(pair, 2, &unit, outSize) == 0 && outSize == sizeof unit) {
                table.pairs[lead << 8 | trail] = unit;
            }
        }
    }
}

void fillEncoding(Cp932Table& table) {
    Converter toAnsi(kAnsiCharset, "UTF-16LE");
    // The entry after the last unit, 0x10000, is never filled and stays kUnmapped.
    table.codes.assign(0x10001, Cp932Table::kUnmapped);
    for (unsigned u = 0; u < 0x10000; ++u) {
        if (isSurrogate(u)) {
            continue;
        }
        const char16_t unit = static_cast<char16_t>(u);
        unsigned char code[4] = {};
        std::size_t outSize = sizeof code;
        if (toAnsi.convert(&unit, sizeof unit, code, outSize) != 0) {
            continue;
        }
        if (outSize == 1) {
            table.codes[u] = code[0];
        } else if (outSize == 2) {
            // First byte high, as in the index of pairs, so the two can be compared: 82 A0 becomes
            // 0x82A0.
            table.codes[u] = static_cast<std::uint16_t>(code[0] << 8 | code[1]);
        }
    }
}

// Moves the codes that do not come back from their own character out of the
// main table.
void separateDuplicates(Cp932Table& table) {
    table.duplicatePairs.assign(0x10000, 0);
    for (unsigned code = 0; code < 0x10000; ++code) {
        const char16_t unit = table.pairs[code];
        // If 0x81E0 and 0x8790 both decode to U+2252 and that encodes to 0x81E0, then 0x8790 moves
        // to duplicatePairs and 0x81E0 stays.
        if (unit != 0 && table.codes[unit] != code) {
            table.duplicatePairs[code] = unit;
            table.pairs[code] = 0;
        }
    }
}

// Sorts the lead bytes by the trail bytes they take, as decoding reads them:
// a byte below 0x80 stands alone where those map unchanged.
std::optional<BytePairKinds> sortPairKinds(const Cp932Table& table) {
    using Trails = std::array<bool, 256>;
    // The distinct sets of trail bytes found so far; the index of a set is the number of its bit.
    std::vector<Trails> kinds;
    BytePairKinds sorted;
    for (unsigned lead = 0; lead < 0x100; ++lead) {
        if (table.kind[lead] != Cp932Table::ByteKind::lead ||
            (lead < 0x80 && table.asciiIsIdentity)) {
            continue;
        }
        Trails trails{};
        bool any = false;
        for (unsigned trail = 0; trail < 0x100; ++trail) {
            const unsigned code = lead << 8 | trail;
            trails[trail] = table.pairs[code] != 0 || table.duplicatePairs[code] != 0;
            any = any || trails[trail];
        }
        // A lead byte that forms no code would use up one of the sixteen bits for nothing.
        if (!any) {
            continue;
        }
        auto found = std::find(kinds.begin(), kinds.end(), trails);
        if (found == kinds.end()) {
            if (kinds.size() == 16) {
                // A seventeenth set has no bit left in 16; without a result, cp932TextUnits counts
                // step by step.
                return std::nullopt;
            }
            found = kinds.insert(kinds.end(), trails);
        }
        const auto bit = static_cast<std::uint16_t>(1u << (found - kinds.begin()));
        // A pair is a code when the masks of its two bytes share a bit. A lead of set 2 has mask
        // 4; a trail in sets 0 and 2 has mask 5, and 4 & 5 is not zero.
        sorted.first[lead] = bit;
        for (unsigned trail = 0; trail < 0x100; ++trail) {
            if (trails[trail]) {
                sorted.second[trail] |= bit;
            }
        }
    }
    return sorted;
}

}  // namespace

const Cp932Table& cp932Table() {
    static const Cp932Table table = [] {
        Cp932Table built;
        fillDecoding(built);
        fillEncoding(built);
        separateDuplicates(built);
        // Holds only if each byte below 0x80 stands alone and maps to itself both ways; a single
        // exception, such as 0x5C decoding to U+00A5, clears it and with it the eight-byte steps
        // of cp932TextUnits.
        built.asciiIsIdentity = true;
        for (unsigned b = 0; b < 0x80; ++b) {
            built.asciiIsIdentity = built.asciiIsIdentity &&
                                    built.kind[b] == Cp932Table::ByteKind::single &&
                                    built.single[b] == b && built.codes[b] == b;
        }
        built.pairKinds = sortPairKinds(built);
        return built;
    }();
    return table;
}

}  // namespace tzo::detail
