// The text kernels on 256-bit registers. Validation looks at each byte
// together with the three before it (loaded again from one to three bytes
// back), which tells every continuation byte that is missing or extra and
// every sequence out of range, without carrying state from block to block.
// The text detector's Shift_JIS scan takes its masks from compares of two
// registers at a time.
#include "platform/text_kernels.h"

#if defined(__x86_64__)

#include <immintrin.h>

#include <cstring>

#include "platform/byte_pair_runs.h"
#include "platform/cpu_features.h"
#include "platform/fetch_ahead.h"
#include "platform/utf8_sequence.h"

#define TZO_AVX2_KERNEL __attribute__((target("avx2,bmi,popcnt")))
#define TZO_AVX2_INLINE __attribute__((target("avx2,bmi,popcnt"), always_inline)) inline

namespace tzo {

namespace {

constexpr std::size_t kBlock = 32;

TZO_AVX2_INLINE __m256i bytes(int value) {
    return _mm256_set1_epi8(static_cast<char>(value));
}

// All ones where x is not zero.
TZO_AVX2_INLINE __m256i nonZero(__m256i x) {
    return _mm256_xor_si256(_mm256_cmpeq_epi8(x, _mm256_setzero_si256()), bytes(0xFF));
}

// `where`, cleared in the lanes where x is zero.
TZO_AVX2_INLINE __m256i andNonZero(__m256i where, __m256i x) {
    return _mm256_andnot_si256(_mm256_cmpeq_epi8(x, _mm256_setzero_si256()), where);
}

struct BlockCheck {
    __m256i errors;
    __m256i zeros;      // all ones where a byte is zero
    std::size_t units;  // UTF-16 units of the block's characters that begin in it
};

// Checks the 32 bytes at p, reading the three bytes before p as well.
TZO_AVX2_INLINE BlockCheck checkBlock(const std::uint8_t* p) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i v1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p - 1));
    const __m256i v2 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p - 2));
    const __m256i v3 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p - 3));
    const __m256i zeros = _mm256_cmpeq_epi8(v, _mm256_setzero_si256());
    if (_mm256_movemask_epi8(_mm256_or_si256(v, v3)) == 0) {
        return {_mm256_setzero_si256(), zeros, kBlock};  // ASCII, with no sequence still open
    }
    // 0x80 to 0xBF are the signed bytes below -64.
    const __m256i continuation = _mm256_cmpgt_epi8(bytes(-64), v);
    const __m256i needed = nonZero(_mm256_or_si256(
        _mm256_or_si256(_mm256_subs_epu8(v1, bytes(0xBF)), _mm256_subs_epu8(v2, bytes(0xDF))),
        _mm256_subs_epu8(v3, bytes(0xEF))));
    __m256i errors = _mm256_xor_si256(continuation, needed);
    // Bytes that start nothing: C0, C1 and F5 to FF.
    errors =
        _mm256_or_si256(errors, _mm256_cmpeq_epi8(_mm256_and_si256(v, bytes(0xFE)), bytes(0xC0)));
    errors = _mm256_or_si256(errors, nonZero(_mm256_subs_epu8(v, bytes(0xF4))));
    // Second bytes whose range is narrower: overlong forms, surrogates and
    // code points beyond U+10FFFF.
    const __m256i afterE0 = _mm256_cmpeq_epi8(v1, bytes(0xE0));
    const __m256i afterED = _mm256_cmpeq_epi8(v1, bytes(0xED));
    const __m256i afterF0 = _mm256_cmpeq_epi8(v1, bytes(0xF0));
    const __m256i afterF4 = _mm256_cmpeq_epi8(v1, bytes(0xF4));
    errors = _mm256_or_si256(errors, andNonZero(afterE0, _mm256_subs_epu8(bytes(0xA0), v)));
    errors = _mm256_or_si256(errors, andNonZero(afterED, _mm256_subs_epu8(v, bytes(0x9F))));
    errors = _mm256_or_si256(errors, andNonZero(afterF0, _mm256_subs_epu8(bytes(0x90), v)));
    errors = _mm256_or_si256(errors, andNonZero(afterF4, _mm256_subs_epu8(v, bytes(0x8F))));
    const auto continuations = static_cast<unsigned>(
        _mm_popcnt_u32(static_cast<unsigned>(_mm256_movemask_epi8(continuation))));
    const auto fourByteLeads = static_cast<unsigned>(_mm_popcnt_u32(
        static_cast<unsigned>(_mm256_movemask_epi8(nonZero(_mm256_subs_epu8(v, bytes(0xEF)))))));
    return {errors, zeros, kBlock - continuations + fourByteLeads};
}

// Checks the block at `at` in a padded copy: zeros before the text open no
// sequence, zeros after it close none, so a sequence cut off at the end of
// the text shows as an error.
TZO_AVX2_INLINE void checkPaddedBlock(const std::uint8_t* data, std::size_t count, std::size_t at,
                                      __m256i& errors, bool& zero, std::size_t& total) {
    alignas(32) std::uint8_t padded[3 + kBlock + kBlock] = {};
    const std::size_t before = at < 3 ? at : 3;
    std::memcpy(padded + 3 - before, data + at - before, before);
    const std::size_t take = count - at < kBlock ? count - at : kBlock;
    if (take > 0) {
        std::memcpy(padded + 3, data + at, take);
        zero = zero || std::memchr(data + at, 0, take) != nullptr;
    }
    const BlockCheck check = checkBlock(padded + 3);
    errors = _mm256_or_si256(errors, check.errors);
    total += check.units - (kBlock - take);
}

TZO_AVX2_KERNEL bool measureUtf8(const std::uint8_t* data, std::size_t count, std::size_t& units,
                                 bool& anyZero) {
    if (count == 0) {
        units = 0;
        anyZero = false;
        return true;
    }
    __m256i errors = _mm256_setzero_si256();
    __m256i zeros = _mm256_setzero_si256();
    bool zero = false;
    std::size_t total = 0;
    // The first block has no three bytes before it to read.
    checkPaddedBlock(data, count, 0, errors, zero, total);
    std::size_t i = kBlock;
    for (; i + kBlock <= count; i += kBlock) {
        fetchAhead(data + i, kTextFetchDistance, kBlock);
        const BlockCheck check = checkBlock(data + i);
        errors = _mm256_or_si256(errors, check.errors);
        zeros = _mm256_or_si256(zeros, check.zeros);
        total += check.units;
        if ((i & 0xFFFF) == 0 && !_mm256_testz_si256(errors, errors)) {
            return false;
        }
    }
    if (i < count) {
        checkPaddedBlock(data, count, i, errors, zero, total);
    }
    // Sequences still open at the end.
    bool none = false;
    checkPaddedBlock(data, count, count, errors, none, total);
    if (!_mm256_testz_si256(errors, errors)) {
        return false;
    }
    units = total;
    anyZero = zero || !_mm256_testz_si256(zeros, zeros);
    return true;
}

// Four three-byte sequences at p (12 bytes, 16 readable) to four units.
TZO_AVX2_INLINE void decodeFourThreeByte(const std::uint8_t* p, char16_t* out) {
    const __m128i in = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // Each 32-bit lane gets third, second and first byte of one sequence.
    const __m128i spread =
        _mm_shuffle_epi8(in, _mm_setr_epi8(2, 1, 0, -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9, -1));
    const __m128i unit =
        _mm_or_si128(_mm_or_si128(_mm_and_si128(_mm_srli_epi32(spread, 4), _mm_set1_epi32(0xF000)),
                                  _mm_and_si128(_mm_srli_epi32(spread, 2), _mm_set1_epi32(0x0FC0))),
                     _mm_and_si128(spread, _mm_set1_epi32(0x003F)));
    const __m128i packed = _mm_shuffle_epi8(
        unit, _mm_setr_epi8(0, 1, 4, 5, 8, 9, 12, 13, -1, -1, -1, -1, -1, -1, -1, -1));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), packed);
}

TZO_AVX2_INLINE bool fourThreeByteLeads(const std::uint8_t* p) {
    return ((p[0] & 0xF0) == 0xE0) & ((p[3] & 0xF0) == 0xE0) & ((p[6] & 0xF0) == 0xE0) &
           ((p[9] & 0xF0) == 0xE0);
}

TZO_AVX2_KERNEL char16_t* decodeValidUtf8(const std::uint8_t* data, std::size_t count,
                                          char16_t* out) {
    const std::uint8_t* p = data;
    const std::uint8_t* end = data + count;
    // 64 bytes hold at least 16 characters, so while that many are left a
    // store of 16 units stays within the output, whatever it holds.
    while (end - p >= 64) {
        fetchAhead(p, kTextFetchDistance, 1);
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        const auto high = static_cast<unsigned>(_mm256_movemask_epi8(v));
        if (high == 0) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out),
                                _mm256_cvtepu8_epi16(_mm256_castsi256_si128(v)));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 16),
                                _mm256_cvtepu8_epi16(_mm256_extracti128_si256(v, 1)));
            p += kBlock;
            out += kBlock;
            continue;
        }
        const unsigned ascii = _tzcnt_u32(high);
        if (ascii > 0) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out),
                                _mm256_cvtepu8_epi16(_mm256_castsi256_si128(v)));
            const unsigned taken = ascii < 16 ? ascii : 16;
            p += taken;
            out += taken;
            continue;
        }
        if (fourThreeByteLeads(p)) {
            decodeFourThreeByte(p, out);
            p += 12;
            out += 4;
            continue;
        }
        out = detail::decodeValidSequence(p, out);
    }
    while (p < end) {
        out = detail::decodeValidSequence(p, out);
    }
    return out;
}

// Four units of U+0800 to U+FFFF, none a surrogate, to twelve bytes at out
// (sixteen written).
TZO_AVX2_INLINE void encodeFourThreeByte(const char16_t* units, std::uint8_t* out) {
    const __m128i u = _mm_cvtepu16_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(units)));
    const __m128i first = _mm_or_si128(_mm_srli_epi32(u, 12), _mm_set1_epi32(0xE0));
    const __m128i second =
        _mm_slli_epi32(_mm_or_si128(_mm_and_si128(_mm_srli_epi32(u, 6), _mm_set1_epi32(0x3F)),
                                    _mm_set1_epi32(0x80)),
                       8);
    const __m128i third = _mm_slli_epi32(
        _mm_or_si128(_mm_and_si128(u, _mm_set1_epi32(0x3F)), _mm_set1_epi32(0x80)), 16);
    const __m128i lanes = _mm_or_si128(_mm_or_si128(first, second), third);
    const __m128i packed = _mm_shuffle_epi8(
        lanes, _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), packed);
}

TZO_AVX2_KERNEL std::size_t encodeUtf8UpToSurrogate(const char16_t* units, std::size_t count,
                                                    std::uint8_t*& out) {
    std::uint8_t* o = out;
    std::size_t i = 0;
    // Sixteen units left ensure sixteen bytes of room (at least one a unit).
    while (i + 16 <= count) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(units + i));
        if (_mm256_testz_si256(v, _mm256_set1_epi16(static_cast<short>(0xFF80)))) {
            const __m128i packed =
                _mm_packus_epi16(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o), packed);
            i += 16;
            o += 16;
            continue;
        }
        // Four units of the three-byte range that are no surrogates.
        const __m128i four = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(units + i));
        const __m128i offset = _mm_sub_epi16(four, _mm_set1_epi16(static_cast<short>(0x8000)));
        const __m128i below800 =
            _mm_cmplt_epi16(offset, _mm_set1_epi16(static_cast<short>(0x0800 - 0x8000)));
        const __m128i surrogate =
            _mm_cmpeq_epi16(_mm_and_si128(four, _mm_set1_epi16(static_cast<short>(0xF800))),
                            _mm_set1_epi16(static_cast<short>(0xD800)));
        if ((_mm_movemask_epi8(_mm_or_si128(below800, surrogate)) & 0xFF) == 0) {
            encodeFourThreeByte(units + i, o);
            i += 4;
            o += 12;
            continue;
        }
        if ((units[i] & 0xF800) == 0xD800) {
            out = o;
            return i;
        }
        o = detail::encodeUnit(units[i], o);
        ++i;
    }
    for (; i < count && (units[i] & 0xF800) != 0xD800; ++i) {
        o = detail::encodeUnit(units[i], o);
    }
    out = o;
    return i;
}

TZO_AVX2_KERNEL std::size_t widenAscii(const std::uint8_t* data, std::size_t count, char16_t* out) {
    std::size_t i = 0;
    while (i + kBlock <= count) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i));
        const auto high = static_cast<unsigned>(_mm256_movemask_epi8(v));
        if (high != 0) {
            const unsigned ascii = _tzcnt_u32(high);
            for (unsigned k = 0; k < ascii; ++k) {
                out[i + k] = data[i + k];
            }
            return i + ascii;
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i),
                            _mm256_cvtepu8_epi16(_mm256_castsi256_si128(v)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i + 16),
                            _mm256_cvtepu8_epi16(_mm256_extracti128_si256(v, 1)));
        i += kBlock;
    }
    for (; i < count && data[i] < 0x80; ++i) {
        out[i] = data[i];
    }
    return i;
}

TZO_AVX2_KERNEL std::size_t narrowAscii(const char16_t* units, std::size_t count,
                                        std::uint8_t* out) {
    std::size_t i = 0;
    while (i + 16 <= count) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(units + i));
        if (!_mm256_testz_si256(v, _mm256_set1_epi16(static_cast<short>(0xFF80)))) {
            break;
        }
        _mm_storeu_si128(
            reinterpret_cast<__m128i*>(out + i),
            _mm_packus_epi16(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1)));
        i += 16;
    }
    for (; i < count && units[i] < 0x80; ++i) {
        out[i] = static_cast<std::uint8_t>(units[i]);
    }
    return i;
}

// Bits of the bytes from `low` to `high` among 32.
TZO_AVX2_INLINE std::uint64_t bytesWithin(__m256i v, int low, int high) {
    const __m256i shifted = _mm256_sub_epi8(v, bytes(low));
    const __m256i inside = _mm256_cmpeq_epi8(_mm256_min_epu8(shifted, bytes(high - low)), shifted);
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(inside));
}

template <std::size_t N>
TZO_AVX2_INLINE std::uint64_t bytesWithin(__m256i v, const detail::ByteRange (&ranges)[N]) {
    std::uint64_t mask = 0;
    for (const detail::ByteRange& range : ranges) {
        mask |= bytesWithin(v, range.low, range.high);
    }
    return mask;
}

TZO_AVX2_INLINE detail::ShiftJisMasks shiftJisMasks(const std::uint8_t* p) {
    detail::ShiftJisMasks masks{0, 0, 0, 0};
    for (unsigned half = 0; half < 2; ++half) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 * half));
        const unsigned shift = 32 * half;
        masks.lead |= bytesWithin(v, detail::kShiftJisLeads) << shift;
        masks.kana |= bytesWithin(v, detail::kShiftJisKana) << shift;
        masks.broken |= bytesWithin(v, detail::kShiftJisBroken) << shift;
        masks.second |= bytesWithin(v, detail::kShiftJisSeconds) << shift;
    }
    return masks;
}

TZO_AVX2_KERNEL bool scanShiftJis(const std::uint8_t* p, std::size_t count, std::size_t& at,
                                  std::size_t& halfWidth) {
    std::uint64_t carried = 0;
    std::size_t i = 0;
    for (; i + 64 < count; i += 64) {
        fetchAhead(p + i, kTextFetchDistance, 64);
        if (!detail::scanShiftJisBlock(shiftJisMasks(p + i), carried, halfWidth)) {
            return false;
        }
    }
    return detail::endShiftJisBlocks(p, i, carried, at);
}

constexpr TextKernels kAvx2 = {.measureUtf8 = measureUtf8,
                               .decodeValidUtf8 = decodeValidUtf8,
                               .encodeUtf8UpToSurrogate = encodeUtf8UpToSurrogate,
                               .scanShiftJis = scanShiftJis,
                               .widenAscii = widenAscii,
                               .narrowAscii = narrowAscii};

}  // namespace

const TextKernels* avx2TextKernels() {
    return cpuFeatures().avx2 ? &kAvx2 : nullptr;
}

}  // namespace tzo

#else

namespace tzo {

const TextKernels* avx2TextKernels() {
    return nullptr;
}

}  // namespace tzo

#endif
