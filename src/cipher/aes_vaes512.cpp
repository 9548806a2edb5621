#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <utility>

#include "cipher/cipher_dispatch.h"
#include "platform/cpu_features.h"
#include "platform/fetch_ahead.h"
#include "platform/secure_zero.h"

// AES-256 with VAES on 512-bit registers: one round instruction works on four
// independent blocks, and eight registers in flight (32 blocks) cover the
// latency of the round units. Each round key is broadcast to all four
// 128-bit lanes once, before the main loop; with 32 vector registers the 15
// keys and the 8 data registers all fit, so the compiler has no reason to
// write a broadcast key to the stack, where it would be key material left
// behind in a dead frame (none is, with GCC 12 and Clang 14 at -O2).
//
// Fewer than 32 remaining blocks go through the same code with fewer
// registers; the last register is loaded and stored under a lane mask, so no
// byte outside the caller's buffer is read or written. That tail broadcasts
// the keys afresh: keeping the loop's registers alive into it made the
// compiler spill them.

#define TZO_VAES512_KERNEL __attribute__((target("avx512f,vaes")))
#define TZO_VAES512_INLINE __attribute__((target("avx512f,vaes"), always_inline)) inline

namespace tzo {
namespace {

using Vec = __m512i;

constexpr std::size_t kBlockSize = 16;
constexpr std::size_t kRoundKeys = 15;  // Nr + 1 for AES-256
constexpr std::size_t kLanes = sizeof(Vec) / kBlockSize;
constexpr std::size_t kVectors = 8;
constexpr std::size_t kInFlight = kLanes * kVectors;

struct Schedule {
    Vec key[kRoundKeys];
};

// Four 32-bit mask bits per block: the first `blocks` lanes.
TZO_VAES512_INLINE __mmask16 laneMask(std::size_t blocks) {
    return static_cast<__mmask16>((1u << (4 * blocks)) - 1u);
}

TZO_VAES512_INLINE Vec load(const std::uint8_t* p, std::size_t blocks) {
    if (blocks == kLanes) {
        return _mm512_loadu_si512(p);
    }
    return _mm512_maskz_loadu_epi32(laneMask(blocks), p);
}

TZO_VAES512_INLINE void store(std::uint8_t* p, Vec v, std::size_t blocks) {
    if (blocks == kLanes) {
        _mm512_storeu_si512(p, v);
    } else {
        _mm512_mask_storeu_epi32(p, laneMask(blocks), v);
    }
}

// The unmasked _mm512_broadcast_i32x4 of GCC 12 trips -Wuninitialized inside
// its own header (_mm512_undefined_epi32); with every lane selected the
// zero-masking form is the same instruction.
constexpr __mmask16 kAllLanes = 0xFFFF;

TZO_VAES512_INLINE Vec broadcastKey(const std::uint8_t* roundKeys, std::size_t round) {
    return _mm512_maskz_broadcast_i32x4(
        kAllLanes,
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(roundKeys + kBlockSize * round)));
}

template <std::size_t... R>
TZO_VAES512_INLINE Schedule broadcastSchedule(const std::uint8_t* roundKeys,
                                              std::index_sequence<R...>) {
    return Schedule{{broadcastKey(roundKeys, R)...}};
}

template <bool Decrypt, std::size_t... I>
TZO_VAES512_INLINE void middleRound(Vec (&b)[sizeof...(I)], Vec key, std::index_sequence<I...>) {
    if constexpr (Decrypt) {
        ((b[I] = _mm512_aesdec_epi128(b[I], key)), ...);
    } else {
        ((b[I] = _mm512_aesenc_epi128(b[I], key)), ...);
    }
}

template <bool Decrypt, std::size_t... I>
TZO_VAES512_INLINE void finalRound(Vec (&b)[sizeof...(I)], Vec key, std::index_sequence<I...>) {
    if constexpr (Decrypt) {
        ((b[I] = _mm512_aesdeclast_epi128(b[I], key)), ...);
    } else {
        ((b[I] = _mm512_aesenclast_epi128(b[I], key)), ...);
    }
}

// All rounds of sizeof...(I) registers, unrolled at compile time so that the
// data stays in registers. Every register holds kLanes blocks except the
// last, which holds `lastBlocks` (1 … kLanes).
template <bool Decrypt, std::size_t... R, std::size_t... I>
TZO_VAES512_INLINE void cipherGroup(const Schedule& s, const std::uint8_t* in, std::uint8_t* out,
                                    std::size_t lastBlocks, std::index_sequence<R...>,
                                    std::index_sequence<I...> regs) {
    constexpr std::size_t kLast = sizeof...(I) - 1;
    Vec b[] = {_mm512_xor_si512(load(in + sizeof(Vec) * I, I == kLast ? lastBlocks : kLanes),
                                s.key[0])...};
    (middleRound<Decrypt>(b, s.key[R + 1], regs), ...);
    finalRound<Decrypt>(b, s.key[kRoundKeys - 1], regs);
    (store(out + sizeof(Vec) * I, b[I], I == kLast ? lastBlocks : kLanes), ...);
}

template <bool Decrypt, std::size_t N>
TZO_VAES512_INLINE void cipherGroup(const Schedule& s, const std::uint8_t* in, std::uint8_t* out,
                                    std::size_t lastBlocks) {
    cipherGroup<Decrypt>(s, in, out, lastBlocks, std::make_index_sequence<kRoundKeys - 2>{},
                         std::make_index_sequence<N>{});
}

// The blocks left after the full groups, as one group of `regs` registers.
template <bool Decrypt, std::size_t N>
TZO_VAES512_INLINE void cipherTail(const Schedule& s, const std::uint8_t* in, std::uint8_t* out,
                                   std::size_t regs, std::size_t lastBlocks) {
    if constexpr (N > 0) {
        if (regs == N) {
            cipherGroup<Decrypt, N>(s, in, out, lastBlocks);
        } else {
            cipherTail<Decrypt, N - 1>(s, in, out, regs, lastBlocks);
        }
    }
}

template <bool Decrypt>
TZO_VAES512_INLINE void cipherBlocks(const std::uint8_t* roundKeys, const std::uint8_t* in,
                                     std::uint8_t* out, std::size_t blocks) {
    Schedule s = broadcastSchedule(roundKeys, std::make_index_sequence<kRoundKeys>{});
    for (; blocks >= kInFlight; blocks -= kInFlight) {
        fetchAhead(in, 2 * kInFlight * kBlockSize, kInFlight * kBlockSize);  // two groups on
        cipherGroup<Decrypt, kVectors>(s, in, out, kLanes);
        in += kInFlight * kBlockSize;
        out += kInFlight * kBlockSize;
    }
    if (blocks != 0) {
        const std::size_t regs = (blocks + kLanes - 1) / kLanes;
        cipherTail<Decrypt, kVectors>(s, in, out, regs, blocks - (regs - 1) * kLanes);
    }
    // The schedule does not fit the registers beside the blocks: what was
    // spilled to the stack must not outlive the call.
    secureZero(&s, sizeof(s));
}

TZO_VAES512_KERNEL void encrypt(const std::uint8_t* roundKeys, const std::uint8_t* in,
                                std::uint8_t* out, std::size_t blocks) {
    cipherBlocks<false>(roundKeys, in, out, blocks);
}

TZO_VAES512_KERNEL void decrypt(const std::uint8_t* roundKeys, const std::uint8_t* in,
                                std::uint8_t* out, std::size_t blocks) {
    cipherBlocks<true>(roundKeys, in, out, blocks);
}

constexpr AesKernels kKernels{encrypt, decrypt};

}  // namespace

const AesKernels* vaes512Kernels() {
    const CpuFeatures& cpu = cpuFeatures();
    return cpu.vaes && cpu.avx512f ? &kKernels : nullptr;
}

}  // namespace tzo
