// Byte-sliced Camellia-256 on 512-bit registers, 64 blocks per pass, with the
// S-boxes computed by GFNI's affine instructions (camellia_sliced.h derives
// the matrices).

#include <immintrin.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "cipher/camellia_sliced.h"
#include "cipher/cipher_dispatch.h"
#include "platform/cpu_features.h"
#include "platform/fetch_ahead.h"

#define TZO_GFNI_AVX512 __attribute__((target("avx512f,avx512bw,gfni")))
#define TZO_GFNI_AVX512_INLINE TZO_GFNI_AVX512 __attribute__((always_inline)) inline

namespace tzo {

namespace {

namespace sliced = camellia_sliced;
using Direction = sliced::PlaneKeys::Direction;

constexpr std::size_t kPassBlocks = 64;

// VPTERNLOGD truth tables for the operands (a, b, c).
constexpr int kXor3 = 0xF0 ^ 0xCC ^ 0xAA;
constexpr int kXorOr = 0xF0 ^ (0xCC | 0xAA);  // a ^ (b | c)

TZO_GFNI_AVX512_INLINE __m512i spread(std::uint32_t keyWord) {
    return _mm512_set1_epi32(static_cast<int>(keyWord));
}

TZO_GFNI_AVX512_INLINE __m512i matrix(std::uint64_t operand) {
    return _mm512_set1_epi64(static_cast<long long>(operand));
}

TZO_GFNI_AVX512_INLINE __m512i xor3(__m512i a, __m512i b, __m512i c) {
    return _mm512_ternarylogic_epi32(a, b, c, kXor3);
}

TZO_GFNI_AVX512_INLINE void addKey(__m512i* half, const std::uint32_t* key) {
    for (int b = 0; b < 8; ++b) {
        half[b] = _mm512_xor_si512(half[b], spread(key[b]));
    }
}

// Transposes the 16x16 byte matrix that each 128-bit lane of the 16
// registers forms. Naming a byte by its register r and position c, four bits
// each, one interleaving step moves the eight index bits r:c one place to the
// left (rotating), so four steps exchange r and c. Loading four blocks per
// register therefore gives byte planes, and the same steps undo it.
TZO_GFNI_AVX512_INLINE void transpose(__m512i* v) {
    for (int step = 0; step < 4; ++step) {
        __m512i t[16];
        for (int i = 0; i < 8; ++i) {
            t[2 * i] = _mm512_unpacklo_epi8(v[i], v[i + 8]);
            t[2 * i + 1] = _mm512_unpackhi_epi8(v[i], v[i + 8]);
        }
        std::copy(t, t + 16, v);
    }
}

template <int inputConstant, int outputConstant>
TZO_GFNI_AVX512_INLINE __m512i sbox(__m512i x, __m512i inputMatrix, __m512i outputMatrix) {
    const __m512i mapped = _mm512_gf2p8affine_epi64_epi8(x, inputMatrix, inputConstant);
    return _mm512_gf2p8affineinv_epi64_epi8(mapped, outputMatrix, outputConstant);
}

// target ^= F(source, key), the round of RFC 3713 section 2.4.1, on byte
// planes (plane 0 is the most significant byte of the half).
TZO_GFNI_AVX512_INLINE void feistelRound(const __m512i* source, __m512i* target,
                                         const std::uint32_t* key) {
    constexpr int in = sliced::kInputMapConstant;
    constexpr int out1 = sliced::kSboxOutputConstant;
    constexpr int out2 = sliced::kS2OutputConstant;
    constexpr int out3 = sliced::kS3OutputConstant;
    const __m512i input = matrix(sliced::kGfniInput);
    const __m512i s4Input = matrix(sliced::kGfniS4Input);
    const __m512i output = matrix(sliced::kGfniOutput);
    const __m512i s2Output = matrix(sliced::kGfniS2Output);
    const __m512i s3Output = matrix(sliced::kGfniS3Output);

    __m512i x[8];
    for (int b = 0; b < 8; ++b) {
        x[b] = _mm512_xor_si512(source[b], spread(key[b]));
    }
    // S-function: s1 s2 s3 s4 s2 s3 s4 s1 over the eight bytes.
    const __m512i y1 = sbox<in, out1>(x[0], input, output);
    const __m512i y2 = sbox<in, out2>(x[1], input, s2Output);
    const __m512i y3 = sbox<in, out3>(x[2], input, s3Output);
    const __m512i y4 = sbox<in, out1>(x[3], s4Input, output);
    const __m512i y5 = sbox<in, out2>(x[4], input, s2Output);
    const __m512i y6 = sbox<in, out3>(x[5], input, s3Output);
    const __m512i y7 = sbox<in, out1>(x[6], s4Input, output);
    const __m512i y8 = sbox<in, out1>(x[7], input, output);

    // The linear layer of F (y1 … y8 to z1 … z8) regrouped around the sum
    // of all eight bytes, built from the four pairs that z1 … z4 leave out;
    // z5 … z8 are that sum without three bytes each.
    const __m512i p18 = _mm512_xor_si512(y1, y8);
    const __m512i p25 = _mm512_xor_si512(y2, y5);
    const __m512i p36 = _mm512_xor_si512(y3, y6);
    const __m512i p47 = _mm512_xor_si512(y4, y7);
    const __m512i all = _mm512_xor_si512(xor3(p18, p25, p36), p47);
    target[0] = xor3(target[0], all, p25);
    target[1] = xor3(target[1], all, p36);
    target[2] = xor3(target[2], all, p47);
    target[3] = xor3(target[3], all, p18);
    target[4] = xor3(xor3(target[4], all, y3), y4, y5);
    target[5] = xor3(xor3(target[5], all, y1), y4, y6);
    target[6] = xor3(xor3(target[6], all, y1), y2, y7);
    target[7] = xor3(xor3(target[7], all, y2), y3, y8);
}

// into ^= (from & kl) <<< 1 on 32-bit words held as four byte planes, most
// significant first: every byte moves up one bit and takes the top bit of the
// next less significant byte, the least significant that of the most.
TZO_GFNI_AVX512_INLINE void xorRotatedAnd(const __m512i* from, __m512i* into,
                                          const std::uint32_t* kl) {
    const __m512i topBitDown = matrix(sliced::kGfniTopBitDown);
    __m512i t[4];
    for (int b = 0; b < 4; ++b) {
        t[b] = _mm512_and_si512(from[b], spread(kl[b]));
    }
    for (int b = 0; b < 4; ++b) {
        const __m512i up = _mm512_add_epi8(t[b], t[b]);
        const __m512i carry = _mm512_gf2p8affine_epi64_epi8(t[(b + 1) % 4], topBitDown, 0);
        into[b] = _mm512_ternarylogic_epi32(into[b], up, carry, kXorOr);
    }
}

// into ^= from | kr, bytewise.
TZO_GFNI_AVX512_INLINE void xorOr(const __m512i* from, __m512i* into, const std::uint32_t* kr) {
    for (int b = 0; b < 4; ++b) {
        into[b] = _mm512_ternarylogic_epi32(into[b], from[b], spread(kr[b]), kXorOr);
    }
}

// FL and FL^-1 (RFC 3713 section 2.4.2) on one half: planes 0-3 hold its
// left word, 4-7 its right; key words 0-3 are kl, 4-7 kr.
TZO_GFNI_AVX512_INLINE void fl(__m512i* half, const std::uint32_t* key) {
    xorRotatedAnd(half, half + 4, key);
    xorOr(half + 4, half, key + 4);
}

TZO_GFNI_AVX512_INLINE void flInverse(__m512i* half, const std::uint32_t* key) {
    xorOr(half + 4, half, key + 4);
    xorRotatedAnd(half, half + 4, key);
}

// Which bytes of register `reg` (blocks 4 reg … 4 reg + 3) a pass of
// `blocks` blocks touches.
TZO_GFNI_AVX512_INLINE __mmask64 registerMask(std::size_t blocks, std::size_t reg) {
    const std::size_t bytes = 16 * blocks;
    const std::size_t start = 64 * reg;
    if (bytes >= start + 64) {
        return ~__mmask64{0};
    }
    if (bytes <= start) {
        return 0;
    }
    return (__mmask64{1} << (bytes - start)) - 1;
}

// Where register `reg` loads and stores; a register wholly past the end
// points just past it, where its empty mask touches nothing.
TZO_GFNI_AVX512_INLINE std::size_t registerOffset(std::size_t blocks, std::size_t reg) {
    return std::min(64 * reg, 16 * blocks);
}

// 1 … 64 blocks. A short pass loads zeros for the missing blocks and stores
// only the real ones, so tails need no copy. Kept out of line: inlined into
// the loop over passes, GCC hoists all key words out of it and parks them in
// a second, unwiped copy on the stack.
TZO_GFNI_AVX512 __attribute__((noinline)) void cryptPass(const sliced::PlaneKeys& keys,
                                                         const std::uint8_t* in, std::uint8_t* out,
                                                         std::size_t blocks) {
    __m512i v[16];
    for (std::size_t r = 0; r < 16; ++r) {
        v[r] = _mm512_maskz_loadu_epi8(registerMask(blocks, r), in + registerOffset(blocks, r));
    }
    transpose(v);

    // v[0 … 7] is D1, v[8 … 15] is D2 (RFC 3713 section 2.3.2).
    addKey(v, keys.subkey(sliced::kPreWhiteningSlot));
    addKey(v + 8, keys.subkey(sliced::kPreWhiteningSlot + 1));
    // Fully unrolled, the state stays in registers; as a loop GCC keeps a
    // copy of it on the stack.
#pragma GCC unroll 4
    for (int group = 0; group < 4; ++group) {
#pragma GCC unroll 3
        for (int round = 0; round < 6; round += 2) {
            feistelRound(v, v + 8, keys.subkey(sliced::roundSlot(group, round)));
            feistelRound(v + 8, v, keys.subkey(sliced::roundSlot(group, round + 1)));
        }
        if (group < 3) {
            fl(v, keys.subkey(sliced::flSlot(group)));
            flInverse(v + 8, keys.subkey(sliced::flInverseSlot(group)));
        }
    }

    // The output block is D2 || D1, each with its whitening key.
    __m512i o[16];
    std::copy(v + 8, v + 16, o);
    std::copy(v, v + 8, o + 8);
    addKey(o, keys.subkey(sliced::kPostWhiteningSlot));
    addKey(o + 8, keys.subkey(sliced::kPostWhiteningSlot + 1));
    transpose(o);
    for (std::size_t r = 0; r < 16; ++r) {
        _mm512_mask_storeu_epi8(out + registerOffset(blocks, r), registerMask(blocks, r), o[r]);
    }
}

TZO_GFNI_AVX512 void cryptBlocks(const std::uint32_t* keyTable, const std::uint8_t* in,
                                 std::uint8_t* out, std::size_t blocks, Direction direction) {
    if (blocks == 0) {
        return;
    }
    const sliced::PlaneKeys keys(keyTable, direction);
    while (blocks > 0) {
        const std::size_t n = std::min(blocks, kPassBlocks);
        fetchAhead(in, 16 * kPassBlocks, 16 * kPassBlocks);  // the next pass
        cryptPass(keys, in, out, n);
        in += 16 * n;
        out += 16 * n;
        blocks -= n;
    }
}

TZO_GFNI_AVX512 void encryptBlocks(const std::uint32_t* keyTable, const std::uint8_t* in,
                                   std::uint8_t* out, std::size_t blocks) {
    cryptBlocks(keyTable, in, out, blocks, Direction::encrypt);
}

TZO_GFNI_AVX512 void decryptBlocks(const std::uint32_t* keyTable, const std::uint8_t* in,
                                   std::uint8_t* out, std::size_t blocks) {
    cryptBlocks(keyTable, in, out, blocks, Direction::decrypt);
}

}  // namespace

const CamelliaKernels* camelliaGfniAvx512Kernels() {
    static constexpr CamelliaKernels kKernels{encryptBlocks, decryptBlocks};
    const CpuFeatures& cpu = cpuFeatures();
    return cpu.gfni && cpu.avx512f && cpu.avx512bw ? &kKernels : nullptr;
}

}  // namespace tzo
