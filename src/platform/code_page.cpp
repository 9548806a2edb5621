#include "platform/code_page.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/cp932_pieces.h"
#include "platform/cp932_table.h"
#include "platform/fetch_ahead.h"
#include "platform/secure_zero.h"
#include "platform/side_by_side.h"
#include "platform/text_kernels.h"
#include "platform/utf8_sequence.h"
#include "platform/widen_side_by_side.h"

namespace tzo {

namespace {

using detail::Cp932Table;
using detail::cp932Table;

// Sums weigh(u) over the units of `text`. Blocks of a fixed size let the
// compiler vectorise the loop even at -O2.
template <class Weigh>
std::size_t sumOverUnits(std::u16string_view text, Weigh weigh) {
    constexpr std::size_t kBlock = 64;
    std::size_t total = 0;
    std::size_t i = 0;
    for (; i + kBlock <= text.size(); i += kBlock) {
        unsigned block = 0;
        for (std::size_t k = 0; k < kBlock; ++k) {
            block += weigh(text[i + k]);
        }
        total += block;
    }
    for (; i < text.size(); ++i) {
        total += weigh(text[i]);
    }
    return total;
}

// CP932 takes at most two bytes per UTF-16 unit and one per ASCII unit.
std::size_t ansiBound(std::u16string_view text) {
    return sumOverUnits(text, [](char16_t u) { return u < 0x80 ? 1u : 2u; });
}

// Writes the CP932 form of `text` at `dst` (room for ansiBound bytes) and
// returns the end. A character without a mapping, a surrogate pair and a
// lone surrogate each become one "?"; with kKeepBytes, a lone U+DC80 to
// U+DCFF becomes its byte.
template <bool kKeepBytes>
unsigned char* writeAnsi(std::u16string_view text, unsigned char* dst, bool* usedDefault) {
    const Cp932Table& table = cp932Table();
    const TextKernels& kernels = textKernels();
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n; ++i) {
        fetchAhead(reinterpret_cast<const std::uint8_t*>(text.data() + i), kTextFetchDistance, 1);
        const char16_t u = text[i];
        if (u < 0x80 && table.asciiIsIdentity) {
            const std::size_t run = kernels.narrowAscii(text.data() + i, n - i, dst);
            dst += run;
            i += run - 1;
            continue;
        }
        if (kernels.encodeUnitCodes != nullptr) {
            const std::size_t run =
                kernels.encodeUnitCodes(text.data() + i, n - i, table.codes.data(), dst);
            if (run > 0) {
                i += run - 1;
                continue;
            }
        }
        const std::uint16_t code = table.codes[u];  // surrogates are unmapped
        if (code == Cp932Table::kUnmapped) {
            if (isHighSurrogate(u) && i + 1 < n && isLowSurrogate(text[i + 1])) {
                ++i;
            } else if (kKeepBytes && isKeptByte(u) && u >= 0xDC80) {
                *dst++ = static_cast<unsigned char>(u);
                continue;
            }
            *dst++ = '?';
            if (usedDefault != nullptr) {
                *usedDefault = true;
            }
        } else if (code < 0x100) {
            *dst++ = static_cast<unsigned char>(code);
        } else {
            *dst++ = static_cast<unsigned char>(code >> 8);
            *dst++ = static_cast<unsigned char>(code);
        }
    }
    return dst;
}

// Bytes are converted in order; a byte that does not start a valid code, and
// a lead byte at the end, become one U+FFFD each (with kKeepBytes: the byte
// kept), and conversion goes on with the next byte. A code that saving would
// write differently sets *changesOnSave.
template <bool kKeepBytes>
char16_t* writeWideFromAnsi(std::string_view bytes, char16_t* dst, bool* changesOnSave) {
    const Cp932Table& table = cp932Table();
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    const TextKernels& kernels = textKernels();
    std::size_t i = 0;
    while (i < n) {
        fetchAhead(p + i, kTextFetchDistance, 1);
        const unsigned char b = p[i];
        if (b < 0x80 && table.asciiIsIdentity) {
            const std::size_t run = kernels.widenAscii(p + i, n - i, dst);
            dst += run;
            i += run;
            continue;
        }
        if (table.kind[b] == Cp932Table::ByteKind::single) {
            *dst++ = table.single[b];
            ++i;
            continue;
        }
        if (table.kind[b] == Cp932Table::ByteKind::lead && i + 1 < n) {
            const unsigned code = static_cast<unsigned>(b) << 8 | p[i + 1];
            if (table.pairs[code] != 0) {
                *dst++ = table.pairs[code];
                i += 2;
                continue;
            }
            if (table.duplicatePairs[code] != 0) {
                *dst++ = table.duplicatePairs[code];
                if (changesOnSave != nullptr) {
                    *changesOnSave = true;
                }
                i += 2;
                continue;
            }
        }
        *dst++ = kKeepBytes ? keptByte(b) : kReplacementUnit;
        ++i;
    }
    return dst;
}

// Room for the UTF-8 form of `text`: 1, 2 or 3 bytes per unit; a surrogate
// pair needs 4 bytes for its two units, a lone surrogate 3 for U+FFFD.
std::size_t utf8Bound(std::u16string_view text) {
    return sumOverUnits(text, [](char16_t u) { return u < 0x80 ? 1u : (u < 0x800 ? 2u : 3u); });
}

// Writes the surrogate at `i`, a pair with the next unit or a lone one, and
// returns where the text goes on. With kKeepBytes, a lone U+DC80 to U+DCFF
// becomes its byte; other lone surrogates become U+FFFD.
template <bool kKeepBytes>
std::size_t writeSurrogateAt(std::u16string_view text, std::size_t i, unsigned char*& dst) {
    const char16_t u = text[i];
    if (isHighSurrogate(u) && i + 1 < text.size() && isLowSurrogate(text[i + 1])) {
        const std::uint32_t cp = 0x10000 + ((static_cast<std::uint32_t>(u) - 0xD800) << 10) +
                                 (static_cast<std::uint32_t>(text[i + 1]) - 0xDC00);
        *dst++ = static_cast<unsigned char>(0xF0 | (cp >> 18));
        *dst++ = static_cast<unsigned char>(0x80 | ((cp >> 12) & 0x3F));
        *dst++ = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
        *dst++ = static_cast<unsigned char>(0x80 | (cp & 0x3F));
        return i + 2;
    }
    if (kKeepBytes && isKeptByte(u) && u >= 0xDC80) {
        *dst++ = static_cast<unsigned char>(u);
    } else {
        dst = detail::encodeUnit(kReplacementUnit, dst);
    }
    return i + 1;
}

// Runs without surrogates go to the text kernel.
template <bool kKeepBytes>
unsigned char* writeUtf8(std::u16string_view text, unsigned char* dst) {
    const TextKernels& kernels = textKernels();
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        i += kernels.encodeUtf8UpToSurrogate(text.data() + i, n - i, dst);
        if (i >= n) {
            break;
        }
        i = writeSurrogateAt<kKeepBytes>(text, i, dst);
    }
    return dst;
}

// Converts with `write` into a fresh byte buffer of `bound` bytes, cut to
// the bytes written.
template <class Bytes, class Write>
Bytes convertToBytes(std::size_t bound, Write write) {
    Bytes out(bound, 0);
    auto* begin = reinterpret_cast<unsigned char*>(out.data());
    const unsigned char* end = write(begin);
    out.resize(static_cast<std::size_t>(end - begin));
    return out;
}

}  // namespace

std::string wideToAnsi(std::u16string_view text, bool* usedDefault) {
    if (usedDefault != nullptr) {
        *usedDefault = false;
    }
    return convertToBytes<std::string>(ansiBound(text), [&](unsigned char* dst) {
        return writeAnsi<false>(text, dst, usedDefault);
    });
}

std::u16string ansiToWide(std::string_view bytes) {
    std::u16string out(bytes.size(), u'\0');  // never more units than bytes
    char16_t* end = writeWideFromAnsi<false>(bytes, out.data(), nullptr);
    out.resize(static_cast<std::size_t>(end - out.data()));
    return out;
}

namespace {

// From this size on, a CP932 text is measured before it is decoded, so that
// it gets exactly the room it needs (a Japanese text needs half a unit per
// byte), and both passes share the cores.
constexpr std::size_t kMeasuredAnsiBytes = std::size_t{1} << 22;

}  // namespace

std::u16string ansiTextToWide(std::string_view bytes, bool* changesOnSave) {
    static const bool cuttable = detail::cutsAtLowBytes(cp932Table());
    if (bytes.size() < kMeasuredAnsiBytes || !cuttable) {
        std::u16string out(bytes.size(), u'\0');
        char16_t* end = writeWideFromAnsi<true>(bytes, out.data(), changesOnSave);
        out.resize(static_cast<std::size_t>(end - out.data()));
        return out;
    }
    const std::vector<std::string_view> pieces = detail::cp932Pieces(bytes, sideBySideCores());
    std::vector<char> changes(pieces.size(), 0);  // char: each piece's thread writes its own
    std::u16string out = detail::widenSideBySide(
        pieces.size(), [&](std::size_t k) { return detail::cp932TextUnits(pieces[k]); },
        [&](std::size_t k, char16_t* at) {
            bool changed = false;
            writeWideFromAnsi<true>(pieces[k], at, &changed);
            changes[k] = changed ? 1 : 0;
        });
    if (changesOnSave != nullptr &&
        std::any_of(changes.begin(), changes.end(), [](char changed) { return changed != 0; })) {
        *changesOnSave = true;
    }
    return out;
}

std::string wideToUtf8(std::u16string_view text) {
    return convertToBytes<std::string>(
        utf8Bound(text), [&](unsigned char* dst) { return writeUtf8<false>(text, dst); });
}

namespace {

// Appends with `write` after growing `out` by `bound` bytes, then cuts it to
// the bytes written.
template <class Write>
void appendBytes(std::vector<std::uint8_t>& out, std::size_t bound, Write write) {
    const std::size_t used = out.size();
    out.resize(used + bound);
    const unsigned char* end = write(out.data() + used);
    out.resize(static_cast<std::size_t>(end - out.data()));
}

}  // namespace

void appendAnsiText(std::u16string_view text, std::vector<std::uint8_t>& out) {
    appendBytes(out, ansiBound(text),
                [&](unsigned char* dst) { return writeAnsi<true>(text, dst, nullptr); });
}

void appendUtf8Text(std::u16string_view text, std::vector<std::uint8_t>& out) {
    appendBytes(out, utf8Bound(text),
                [&](unsigned char* dst) { return writeUtf8<true>(text, dst); });
}

namespace {

// Below this many units a text is encoded on the calling thread alone.
constexpr std::size_t kParallelEncodeUnits = std::size_t{1} << 18;

// The exact length writeUtf8<true> gives. Without surrogates the weights
// of the units add up to it; a text with one is walked unit by unit.
std::size_t utf8TextBytes(std::u16string_view text) {
    const TextKernels& kernels = textKernels();
    std::size_t widths = 0;
    std::size_t separators = 0;
    if (kernels.weighUtf8Units != nullptr &&
        kernels.weighUtf8Units(text.data(), text.size(), TextKernels::kNoSeparator, widths,
                               separators)) {
        return widths;
    }
    constexpr std::size_t kBlock = 64;
    std::size_t total = 0;
    unsigned surrogates = 0;
    std::size_t i = 0;
    for (; i + kBlock <= text.size(); i += kBlock) {
        unsigned block = 0;
        for (std::size_t k = 0; k < kBlock; ++k) {
            const char16_t u = text[i + k];
            block += u < 0x80 ? 1u : (u < 0x800 ? 2u : 3u);
            surrogates |= static_cast<unsigned>((u & 0xF800) == 0xD800);
        }
        total += block;
    }
    for (; i < text.size(); ++i) {
        const char16_t u = text[i];
        total += u < 0x80 ? 1u : (u < 0x800 ? 2u : 3u);
        surrogates |= static_cast<unsigned>(isSurrogate(u));
    }
    if (surrogates == 0) {
        return total;
    }
    total = 0;
    for (i = 0; i < text.size(); ++i) {
        const char16_t u = text[i];
        if (!isSurrogate(u)) {
            total += u < 0x80 ? 1 : (u < 0x800 ? 2 : 3);
        } else if (isHighSurrogate(u) && i + 1 < text.size() && isLowSurrogate(text[i + 1])) {
            total += 4;
            ++i;
        } else {
            total += isKeptByte(u) && u >= 0xDC80 ? 1 : 3;
        }
    }
    return total;
}

// `count` + 1 ascending bounds of `count` near-equal pieces of `text`, none
// of which splits a surrogate pair.
std::vector<std::size_t> wholeCharacterBounds(std::u16string_view text, std::size_t count) {
    std::vector<std::size_t> bounds{0};
    for (std::size_t k = 1; k < count; ++k) {
        std::size_t cut = std::max(bounds.back(), text.size() / count * k);
        if (cut > 0 && cut < text.size() && isHighSurrogate(text[cut - 1]) &&
            isLowSurrogate(text[cut])) {
            ++cut;
        }
        bounds.push_back(cut);
    }
    bounds.push_back(text.size());
    return bounds;
}

// Encodes `text` on all cores: `write(piece, out)` writes a piece and returns
// its end, `measure(part)` gives the exact length `write` makes of any part.
// Pieces end between two units that are no surrogate pair, so each is
// encoded as it is within the whole. Each piece's length places the next;
// all cores measure the pieces before the last, each taking a part of every
// one, and then write one piece each, straight into its place.
template <typename Measure, typename Write>
std::uint8_t* writeOnAllCores(std::u16string_view text, const Measure& measure, const Write& write,
                              std::uint8_t* out) {
    const std::size_t cores = sideBySideCores();
    if (text.size() < kParallelEncodeUnits || cores <= 1) {
        return write(text, out);
    }
    const std::vector<std::size_t> bounds = wholeCharacterBounds(text, cores);
    auto piece = [&](std::size_t k) { return text.substr(bounds[k], bounds[k + 1] - bounds[k]); };
    std::vector<std::vector<std::size_t>> parts(cores - 1);
    std::vector<std::vector<std::size_t>> partBytes(cores - 1, std::vector<std::size_t>(cores, 0));
    for (std::size_t k = 0; k + 1 < cores; ++k) {
        parts[k] = wholeCharacterBounds(piece(k), cores);
    }
    runSideBySide(cores, [&](std::size_t j) {
        for (std::size_t k = 0; k + 1 < cores; ++k) {
            partBytes[k][j] = measure(piece(k).substr(parts[k][j], parts[k][j + 1] - parts[k][j]));
        }
    });
    std::vector<std::size_t> offsets(cores, 0);
    for (std::size_t k = 1; k < cores; ++k) {
        offsets[k] = offsets[k - 1];
        for (const std::size_t bytes : partBytes[k - 1]) {
            offsets[k] += bytes;
        }
    }
    std::uint8_t* end = out;
    runSideBySide(cores, [&](std::size_t k) {
        std::uint8_t* pieceEnd = write(piece(k), out + offsets[k]);
        if (k + 1 == cores) {
            end = pieceEnd;
        }
    });
    return end;
}

}  // namespace

std::uint8_t* writeUtf8Text(std::u16string_view text, std::uint8_t* out) {
    return writeOnAllCores(
        text, utf8TextBytes,
        [](std::u16string_view piece, std::uint8_t* to) { return writeUtf8<true>(piece, to); },
        out);
}

namespace {

// Encodes `text` on all cores where the exact length of a piece would cost
// as much to find as its encoding, but `bound(piece)` cheaply gives at least
// that much: each piece is written at the sum of the bounds before it, and
// the pieces are then moved together. A Japanese text mostly fills its
// bounds to the byte, so that nothing moves. What the moves leave behind
// past the end is wiped: it was text.
template <typename Bound, typename Write>
std::uint8_t* writeWithinBoundsOnAllCores(std::u16string_view text, const Bound& bound,
                                          const Write& write, std::uint8_t* out) {
    const std::size_t cores = sideBySideCores();
    if (text.size() < kParallelEncodeUnits || cores <= 1) {
        return write(text, out);
    }
    const std::vector<std::size_t> bounds = wholeCharacterBounds(text, cores);
    auto piece = [&](std::size_t k) { return text.substr(bounds[k], bounds[k + 1] - bounds[k]); };
    std::vector<std::size_t> offsets(cores, 0);
    for (std::size_t k = 1; k < cores; ++k) {
        offsets[k] = offsets[k - 1] + bound(piece(k - 1));
    }
    std::vector<std::uint8_t*> ends(cores, nullptr);
    runSideBySide(cores, [&](std::size_t k) { ends[k] = write(piece(k), out + offsets[k]); });
    std::uint8_t* end = ends[0];
    for (std::size_t k = 1; k < cores; ++k) {
        std::uint8_t* const start = out + offsets[k];
        const auto length = static_cast<std::size_t>(ends[k] - start);
        if (start != end) {
            std::memmove(end, start, length);
        }
        end += length;
    }
    secureZero(end, static_cast<std::size_t>(ends[cores - 1] - end));
    return end;
}

}  // namespace

std::uint8_t* writeAnsiText(std::u16string_view text, std::uint8_t* out) {
    return writeWithinBoundsOnAllCores(
        text, ansiBound,
        [](std::u16string_view piece, std::uint8_t* to) {
            return writeAnsi<true>(piece, to, nullptr);
        },
        out);
}

namespace {

// The first `unit` at or after `from`, or the end. Blocks of a fixed size
// let the compiler compare many units at once.
std::size_t findUnit(std::u16string_view text, char16_t unit, std::size_t from) {
    constexpr std::size_t kBlock = 16;
    std::size_t i = from;
    for (; i + kBlock <= text.size(); i += kBlock) {
        unsigned found = 0;
        for (std::size_t k = 0; k < kBlock; ++k) {
            found |= static_cast<unsigned>(text[i + k] == unit);
        }
        if (found != 0) {
            break;
        }
    }
    while (i < text.size() && text[i] != unit) {
        ++i;
    }
    return i;
}

std::size_t utf8UnitBytes(char16_t unit) {
    return unit < 0x80 ? 1 : (unit < 0x800 ? 2 : 3);
}

// The sum of the units' widths and the number of separators, for a text
// without surrogates: 16-bit sums per block let the compiler add many units
// at once. False when the text holds a surrogate; the separators are
// counted all the same.
bool weighUnits(std::u16string_view text, char16_t separator, std::size_t& weights,
                std::size_t& separators) {
    const TextKernels& kernels = textKernels();
    if (kernels.weighUtf8Units != nullptr &&
        kernels.weighUtf8Units(text.data(), text.size(), separator, weights, separators)) {
        return true;
    }
    constexpr std::size_t kBlock = 64;
    weights = 0;
    separators = 0;
    unsigned surrogates = 0;
    std::size_t i = 0;
    const auto addBlock = [&](std::size_t from, std::size_t to) {
        std::uint16_t weight = 0;
        std::uint16_t found = 0;
        std::uint16_t surrogate = 0;
        for (std::size_t k = from; k < to; ++k) {
            const char16_t u = text[k];
            weight = static_cast<std::uint16_t>(weight + 1 + (u >= 0x80) + (u >= 0x800));
            found = static_cast<std::uint16_t>(found + (u == separator));
            surrogate = static_cast<std::uint16_t>(surrogate | ((u & 0xF800) == 0xD800));
        }
        weights += weight;
        separators += found;
        surrogates |= surrogate;
    };
    for (; i + kBlock <= text.size(); i += kBlock) {
        addBlock(i, i + kBlock);
    }
    addBlock(i, text.size());
    return surrogates == 0;
}

// The exact length writeUtf8LinesHere gives, in one pass over a text
// without surrogates.
std::size_t utf8LinesBytes(std::u16string_view text, char16_t separator,
                           std::size_t lineBreakBytes) {
    std::size_t weights = 0;
    std::size_t separators = 0;
    if (!weighUnits(text, separator, weights, separators)) {
        weights = utf8TextBytes(text);
    }
    return weights - separators * utf8UnitBytes(separator) + separators * lineBreakBytes;
}

// A surrogate pair never spans a separator, so the lines are encoded one by
// one as they would be within the whole, or all at once where the text path
// turns separators into line breaks itself.
unsigned char* writeUtf8LinesHere(std::u16string_view text, char16_t separator,
                                  std::string_view lineBreak, unsigned char* dst) {
    const TextKernels& kernels = textKernels();
    if (kernels.encodeUtf8LinesUpToSurrogate != nullptr &&
        lineBreak.size() <= TextKernels::kMaxLineBreakBytes) {
        std::size_t i = 0;
        while (i < text.size()) {
            i += kernels.encodeUtf8LinesUpToSurrogate(text.data() + i, text.size() - i, separator,
                                                      lineBreak, dst);
            if (i < text.size()) {
                i = writeSurrogateAt<true>(text, i, dst);
            }
        }
        return dst;
    }
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = findUnit(text, separator, start);
        dst = writeUtf8<true>(text.substr(start, at - start), dst);
        if (at == text.size()) {
            return dst;
        }
        dst = std::copy(lineBreak.begin(), lineBreak.end(), dst);
        start = at + 1;
    }
}

}  // namespace

std::uint8_t* writeUtf8Lines(std::u16string_view text, char16_t separator,
                             std::string_view lineBreak, std::uint8_t* out) {
    return writeOnAllCores(
        text,
        [&](std::u16string_view part) { return utf8LinesBytes(part, separator, lineBreak.size()); },
        [&](std::u16string_view piece, std::uint8_t* to) {
            return writeUtf8LinesHere(piece, separator, lineBreak, to);
        },
        out);
}

std::string utf8ToAnsi(std::string_view utf8, bool* usedDefault) {
    return wideToAnsi(utf8ToWide(utf8), usedDefault);
}

std::string ansiToUtf8(std::string_view ansi) {
    return wideToUtf8(ansiToWide(ansi));
}

}  // namespace tzo
