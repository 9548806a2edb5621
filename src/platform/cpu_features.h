#pragma once

namespace tzo {

// Instruction-set extensions that the accelerated cipher and text paths use. A
// feature counts only when both the processor offers it and the operating
// system saves the registers it needs.
struct CpuFeatures {
    bool sse41 = false;
    bool aesni = false;
    bool avx = false;
    bool avx2 = false;
    bool avx512f = false;
    bool avx512bw = false;
    bool avx512vl = false;
    bool avx512vbmi = false;   // byte permutes across the register
    bool avx512vbmi2 = false;  // byte compress and expand
    bool bmi2 = false;
    bool vaes = false;
    bool gfni = false;
};

// Detected once; later calls return the same answer.
const CpuFeatures& cpuFeatures();

}  // namespace tzo
