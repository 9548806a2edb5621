#pragma once

#include <cstddef>
#include <cstdint>

namespace tzo::detail {

// Length of the well-formed UTF-8 sequence at p (Unicode Table 3-7), or 0
// when the bytes there do not start one. `left` is the number of bytes
// available; `maximal` receives the length of the longest valid prefix, so an
// ill-formed sequence is replaced by one U+FFFD per maximal subpart.
// Internal to the platform layer.
inline std::size_t utf8SequenceAt(const unsigned char* p, std::size_t left, std::size_t& maximal,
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

// Writes code point `cp` (valid, not a surrogate) as one or two UTF-16 units.
inline char16_t* putUtf16(std::uint32_t cp, char16_t* out) {
    if (cp >= 0x10000) {
        cp -= 0x10000;
        *out++ = static_cast<char16_t>(0xD800 + (cp >> 10));
        *out++ = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
        *out++ = static_cast<char16_t>(cp);
    }
    return out;
}

// Decodes the well-formed sequence at p without checking it.
inline char16_t* decodeValidSequence(const unsigned char*& p, char16_t* out) {
    const unsigned b0 = p[0];
    if (b0 < 0x80) {
        *out++ = static_cast<char16_t>(b0);
        p += 1;
    } else if (b0 < 0xE0) {
        *out++ = static_cast<char16_t>((b0 & 0x1F) << 6 | (p[1] & 0x3Fu));
        p += 2;
    } else if (b0 < 0xF0) {
        *out++ = static_cast<char16_t>((b0 & 0x0F) << 12 | (p[1] & 0x3Fu) << 6 | (p[2] & 0x3Fu));
        p += 3;
    } else {
        const std::uint32_t cp =
            (b0 & 0x07u) << 18 | (p[1] & 0x3Fu) << 12 | (p[2] & 0x3Fu) << 6 | (p[3] & 0x3Fu);
        out = putUtf16(cp, out);
        p += 4;
    }
    return out;
}

// Writes the UTF-8 form of a unit that is no surrogate.
inline std::uint8_t* encodeUnit(char16_t unit, std::uint8_t* out) {
    const unsigned u = unit;
    if (u < 0x80) {
        *out++ = static_cast<std::uint8_t>(u);
    } else if (u < 0x800) {
        *out++ = static_cast<std::uint8_t>(0xC0 | (u >> 6));
        *out++ = static_cast<std::uint8_t>(0x80 | (u & 0x3F));
    } else {
        *out++ = static_cast<std::uint8_t>(0xE0 | (u >> 12));
        *out++ = static_cast<std::uint8_t>(0x80 | ((u >> 6) & 0x3F));
        *out++ = static_cast<std::uint8_t>(0x80 | (u & 0x3F));
    }
    return out;
}

}  // namespace tzo::detail
