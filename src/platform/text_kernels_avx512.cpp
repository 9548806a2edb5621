// UTF-8 encoding on 512-bit registers. Sixteen units are widened to 32-bit
// lanes; each lane is filled with the unit's one, two or three bytes from its
// lowest byte up (a line separator's lane with the line break), and one byte
// compress then drops the bytes no lane uses. Japanese text, which changes
// width every few units, so takes one pass without a branch per unit, and a
// whole piece of lines one call; the widths that place each core's piece
// are counted from comparison masks. Decoding UTF-8 stays with the 256-bit
// kernels. CP932 is encoded sixteen units at a time from gathered codes; the
// two-byte codes of a CP932 text are counted, and Shift_JIS is scanned for
// the text detector, 64 bytes at a time.
#include "platform/text_kernels.h"

#if defined(__x86_64__)

#include <immintrin.h>

#include "platform/byte_pair_runs.h"
#include "platform/cpu_features.h"
#include "platform/fetch_ahead.h"

#define TZO_AVX512_KERNEL \
    __attribute__((target("avx2,avx512f,avx512bw,avx512vl,avx512vbmi2,bmi,bmi2,popcnt")))
#define TZO_AVX512_INLINE                                                                \
    __attribute__((target("avx2,avx512f,avx512bw,avx512vl,avx512vbmi2,bmi,bmi2,popcnt"), \
                   always_inline)) inline

// The byte lookups of the two-byte code count also need VBMI's permutes.
#define TZO_VBMI_KERNEL \
    __attribute__((target("avx2,avx512f,avx512bw,avx512vl,avx512vbmi,bmi,popcnt")))
#define TZO_VBMI_INLINE                                                            \
    __attribute__((target("avx2,avx512f,avx512bw,avx512vl,avx512vbmi,bmi,popcnt"), \
                   always_inline)) inline

namespace tzo {

namespace {

constexpr std::size_t kUnits = 16;
// GCC 12 warns about the unmasked forms of the widening and shifting
// intrinsics (their undefined pass-through lanes); the zero-masked forms with
// every lane set are the same instructions.
constexpr __mmask16 kAllLanes = 0xFFFF;

// What a separator's lane holds: the line break's bytes, lowest first, and
// a mask of the bytes that count.
struct BreakLane {
    std::uint32_t bytes = 0;
    std::uint32_t used = 0;
};

BreakLane breakLaneOf(std::string_view lineBreak) {
    BreakLane lane;
    for (std::size_t k = 0; k < lineBreak.size(); ++k) {
        lane.bytes |= static_cast<std::uint32_t>(static_cast<unsigned char>(lineBreak[k]))
                      << (8 * k);
        lane.used |= std::uint32_t{0xFF} << (8 * k);
    }
    return lane;
}

TZO_AVX512_INLINE __m512i lanes(std::uint32_t value) {
    return _mm512_set1_epi32(static_cast<int>(value));
}

// The lanes of the next sixteen units, fewer where only `left` are left.
TZO_AVX512_INLINE __mmask16 firstUnits(std::size_t left) {
    return left >= kUnits ? __mmask16{0xFFFF}
                          : static_cast<__mmask16>(_bzhi_u32(0xFFFF, static_cast<unsigned>(left)));
}

// Writes the UTF-8 bytes of the units in `present` (none a surrogate) and
// returns the end of them; not a byte beyond is touched.
TZO_AVX512_INLINE std::uint8_t* encodeSixteen(__m256i raw, __mmask16 present, __m512i separator,
                                              __m512i breakBytes, __m512i breakUsed,
                                              std::uint8_t* out) {
    const __m512i u = _mm512_maskz_cvtepu16_epi32(kAllLanes, raw);
    const __m512i low = _mm512_or_si512(_mm512_and_si512(u, lanes(0x3F)), lanes(0x80));
    const __m512i middle = _mm512_or_si512(
        _mm512_and_si512(_mm512_maskz_srli_epi32(kAllLanes, u, 6), lanes(0x3F)), lanes(0x80));
    const __m512i three =
        _mm512_or_si512(_mm512_or_si512(_mm512_maskz_srli_epi32(kAllLanes, u, 12), lanes(0xE0)),
                        _mm512_or_si512(_mm512_maskz_slli_epi32(kAllLanes, middle, 8),
                                        _mm512_maskz_slli_epi32(kAllLanes, low, 16)));
    const __m512i two =
        _mm512_or_si512(_mm512_or_si512(_mm512_maskz_srli_epi32(kAllLanes, u, 6), lanes(0xC0)),
                        _mm512_maskz_slli_epi32(kAllLanes, low, 8));
    const __mmask16 one = _mm512_cmplt_epu32_mask(u, lanes(0x80));
    const __mmask16 upToTwo = _mm512_cmplt_epu32_mask(u, lanes(0x800));
    const __mmask16 breaks = _mm512_cmpeq_epi32_mask(u, separator);

    __m512i bytes = _mm512_mask_blend_epi32(upToTwo, three, two);
    bytes = _mm512_mask_blend_epi32(one, bytes, u);
    bytes = _mm512_mask_blend_epi32(breaks, bytes, breakBytes);
    __m512i used = _mm512_mask_blend_epi32(upToTwo, lanes(0x00FFFFFF), lanes(0x0000FFFF));
    used = _mm512_mask_blend_epi32(one, used, lanes(0xFF));
    used = _mm512_mask_blend_epi32(breaks, used, breakUsed);
    used = _mm512_maskz_mov_epi32(present, used);

    const __mmask64 keep = _mm512_test_epi8_mask(used, used);
    const __m512i packed = _mm512_maskz_compress_epi8(keep, bytes);
    const auto count = static_cast<unsigned>(_mm_popcnt_u64(keep));
    _mm512_mask_storeu_epi8(out, _bzhi_u64(~std::uint64_t{0}, count), packed);
    return out + count;
}

TZO_AVX512_KERNEL std::size_t encodeUtf8Lines(const char16_t* units, std::size_t count,
                                              char16_t separator, std::string_view lineBreak,
                                              std::uint8_t*& out) {
    const BreakLane lane = breakLaneOf(lineBreak);
    const __m512i separatorLanes = lanes(separator);
    const __m512i breakBytes = lanes(lane.bytes);
    const __m512i breakUsed = lanes(lane.used);
    std::uint8_t* o = out;
    std::size_t i = 0;
    while (i < count) {
        fetchAhead(reinterpret_cast<const std::uint8_t*>(units + i), kTextFetchDistance, 1);
        __mmask16 present = firstUnits(count - i);
        const __m256i raw = _mm256_maskz_loadu_epi16(present, units + i);
        if (present == 0xFFFF && separator >= 0x80 &&
            _mm256_testz_si256(raw, _mm256_set1_epi16(static_cast<short>(0xFF80)))) {
            // Sixteen units below 0x80 are sixteen bytes.
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o),
                             _mm256_maskz_cvtepi16_epi8(kAllLanes, raw));
            i += kUnits;
            o += kUnits;
            continue;
        }
        const __mmask16 surrogates = _mm256_mask_cmpeq_epi16_mask(
            present, _mm256_and_si256(raw, _mm256_set1_epi16(static_cast<short>(0xF800))),
            _mm256_set1_epi16(static_cast<short>(0xD800)));
        if (surrogates != 0) {
            present = static_cast<__mmask16>(present & (_blsi_u32(surrogates) - 1));
        }
        o = encodeSixteen(raw, present, separatorLanes, breakBytes, breakUsed, o);
        i += static_cast<std::size_t>(_mm_popcnt_u32(present));
        if (surrogates != 0) {
            break;
        }
    }
    out = o;
    return i;
}

// Per 32 units: one byte each, one more from 0x80 and another from 0x800 on,
// counted from comparison masks.
TZO_AVX512_KERNEL bool weighUtf8Units(const char16_t* units, std::size_t count, char16_t separator,
                                      std::size_t& widths, std::size_t& separators) {
    constexpr std::size_t kStep = 32;
    const __m512i from80 = _mm512_set1_epi16(0x80);
    const __m512i from800 = _mm512_set1_epi16(0x800);
    const __m512i separatorUnits = _mm512_set1_epi16(static_cast<short>(separator));
    const __m512i surrogateBits = _mm512_set1_epi16(static_cast<short>(0xF800));
    const __m512i surrogate = _mm512_set1_epi16(static_cast<short>(0xD800));
    std::size_t wider = 0;
    std::size_t breaks = 0;
    __mmask32 anySurrogate = 0;
    for (std::size_t i = 0; i < count; i += kStep) {
        fetchAhead(reinterpret_cast<const std::uint8_t*>(units + i), kTextFetchDistance, 64);
        const std::size_t left = count - i;
        const __mmask32 present =
            left >= kStep ? ~__mmask32{0}
                          : static_cast<__mmask32>(_bzhi_u32(~0u, static_cast<unsigned>(left)));
        const __m512i v = _mm512_maskz_loadu_epi16(present, units + i);
        const __mmask32 two = _mm512_mask_cmpge_epu16_mask(present, v, from80);
        const __mmask32 three = _mm512_mask_cmpge_epu16_mask(present, v, from800);
        const __mmask32 atBreak = _mm512_mask_cmpeq_epi16_mask(present, v, separatorUnits);
        anySurrogate |=
            _mm512_mask_cmpeq_epi16_mask(present, _mm512_and_si512(v, surrogateBits), surrogate);
        wider += static_cast<std::size_t>(_mm_popcnt_u32(two)) +
                 static_cast<std::size_t>(_mm_popcnt_u32(three));
        breaks += static_cast<std::size_t>(_mm_popcnt_u32(atBreak));
    }
    if (anySurrogate != 0) {
        return false;
    }
    widths = count + wider;
    separators = breaks;
    return true;
}

// Two-byte codes of a legacy encoding such as CP932. Whether each byte
// could start a code with the next is looked up for 64 bytes at once; which
// of them do start one follows from the runs of such bytes (codeStarts).

// A table of 256 bytes for looking up the 64 bytes of a register at once.
struct ByteTable {
    __m512i quarters[4];
};

TZO_VBMI_INLINE ByteTable byteTable(const std::uint16_t (&entries)[256], unsigned shift) {
    alignas(64) std::uint8_t bytes[256];
    for (unsigned k = 0; k < 256; ++k) {
        bytes[k] = static_cast<std::uint8_t>(entries[k] >> shift);
    }
    ByteTable table;
    for (unsigned q = 0; q < 4; ++q) {
        table.quarters[q] = _mm512_load_si512(bytes + 64 * q);
    }
    return table;
}

TZO_VBMI_INLINE __m512i lookUp(const ByteTable& table, __m512i bytes, __mmask64 high) {
    const __m512i low = _mm512_permutex2var_epi8(table.quarters[0], bytes, table.quarters[1]);
    const __m512i top = _mm512_permutex2var_epi8(table.quarters[2], bytes, table.quarters[3]);
    return _mm512_mask_blend_epi8(high, low, top);
}

// Bit k of the result: whether bytes[k] and bytes[k + 1] go together.
struct PairTables {
    ByteTable first[2];  // low and high eight bits of the kinds
    ByteTable second[2];
};

TZO_VBMI_INLINE std::uint64_t pairsPossible(const std::uint8_t* bytes, const PairTables& t) {
    const __m512i first = _mm512_loadu_si512(bytes);
    const __m512i second = _mm512_loadu_si512(bytes + 1);
    const __mmask64 firstHigh = _mm512_movepi8_mask(first);
    const __mmask64 secondHigh = _mm512_movepi8_mask(second);
    std::uint64_t possible = 0;
    for (unsigned half = 0; half < 2; ++half) {
        possible |= _mm512_test_epi8_mask(lookUp(t.first[half], first, firstHigh),
                                          lookUp(t.second[half], second, secondHigh));
    }
    return possible;
}

TZO_VBMI_KERNEL std::size_t countBytePairs(const std::uint8_t* bytes, std::size_t count,
                                           const BytePairKinds& kinds) {
    PairTables tables;
    for (unsigned half = 0; half < 2; ++half) {
        tables.first[half] = byteTable(kinds.first, 8 * half);
        tables.second[half] = byteTable(kinds.second, 8 * half);
    }
    std::size_t pairs = 0;
    std::uint64_t secondByte = 0;  // 1: the block's first byte ends a code
    std::size_t i = 0;
    for (; i + 65 <= count; i += 64) {
        fetchAhead(bytes + i, kTextFetchDistance, 64);
        const std::uint64_t starts =
            detail::codeStarts(pairsPossible(bytes + i, tables) & ~secondByte);
        pairs += static_cast<std::size_t>(_mm_popcnt_u64(starts));
        secondByte = starts >> 63;
    }
    for (i += secondByte; i + 1 < count;) {
        if (kinds.together(bytes[i], bytes[i + 1])) {
            ++pairs;
            i += 2;
        } else {
            ++i;
        }
    }
    return pairs;
}

// CP932 encoding: sixteen units' codes are gathered from the table at once,
// each put into a 16-bit lane as its bytes in order, and one byte compress
// drops the high byte of the codes that take one byte.
TZO_AVX512_KERNEL std::size_t encodeUnitCodes(const char16_t* units, std::size_t count,
                                              const std::uint16_t* codes, std::uint8_t*& out) {
    const __m512i lowHalf = lanes(0xFFFF);
    std::uint8_t* o = out;
    std::size_t i = 0;
    while (i < count) {
        fetchAhead(reinterpret_cast<const std::uint8_t*>(units + i), kTextFetchDistance, 1);
        __mmask16 present = firstUnits(count - i);
        const __m512i index =
            _mm512_maskz_cvtepu16_epi32(kAllLanes, _mm256_maskz_loadu_epi16(present, units + i));
        // Two entries from each unit's own on; the first is its code.
        const __m512i code = _mm512_and_si512(
            _mm512_mask_i32gather_epi32(_mm512_setzero_si512(), present, index, codes, 2), lowHalf);
        const __mmask16 unmapped = _mm512_mask_cmpeq_epi32_mask(present, code, lowHalf);
        if (unmapped != 0) {
            present = static_cast<__mmask16>(present & (_blsi_u32(unmapped) - 1));
        }
        const __mmask16 two = _mm512_mask_cmpge_epu32_mask(present, code, lanes(0x100));
        const __m512i inOrder = _mm512_or_si512(
            _mm512_maskz_srli_epi32(kAllLanes, code, 8),
            _mm512_maskz_slli_epi32(kAllLanes, _mm512_and_si512(code, lanes(0xFF)), 8));
        const __m256i pairs =
            _mm512_maskz_cvtepi32_epi16(kAllLanes, _mm512_mask_mov_epi32(code, two, inOrder));
        const auto used =
            static_cast<__mmask32>(_pdep_u32(present, 0x55555555u) | _pdep_u32(two, 0xAAAAAAAAu));
        const auto written = static_cast<unsigned>(_mm_popcnt_u32(used));
        _mm256_mask_storeu_epi8(o, static_cast<__mmask32>(_bzhi_u32(~0u, written)),
                                _mm256_maskz_compress_epi8(used, pairs));
        o += written;
        i += static_cast<std::size_t>(_mm_popcnt_u32(present));
        if (unmapped != 0) {
            break;
        }
    }
    out = o;
    return i;
}

// Bits of the bytes from `low` to `high`.
TZO_AVX512_INLINE std::uint64_t bytesWithin(__m512i bytes, int low, int high) {
    return _mm512_cmple_epu8_mask(_mm512_sub_epi8(bytes, _mm512_set1_epi8(static_cast<char>(low))),
                                  _mm512_set1_epi8(static_cast<char>(high - low)));
}

template <std::size_t N>
TZO_AVX512_INLINE std::uint64_t bytesWithin(__m512i bytes, const detail::ByteRange (&ranges)[N]) {
    std::uint64_t mask = 0;
    for (const detail::ByteRange& range : ranges) {
        mask |= bytesWithin(bytes, range.low, range.high);
    }
    return mask;
}

TZO_AVX512_KERNEL bool scanShiftJis(const std::uint8_t* bytes, std::size_t count, std::size_t& at,
                                    std::size_t& halfWidth) {
    std::uint64_t carried = 0;
    std::size_t i = 0;
    for (; i + 64 < count; i += 64) {
        fetchAhead(bytes + i, kTextFetchDistance, 64);
        const __m512i b = _mm512_loadu_si512(bytes + i);
        const detail::ShiftJisMasks masks{
            bytesWithin(b, detail::kShiftJisLeads), bytesWithin(b, detail::kShiftJisKana),
            bytesWithin(b, detail::kShiftJisBroken), bytesWithin(b, detail::kShiftJisSeconds)};
        if (!detail::scanShiftJisBlock(masks, carried, halfWidth)) {
            return false;
        }
    }
    return detail::endShiftJisBlocks(bytes, i, carried, at);
}

TZO_AVX512_KERNEL std::size_t encodeUtf8UpToSurrogate(const char16_t* units, std::size_t count,
                                                      std::uint8_t*& out) {
    return encodeUtf8Lines(units, count, TextKernels::kNoSeparator, {}, out);
}

}  // namespace

const TextKernels* avx512TextKernels() {
    static const TextKernels* const kernels = []() -> const TextKernels* {
        const CpuFeatures& f = cpuFeatures();
        const TextKernels* avx2 = avx2TextKernels();
        if (avx2 == nullptr || !f.avx512bw || !f.avx512vl || !f.avx512vbmi2 || !f.bmi2) {
            return nullptr;
        }
        static TextKernels table = *avx2;
        table.encodeUtf8UpToSurrogate = encodeUtf8UpToSurrogate;
        table.encodeUtf8LinesUpToSurrogate = encodeUtf8Lines;
        table.weighUtf8Units = weighUtf8Units;
        table.scanShiftJis = scanShiftJis;
        table.encodeUnitCodes = encodeUnitCodes;
        if (f.avx512vbmi) {
            table.countBytePairs = countBytePairs;
        }
        return &table;
    }();
    return kernels;
}

}  // namespace tzo

#else

namespace tzo {

const TextKernels* avx512TextKernels() {
    return nullptr;
}

}  // namespace tzo

#endif
