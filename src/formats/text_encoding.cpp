#include "formats/text_encoding.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <exception>
#include <utility>

#include "platform/code_page.h"
#include "platform/secure_zero.h"
#include "platform/utf8_survey.h"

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

// Byte-wise, since kept bytes can leave a UTF-16 output at an odd address.
void swapBytes(std::uint8_t* units, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t first = units[2 * i];
        units[2 * i] = units[2 * i + 1];
        units[2 * i + 1] = first;
    }
}

// Copies `units` 16-bit units, reversing the bytes of each when `swap` is set.
void copyUnits(const std::uint8_t* from, std::size_t units, void* to, bool swap) {
    if (units == 0) {
        return;  // `from` may be null
    }
    std::memcpy(to, from, units * 2);
    if (swap) {
        auto* u = static_cast<std::uint8_t*>(to);
        std::size_t i = 0;
        for (; i + kUnitBlock <= units; i += kUnitBlock) {
            swapBytes(u + 2 * i, kUnitBlock);
        }
        swapBytes(u + 2 * i, units - i);
    }
}

// The byte order of the data differs from the host's, so every unit is swapped.
bool needsSwap(TextEncoding utf16) {
    const bool dataIsLittle = utf16 == TextEncoding::UTF16LE;
    return dataIsLittle != (std::endian::native == std::endian::little);
}

bool isUtf16(TextEncoding encoding) {
    return encoding == TextEncoding::UTF16LE || encoding == TextEncoding::UTF16BE;
}

bool anySurrogate(const char16_t* units, std::size_t count) {
    std::size_t i = 0;
    for (; i + kUnitBlock <= count; i += kUnitBlock) {
        unsigned found = 0;
        for (std::size_t k = 0; k < kUnitBlock; ++k) {
            found |= static_cast<unsigned>((units[i + k] & 0xF800) == 0xD800);
        }
        if (found != 0) {
            return true;
        }
    }
    for (; i < count; ++i) {
        if (isSurrogate(units[i])) {
            return true;
        }
    }
    return false;
}

// The data's lone surrogates become their two bytes kept, in the data's
// order, so that a lone surrogate in the text always stands for a byte.
// Pairs stay. Rare, so the text is built again only when there is one.
std::u16string keepLoneSurrogates(std::u16string_view units, bool littleEndian) {
    std::u16string out;
    out.reserve(units.size() + 16);
    for (std::size_t i = 0; i < units.size(); ++i) {
        const char16_t u = units[i];
        if (!isSurrogate(u)) {
            out.push_back(u);
        } else if (isHighSurrogate(u) && i + 1 < units.size() && isLowSurrogate(units[i + 1])) {
            out.push_back(u);
            out.push_back(units[++i]);
        } else {
            const auto low = static_cast<std::uint8_t>(u & 0xFF);
            const auto high = static_cast<std::uint8_t>(u >> 8);
            out.push_back(keptByte(littleEndian ? low : high));
            out.push_back(keptByte(littleEndian ? high : low));
        }
    }
    return out;
}

// What follows the text's first zero character, from `rest` to `end`, with
// `width` bytes per character: whole zero characters only, which are the
// terminators, or more, which is cut off.
void takeTail(DecodedText& decoded, const std::uint8_t* rest, const std::uint8_t* end,
              std::size_t width) {
    const auto left = static_cast<std::size_t>(end - rest);
    if (left % width == 0 && !anyNonZero(rest, end)) {
        decoded.terminators = 1 + left / width;
    } else {
        decoded.cutAtZero = true;
        decoded.terminators = 1;
    }
}

DecodedText decodeUtf16(TextEncoding encoding, std::span<const std::uint8_t> bytes) {
    const std::size_t units = bytes.size() / 2;
    const std::size_t length = firstZeroUnit(bytes.data(), units);
    DecodedText decoded;
    decoded.text.resize(length);
    copyUnits(bytes.data(), length, decoded.text.data(), needsSwap(encoding));
    if (anySurrogate(decoded.text.data(), length)) {
        decoded.text = keepLoneSurrogates(decoded.text, encoding == TextEncoding::UTF16LE);
    }
    if (length < units) {
        takeTail(decoded, bytes.data() + 2 * (length + 1), bytes.data() + bytes.size(), 2);
    } else if (bytes.size() % 2 != 0) {
        decoded.text.push_back(keptByte(bytes.back()));  // an odd last byte
    }
    return decoded;
}

// In UTF-8 and in CP932 a zero byte is never part of a longer sequence, so
// the text's first zero character comes from its first zero byte and the
// converters need not see anything after it. A survey of all bytes but a
// last zero that found no zero byte has located it already.
DecodedText decodeBytes(TextEncoding encoding, std::span<const std::uint8_t> bytes,
                        const Utf8Survey* survey) {
    const std::string_view all(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const bool surveyed = encoding == TextEncoding::UTF8 && survey != nullptr &&
                          survey->covers(withoutLastZero(all)) && survey->wellFormedWithoutZero();
    const std::uint8_t* zero = nullptr;
    if (surveyed) {
        zero =
            survey->bytes().size() < bytes.size() ? bytes.data() + survey->bytes().size() : nullptr;
    } else if (!bytes.empty()) {
        zero = static_cast<const std::uint8_t*>(std::memchr(bytes.data(), 0, bytes.size()));
    }
    const std::size_t length =
        zero != nullptr ? static_cast<std::size_t>(zero - bytes.data()) : bytes.size();
    const std::string_view text = all.substr(0, length);
    DecodedText decoded;
    if (encoding != TextEncoding::UTF8) {
        decoded.text = ansiTextToWide(text, &decoded.changesOnSave);
    } else if (surveyed) {
        decoded.text = utf8TextToWide(*survey);
    } else {
        decoded.text = utf8TextToWide(Utf8Survey(text));
    }
    if (zero != nullptr) {
        takeTail(decoded, zero + 1, bytes.data() + bytes.size(), 1);
    }
    return decoded;
}

std::uint8_t* writeUnit(char16_t unit, bool swap, std::uint8_t* out) {
    copyUnits(reinterpret_cast<const std::uint8_t*>(&unit), 1, out, swap);
    return out + 2;
}

// UTF-16 units among which is a surrogate: a pair as it is, a kept byte as
// that byte, any other lone surrogate as it is. Room: two bytes a unit.
std::uint8_t* writeUtf16Slowly(std::u16string_view units, bool swap, std::uint8_t* out) {
    for (std::size_t i = 0; i < units.size(); ++i) {
        const char16_t u = units[i];
        if (isHighSurrogate(u) && i + 1 < units.size() && isLowSurrogate(units[i + 1])) {
            out = writeUnit(u, swap, out);
            out = writeUnit(units[++i], swap, out);
        } else if (isKeptByte(u)) {
            *out++ = static_cast<std::uint8_t>(u);
        } else {
            out = writeUnit(u, swap, out);
        }
    }
    return out;
}

// Bytes each unit may take at most in an encoding.
std::size_t roomPerUnit(TextEncoding encoding) {
    return encoding == TextEncoding::UTF8 ? kUtf8RoomPerUnit : kAnsiRoomPerUnit;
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

std::string_view withoutLastZero(std::string_view bytes) {
    return !bytes.empty() && bytes.back() == '\0' ? bytes.substr(0, bytes.size() - 1) : bytes;
}

DecodedText decodeText(TextEncoding encoding, std::span<const std::uint8_t> bytes,
                       const Utf8Survey* survey) {
    const TextEncoding effective = effectiveEncoding(encoding);
    if (isUtf16(effective)) {
        return decodeUtf16(effective, bytes);
    }
    return decodeBytes(effective, bytes, survey);
}

std::vector<std::uint8_t> encodeForFile(TextEncoding encoding, std::u16string_view text,
                                        TextFileKind kind, std::size_t terminators) {
    TextEncoder encoder(encoding, kind, text.size(), terminators);
    encoder.append(text);
    const ScratchBytes bytes = std::move(encoder).finish();
    return std::vector<std::uint8_t>(bytes.data(), bytes.data() + bytes.size());
}

std::vector<std::uint8_t> encodeText(TextEncoding encoding, std::u16string_view text) {
    return encodeForFile(encoding, text, TextFileKind::plain);
}

TextEncoder::TextEncoder(TextEncoding encoding, TextFileKind kind, std::size_t expectedUnits,
                         std::size_t terminators)
    : encoding_(effectiveEncoding(encoding)),
      terminators_(terminators),
      markRoom_(kind == TextFileKind::encrypted ? markBytes(encoding_).size() : 0) {
    gathered_.reserve(kGatheredUnits);
    const std::size_t perUnit = roomPerUnit(encoding_);
    if (expectedUnits <= (SIZE_MAX - 64) / perUnit) {
        try {
            // Pages of the room that the text does not reach are never
            // touched, so room for the longest form costs nothing more.
            out_ = ScratchBytes(markRoom_ + expectedUnits * perUnit + 2 * terminators_ + 16);
        } catch (const std::exception&) {
            // The room is only a head start: the buffer grows as it fills.
        }
    }
    out_.reserveMore(markRoom_);
    std::fill_n(out_.data(), markRoom_, std::uint8_t{0});
    out_.setSize(markRoom_);
}

TextEncoder& TextEncoder::operator=(TextEncoder&& other) noexcept {
    if (this != &other) {
        wipeGathered();
        encoding_ = other.encoding_;
        terminators_ = other.terminators_;
        markRoom_ = other.markRoom_;
        started_ = other.started_;
        out_ = std::move(other.out_);
        gathered_ = std::move(other.gathered_);
    }
    return *this;
}

TextEncoder::~TextEncoder() {
    wipeGathered();
}

void TextEncoder::wipeGathered() noexcept {
    secureZero(gathered_.data(), gathered_.size() * sizeof(char16_t));
    gathered_.clear();
}

void TextEncoder::append(std::u16string_view piece) {
    if (!started_ && !piece.empty()) {
        started_ = true;
        if (markRoom_ > 0 && piece.front() == u'\uFEFF') {
            // The text's own U+FEFF, whose bytes are the mark, goes into the
            // room kept for it.
            piece.remove_prefix(1);
        }
    }
    if (gathered_.empty() && piece.size() >= kGatheredUnits) {
        // A long piece is converted where it is.
        const std::size_t whole = piece.size() - (isHighSurrogate(piece.back()) ? 1 : 0);
        encode(piece.substr(0, whole));
        if (whole < piece.size()) {
            gathered_.push_back(piece.back());  // a pair's first half waits for the second
        }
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

void TextEncoder::appendLines(std::u16string_view piece, char16_t separator,
                              std::u16string_view lineBreak) {
    const bool asciiBreak =
        lineBreak.size() <= 3 &&
        std::all_of(lineBreak.begin(), lineBreak.end(), [](char16_t u) { return u < 0x80; });
    const bool linesAtOnce =
        encoding_ == TextEncoding::UTF8 && asciiBreak && !isSurrogate(separator);
    // Lines are written at once only after the mark's place is settled and
    // with nothing gathered that they would have to follow.
    const auto readyForLines = [this] { return started_ && gathered_.empty(); };
    std::size_t start = 0;
    std::size_t at = piece.find(separator);
    if (linesAtOnce && !readyForLines() && at != std::u16string_view::npos) {
        // The first line goes the usual way: it may begin with the mark or
        // end a pair that the units gathered before began.
        append(piece.substr(0, at));
        append(lineBreak);
        convertGathered(false);
        start = at + 1;
    }
    if (!linesAtOnce || !readyForLines()) {
        for (; at != std::u16string_view::npos; at = piece.find(separator, start)) {
            append(piece.substr(start, at - start));
            append(lineBreak);
            start = at + 1;
        }
        append(piece.substr(start));
        return;
    }
    std::u16string_view rest = piece.substr(start);
    if (!rest.empty() && isHighSurrogate(rest.back())) {
        rest.remove_suffix(1);
    }
    std::array<char, 3> bytes{};
    for (std::size_t i = 0; i < lineBreak.size() && i < bytes.size(); ++i) {
        bytes[i] = static_cast<char>(lineBreak[i]);
    }
    out_.reserveMore(rest.size() * kUtf8RoomPerUnit);
    std::uint8_t* end =
        writeUtf8Lines(rest, separator, std::string_view(bytes.data(), lineBreak.size()),
                       out_.data() + out_.size());
    out_.setSize(static_cast<std::size_t>(end - out_.data()));
    if (start + rest.size() < piece.size()) {
        gathered_.push_back(piece.back());  // a pair's first half waits for the second
    }
}

void TextEncoder::convertGathered(bool atEnd) {
    std::size_t units = gathered_.size();
    if (!atEnd && units > 0 && isHighSurrogate(gathered_[units - 1])) {
        --units;
    }
    encode(std::u16string_view(gathered_).substr(0, units));
    // Wiped where they lie rather than moved over, so that the buffer holds
    // nothing past its end: a pair's first half is all that stays.
    const bool halfPair = units < gathered_.size();
    const char16_t waiting = halfPair ? gathered_.back() : u'\0';
    wipeGathered();
    if (halfPair) {
        gathered_.push_back(waiting);
    }
}

void TextEncoder::encode(std::u16string_view units) {
    out_.reserveMore(units.size() * roomPerUnit(encoding_));
    std::uint8_t* at = out_.data() + out_.size();
    switch (encoding_) {
        case TextEncoding::UTF16LE:
        case TextEncoding::UTF16BE:
            // Kept bytes are rare: a text without surrogates is copied whole.
            if (anySurrogate(units.data(), units.size())) {
                at = writeUtf16Slowly(units, needsSwap(encoding_), at);
            } else {
                copyUnits(reinterpret_cast<const std::uint8_t*>(units.data()), units.size(), at,
                          needsSwap(encoding_));
                at += units.size() * 2;
            }
            break;
        case TextEncoding::UTF8:
            at = writeUtf8Text(units, at);
            break;
        default:
            at = writeAnsiText(units, at);
            break;
    }
    out_.setSize(static_cast<std::size_t>(at - out_.data()));
}

ScratchBytes TextEncoder::finish() && {
    convertGathered(true);
    const std::size_t zeros = terminators_ * (isUtf16(encoding_) ? 2 : 1);
    out_.reserveMore(zeros);
    std::fill_n(out_.data() + out_.size(), zeros, std::uint8_t{0});
    out_.setSize(out_.size() + zeros);
    const std::span<const std::uint8_t> mark = markBytes(encoding_);
    std::copy(mark.begin(), mark.begin() + static_cast<std::ptrdiff_t>(markRoom_), out_.data());
    return std::move(out_);
}

}  // namespace tzo
