/*
 * Asks the processor through CPUID which instruction sets it has and XCR0 which register states
 * the operating system saves, and combines both into one set of flags. The first call of
 * cpuFeatures() runs detect(), and later calls return the stored result. On processors other than
 * x86 every flag stays false.
 */
#include "platform/cpu_features.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace tzo {

namespace {

#if defined(__x86_64__) || defined(__i386__)

// Run only when CPUID reports OSXSAVE, since xgetbv otherwise raises an invalid-opcode fault.
unsigned long long readXcr0() {
    unsigned int eax = 0;
    unsigned int edx = 0;
    __asm__ volatile("xgetbv" : "=a"(eax), "=d"(edx) : "c"(0));
    return (static_cast<unsigned long long>(edx) << 32) | eax;
}

CpuFeatures detect() {
    CpuFeatures f;
    unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) {
        return f;
    }
    const bool osxsave = (ecx & (1u << 27)) != 0;
    f.sse41 = (ecx & (1u << 19)) != 0;
    f.aesni = (ecx & (1u << 25)) != 0;
    const unsigned long long xcr0 = osxsave ? readXcr0() : 0;
    // With XCR0 at 0x07 the AVX flags may be set but no AVX-512 one; 0xE7 allows both.
    const bool ymmSaved = (xcr0 & 0x6) == 0x6;                // SSE and AVX state
    const bool zmmSaved = ymmSaved && (xcr0 & 0xE0) == 0xE0;  // opmask and ZMM state
    f.avx = ymmSaved && (ecx & (1u << 28)) != 0;

    if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) != 0) {
        f.avx2 = f.avx && (ebx & (1u << 5)) != 0;
        f.avx512f = zmmSaved && (ebx & (1u << 16)) != 0;
        f.avx512bw = f.avx512f && (ebx & (1u << 30)) != 0;
        f.avx512vl = f.avx512f && (ebx & (1u << 31)) != 0;
        f.avx512vbmi = f.avx512f && (ecx & (1u << 1)) != 0;
        f.avx512vbmi2 = f.avx512f && (ecx & (1u << 6)) != 0;
        f.bmi2 = (ebx & (1u << 8)) != 0;
        f.vaes = f.avx && (ecx & (1u << 9)) != 0;
        f.gfni = (ecx & (1u << 8)) != 0;
    }
    return f;
}

#else

CpuFeatures detect() {
    return {};
}

#endif

}  // namespace

const CpuFeatures& cpuFeatures() {
    static const CpuFeatures features = detect();
    return features;
}

}  // namespace tzo
