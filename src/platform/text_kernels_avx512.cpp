// UTF-8 encoding on 512-bit registers. Sixteen units are widened to 32-bit
// lanes; each lane is filled with the unit's one, two or three bytes from its
// lowest byte up (a line separator's lane with the line break), and one byte
// compress then drops the bytes no lane uses. Japanese text, which changes
// width every few units, so takes one pass without a branch per unit, and a
// whole piece of lines one call; the widths that place each core's piece
// are counted from comparison masks. Decoding stays with the 256-bit kernels.
#include "platform/text_kernels.h"

#if defined(__x86_64__)

#include <immintrin.h>

#include "platform/cpu_features.h"

#define TZO_AVX512_KERNEL \
    __attribute__((target("avx2,avx512f,avx512bw,avx512vl,avx512vbmi2,bmi,bmi2,popcnt")))
#define TZO_AVX512_INLINE                                                                \
    __attribute__((target("avx2,avx512f,avx512bw,avx512vl,avx512vbmi2,bmi,bmi2,popcnt"), \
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
        const std::size_t left = count - i;
        __mmask16 present =
            left >= kUnits ? __mmask16{0xFFFF}
                           : static_cast<__mmask16>(_bzhi_u32(0xFFFF, static_cast<unsigned>(left)));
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
