#include "formats/text_encoding.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <exception>
#include <utility>

#include "platform/code_page.h"

namespace tzo {

namespace {

constexpr std::array<std::uint8_t, 2> kUtf16LeMark = {0xFF, 0xFE};
constexpr std::array<std::uint8_t, 2> kUtf16BeMark = {0xFE, 0xFF};
constexpr std::array<std::uint8_t, 3> kUtf8Mark = {0xEF, 0xBB, 0xBF};

// Units are handled in blocks of this many: loops with a fixed trip count are
// vectorised by the compiler even at -O2, which keeps large texts fast.
constexpr std::size_t kUnitBlock = 64;

bool anyZeroUnit(const std::uint8_t* p, std::size_t units) {
    unsigned zero = 0;
    for (std::size_t k = 0; k < units; ++k) {
        zero |= static_cast<unsigned>((p[2 * k] | p[2 * k + 1]) == 0);
    }
    return zero != 0;
}

// Index of the first 16-bit unit that is zero, or `units` when there is none.
std::size_t firstZeroUnit(const std::uint8_t* p, std::size_t units) {
    std::size_t i = 0;
    while (i + kUnitBlock <= units && !anyZeroUnit(p + 2 * i, kUnitBlock)) {
        i += kUnitBlock;
    }
    while (i < units && (p[2 * i] | p[2 * i + 1]) != 0) {
        ++i;
    }
    return i;
}

bool anyNonZero(const std::uint8_t* first, const std::uint8_t* last) {
    return std::any_of(first, last, [](std::uint8_t b) { return b != 0; });
}

void swapBytes(char16_t* units, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        units[i] = static_cast<char16_t>((units[i] << 8) | (units[i] >> 8));
    }
}

// Copies `units` 16-bit units, reversing the bytes of each when `swap` is set.
void copyUnits(const std::uint8_t* from, std::size_t units, void* to, bool swap) {
    if (units == 0) {
        return;  // `from` may be null
    }
    std::memcpy(to, from, units * 2);
    if (swap) {
        auto* u = static_cast<char16_t*>(to);
        std::size_t i = 0;
        for (; i + kUnitBlock <= units; i += kUnitBlock) {
            swapBytes(u + i, kUnitBlock);
        }
        swapBytes(u + i, units - i);
    }
}

// The byte order of the data differs from the host's, so every unit is swapped.
bool needsSwap(TextEncoding utf16) {
    const bool dataIsLittle = utf16 == TextEncoding::UTF16LE;
    return dataIsLittle != (std::endian::native == std::endian::little);
}

DecodedText decodeUtf16(TextEncoding encoding, std::span<const std::uint8_t> bytes) {
    const std::size_t units = bytes.size() / 2;  // an odd last byte is dropped
    const std::size_t length = firstZeroUnit(bytes.data(), units);
    DecodedText decoded;
    decoded.text.resize(length);
    copyUnits(bytes.data(), length, decoded.text.data(), needsSwap(encoding));
    decoded.cutAtZero =
        length < units && anyNonZero(bytes.data() + 2 * (length + 1), bytes.data() + 2 * units);
    return decoded;
}

// In UTF-8 and in CP932 a zero byte is never part of a longer sequence, so
// the text's first zero character comes from its first zero byte and the
// converters need not see anything after it.
DecodedText decodeBytes(TextEncoding encoding, std::span<const std::uint8_t> bytes) {
    const auto* zero =
        bytes.empty()
            ? nullptr
            : static_cast<const std::uint8_t*>(std::memchr(bytes.data(), 0, bytes.size()));
    const std::size_t length =
        zero != nullptr ? static_cast<std::size_t>(zero - bytes.data()) : bytes.size();
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), length);
    DecodedText decoded;
    decoded.text = encoding == TextEncoding::UTF8 ? utf8ToWide(text) : ansiToWide(text);
    decoded.cutAtZero = zero != nullptr && anyNonZero(zero + 1, bytes.data() + bytes.size());
    return decoded;
}

std::vector<std::uint8_t> encodeUtf16(TextEncoding encoding, std::u16string_view text) {
    std::vector<std::uint8_t> out((text.size() + 1) * 2);
    copyUnits(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), out.data(),
              needsSwap(encoding));
    return out;  // the last unit stays zero: the terminator
}

// Length of the mark that begins the data. The marks are tried in a fixed
// order, UTF-16LE, UTF-16BE, UTF-8, and the first that matches counts.
std::size_t leadingMarkLength(std::span<const std::uint8_t> data) {
    for (std::span<const std::uint8_t> mark :
         {std::span<const std::uint8_t>(kUtf16LeMark), std::span<const std::uint8_t>(kUtf16BeMark),
          std::span<const std::uint8_t>(kUtf8Mark)}) {
        if (data.size() >= mark.size() && std::equal(mark.begin(), mark.end(), data.begin())) {
            return mark.size();
        }
    }
    return 0;
}

// Replaces the first `oldLength` bytes with `prefix`, moving the rest at most once.
void replacePrefix(std::vector<std::uint8_t>& data, std::size_t oldLength,
                   std::span<const std::uint8_t> prefix) {
    const auto begin = data.begin();
    if (prefix.size() < oldLength) {
        data.erase(begin, begin + static_cast<std::ptrdiff_t>(oldLength - prefix.size()));
    } else if (prefix.size() > oldLength) {
        data.insert(begin, prefix.size() - oldLength, 0);
    }
    std::copy(prefix.begin(), prefix.end(), data.begin());
}

}  // namespace

TextEncoding effectiveEncoding(TextEncoding stored) {
    switch (stored) {
        case TextEncoding::UTF16LE:
        case TextEncoding::UTF16BE:
        case TextEncoding::UTF8:
            return stored;
        default:
            return TextEncoding::ANSI;
    }
}

std::span<const std::uint8_t> markBytes(TextEncoding encoding) {
    switch (effectiveEncoding(encoding)) {
        case TextEncoding::UTF16LE:
            return kUtf16LeMark;
        case TextEncoding::UTF16BE:
            return kUtf16BeMark;
        case TextEncoding::UTF8:
            return kUtf8Mark;
        default:
            return {};
    }
}

DecodedText decodeText(TextEncoding encoding, std::span<const std::uint8_t> bytes) {
    const TextEncoding effective = effectiveEncoding(encoding);
    if (effective == TextEncoding::UTF16LE || effective == TextEncoding::UTF16BE) {
        return decodeUtf16(effective, bytes);
    }
    return decodeBytes(effective, bytes);
}

std::vector<std::uint8_t> encodeText(TextEncoding encoding, std::u16string_view text) {
    const TextEncoding effective = effectiveEncoding(encoding);
    switch (effective) {
        case TextEncoding::UTF16LE:
        case TextEncoding::UTF16BE:
            return encodeUtf16(effective, text);
        case TextEncoding::UTF8:
            return wideToUtf8Terminated(text);
        default:
            // Characters without a mapping become "?" silently: the text is
            // saved as well as the code page allows, without a warning.
            return wideToAnsiTerminated(text);
    }
}

bool applyLeadingMarkRule(std::vector<std::uint8_t>& encoded, TextEncoding encoding,
                          TextFileKind kind) {
    const std::size_t removed = leadingMarkLength(encoded);
    if (kind == TextFileKind::encrypted || removed > 0) {
        replacePrefix(encoded, removed, markBytes(encoding));
    }
    return removed > 0;
}

std::vector<std::uint8_t> encodeForFile(TextEncoding encoding, std::u16string_view text,
                                        TextFileKind kind) {
    TextEncoder encoder(encoding, kind, text.size());
    encoder.append(text);
    return std::move(encoder).finish();
}

TextEncoder::TextEncoder(TextEncoding encoding, TextFileKind kind, std::size_t expectedUnits)
    : encoding_(effectiveEncoding(encoding)),
      kind_(kind),
      markRoom_(kind == TextFileKind::encrypted ? markBytes(encoding_).size() : 0),
      out_(markRoom_, 0) {
    gathered_.reserve(kGatheredUnits);
    // UTF-8 takes at most three bytes per unit, UTF-16 and CP932 two.
    const std::size_t perUnit = encoding_ == TextEncoding::UTF8 ? 3 : 2;
    if (expectedUnits <= (SIZE_MAX - 8) / perUnit) {
        try {
            out_.reserve(markRoom_ + expectedUnits * perUnit + 2);
        } catch (const std::exception&) {
            // The room is only a head start: the buffer grows as it fills.
        }
    }
}

void TextEncoder::append(std::u16string_view piece) {
    if (gathered_.empty() && piece.size() >= kGatheredUnits) {
        // A long piece is converted where it is.
        const std::size_t whole = piece.size() - (isHighSurrogate(piece.back()) ? 1 : 0);
        encode(piece.substr(0, whole));
        gathered_.assign(piece.substr(whole));
        return;
    }
    while (!piece.empty()) {
        const std::size_t taken = std::min(piece.size(), kGatheredUnits - gathered_.size());
        gathered_.append(piece.substr(0, taken));
        piece.remove_prefix(taken);
        if (gathered_.size() == kGatheredUnits) {
            convertGathered(false);
        }
    }
}

void TextEncoder::convertGathered(bool atEnd) {
    std::size_t units = gathered_.size();
    if (!atEnd && units > 0 && isHighSurrogate(gathered_[units - 1])) {
        --units;
    }
    encode(std::u16string_view(gathered_).substr(0, units));
    gathered_.erase(0, units);
}

void TextEncoder::encode(std::u16string_view units) {
    switch (encoding_) {
        case TextEncoding::UTF16LE:
        case TextEncoding::UTF16BE: {
            const std::size_t used = out_.size();
            out_.resize(used + units.size() * 2);
            copyUnits(reinterpret_cast<const std::uint8_t*>(units.data()), units.size(),
                      out_.data() + used, needsSwap(encoding_));
            break;
        }
        case TextEncoding::UTF8:
            appendUtf8(units, out_);
            break;
        default:
            appendAnsi(units, out_);
            break;
    }
}

std::vector<std::uint8_t> TextEncoder::finish() && {
    convertGathered(true);
    const bool wide = encoding_ == TextEncoding::UTF16LE || encoding_ == TextEncoding::UTF16BE;
    out_.resize(out_.size() + (wide ? 2 : 1), 0);  // the terminator
    // The mark rule as applyLeadingMarkRule applies it to encodeText's output,
    // which is what follows the room kept for the mark.
    const std::size_t removed = leadingMarkLength(std::span(out_).subspan(markRoom_));
    if (kind_ == TextFileKind::encrypted || removed > 0) {
        replacePrefix(out_, markRoom_ + removed, markBytes(encoding_));
    }
    return std::move(out_);
}

}  // namespace tzo
