#include "platform/code_page.h"

#include <cstdint>

#include "platform/cp932_table.h"

namespace tzo {

namespace {

using detail::Cp932Table;
using detail::cp932Table;

constexpr char16_t kReplacement = u'\uFFFD';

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
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n; ++i) {
        const char16_t u = text[i];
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
    std::size_t i = 0;
    while (i < n) {
        const unsigned char b = p[i];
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
        *dst++ = kKeepBytes ? keptByte(b) : kReplacement;
        ++i;
    }
    return dst;
}

// Room for the UTF-8 form of `text`: 1, 2 or 3 bytes per unit; a surrogate
// pair needs 4 bytes for its two units, a lone surrogate 3 for U+FFFD.
std::size_t utf8Bound(std::u16string_view text) {
    return sumOverUnits(text, [](char16_t u) { return u < 0x80 ? 1u : (u < 0x800 ? 2u : 3u); });
}

// With kKeepBytes, a lone U+DC80 to U+DCFF becomes its byte; other lone
// surrogates become U+FFFD.
template <bool kKeepBytes>
unsigned char* writeUtf8(std::u16string_view text, unsigned char* dst) {
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n; ++i) {
        std::uint32_t cp = text[i];
        if (cp < 0x80) {
            *dst++ = static_cast<unsigned char>(cp);
            continue;
        }
        if (isHighSurrogate(text[i]) && i + 1 < n && isLowSurrogate(text[i + 1])) {
            cp = 0x10000 + ((cp - 0xD800) << 10) +
                 (static_cast<std::uint32_t>(text[i + 1]) - 0xDC00);
            ++i;
        } else if (isSurrogate(text[i])) {
            if (kKeepBytes && isKeptByte(text[i]) && text[i] >= 0xDC80) {
                *dst++ = static_cast<unsigned char>(text[i]);
                continue;
            }
            cp = kReplacement;
        }
        if (cp < 0x800) {
            *dst++ = static_cast<unsigned char>(0xC0 | (cp >> 6));
        } else if (cp < 0x10000) {
            *dst++ = static_cast<unsigned char>(0xE0 | (cp >> 12));
            *dst++ = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
        } else {
            *dst++ = static_cast<unsigned char>(0xF0 | (cp >> 18));
            *dst++ = static_cast<unsigned char>(0x80 | ((cp >> 12) & 0x3F));
            *dst++ = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
        }
        *dst++ = static_cast<unsigned char>(0x80 | (cp & 0x3F));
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

std::u16string ansiTextToWide(std::string_view bytes, bool* changesOnSave) {
    std::u16string out(bytes.size(), u'\0');
    char16_t* end = writeWideFromAnsi<true>(bytes, out.data(), changesOnSave);
    out.resize(static_cast<std::size_t>(end - out.data()));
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

// Length of the well-formed UTF-8 sequence at p (Unicode Table 3-7), or 0
// when the bytes there do not start one. `left` is the number of bytes
// available; `maximal` receives the length of the longest valid prefix, so an
// ill-formed sequence is replaced by one U+FFFD per maximal subpart.
std::size_t utf8SequenceAt(const unsigned char* p, std::size_t left, std::size_t& maximal,
                           std::uint32_t& cp) {
    unsigned char b0 = p[0];
    maximal = 1;
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    }
    std::size_t need = 0;
    unsigned char lo = 0x80;
    unsigned char hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1;
        cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2;
        cp = b0 & 0x0F;
        if (b0 == 0xE0)
            lo = 0xA0;
        if (b0 == 0xED)
            hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3;
        cp = b0 & 0x07;
        if (b0 == 0xF0)
            lo = 0x90;
        if (b0 == 0xF4)
            hi = 0x8F;
    } else {
        return 0;
    }
    for (std::size_t k = 1; k <= need; ++k) {
        if (k >= left) {
            return 0;
        }
        unsigned char b = p[k];
        if (b < lo || b > hi) {
            return 0;
        }
        lo = 0x80;
        hi = 0xBF;
        cp = (cp << 6) | (b & 0x3F);
        maximal = k + 1;
    }
    return need + 1;
}

}  // namespace

namespace {

// An ill-formed sequence becomes one U+FFFD per maximal subpart, or with
// kKeepBytes each of its bytes kept (all of them 0x80 or above).
template <bool kKeepBytes>
std::u16string decodeUtf8(std::string_view bytes) {
    std::u16string out(bytes.size(), u'\0');  // never more units than bytes
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    char16_t* dst = out.data();
    std::size_t i = 0;
    while (i < n) {
        // ASCII runs dominate ordinary text; copy them without further checks.
        while (i < n && p[i] < 0x80) {
            *dst++ = p[i++];
        }
        if (i >= n) {
            break;
        }
        std::size_t maximal = 1;
        std::uint32_t cp = 0;
        std::size_t len = utf8SequenceAt(p + i, n - i, maximal, cp);
        if (len == 0) {
            if (kKeepBytes) {
                for (std::size_t k = 0; k < maximal; ++k) {
                    *dst++ = keptByte(p[i + k]);
                }
            } else {
                *dst++ = kReplacement;
            }
            i += maximal;
            continue;
        }
        i += len;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            *dst++ = static_cast<char16_t>(0xD800 + (cp >> 10));
            *dst++ = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            *dst++ = static_cast<char16_t>(cp);
        }
    }
    out.resize(static_cast<std::size_t>(dst - out.data()));
    return out;
}

}  // namespace

std::u16string utf8ToWide(std::string_view bytes) {
    return decodeUtf8<false>(bytes);
}

std::u16string utf8TextToWide(std::string_view bytes) {
    return decodeUtf8<true>(bytes);
}

bool isValidUtf8(std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t i = 0;
    while (i < bytes.size()) {
        std::size_t maximal = 1;
        std::uint32_t cp = 0;
        std::size_t len = utf8SequenceAt(p + i, bytes.size() - i, maximal, cp);
        if (len == 0) {
            return false;
        }
        i += len;
    }
    return true;
}

std::vector<std::size_t> utf8CharacterStarts(std::string_view bytes) {
    std::vector<std::size_t> starts;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t i = 0;
    while (i < bytes.size()) {
        starts.push_back(i);
        std::size_t maximal = 1;
        std::uint32_t cp = 0;
        std::size_t len = utf8SequenceAt(p + i, bytes.size() - i, maximal, cp);
        i += len == 0 ? 1 : len;
    }
    return starts;
}

std::string utf8ToAnsi(std::string_view utf8, bool* usedDefault) {
    return wideToAnsi(utf8ToWide(utf8), usedDefault);
}

std::string ansiToUtf8(std::string_view ansi) {
    return wideToUtf8(ansiToWide(ansi));
}

}  // namespace tzo
