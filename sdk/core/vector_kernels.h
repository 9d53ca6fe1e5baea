// The kernel sets of the hot loops and the one place that picks one.
//
// Each hot loop has a plain form and, on x86 builds (32- and 64-bit) with GCC or Clang,
// instruction-set variants compiled with per-function target attributes,
// never for the whole library. The set is chosen once, at the first call of
// any fast form: the best the processor and the operating system can run, or
// the one named by the environment variable SDKVARNOK_KERNELS ("plain",
// "avx2", "avx512"). A named set the processor cannot run gives way to the
// best one it can, and so does a value of no known set: the variable never
// leads to an illegal instruction.
//
// Defined inline so that every module of the library (and every test that
// links only some of them) shares the one choice without a module of its own.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>

#if (defined(__x86_64__) || defined(_M_X64) || defined(__i386__) || defined(_M_IX86)) && \
    (defined(__GNUC__) || defined(__clang__))
#define SDK_HAVE_AVX2_KERNELS 1
#include <cpuid.h>
#else
#define SDK_HAVE_AVX2_KERNELS 0
#endif

namespace sdk {

// In increasing order of preference.
enum class KernelSet : int { kPlain = 0, kAvx2 = 1, kAvx512 = 2 };
inline constexpr int kKernelSetCount = 3;

inline constexpr const char *kKernelSetVariable = "SDKVARNOK_KERNELS";

// What the processor and the operating system let this process run.
struct KernelSupport {
    bool avx2 = false;
    bool avx512 = false;
};

inline const char *KernelSetName(KernelSet set) {
    switch (set) {
        case KernelSet::kAvx512: return "avx512";
        case KernelSet::kAvx2: return "avx2";
        case KernelSet::kPlain: break;
    }
    return "plain";
}

inline bool CanRun(KernelSet set, KernelSupport support) {
    switch (set) {
        case KernelSet::kAvx512: return support.avx512;
        case KernelSet::kAvx2: return support.avx2;
        case KernelSet::kPlain: break;
    }
    return true;
}

inline KernelSet BestKernelSet(KernelSupport support) {
    if (support.avx512) return KernelSet::kAvx512;
    if (support.avx2) return KernelSet::kAvx2;
    return KernelSet::kPlain;
}

// The set for a value of SDKVARNOK_KERNELS (null: not set).
inline KernelSet ChooseKernelSet(const char *request, KernelSupport support) {
    if (request != nullptr) {
        for (int i = 0; i < kKernelSetCount; ++i) {
            const auto set = static_cast<KernelSet>(i);
            if (std::strcmp(request, KernelSetName(set)) == 0 && CanRun(set, support)) return set;
        }
    }
    return BestKernelSet(support);
}

#if SDK_HAVE_AVX2_KERNELS
// The register state the operating system saves on a context switch (XCR0).
inline uint64_t SavedRegisterState() {
    uint32_t low = 0, high = 0;
    __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    return (static_cast<uint64_t>(high) << 32) | low;
}
#endif

// CPUID for the instructions, XGETBV for the operating system's saving of the
// YMM state (AVX2) and of the opmask and ZMM state as well (AVX-512).
inline KernelSupport DetectKernelSupport() {
    KernelSupport support;
#if SDK_HAVE_AVX2_KERNELS
    constexpr uint32_t kOsXsave = 1u << 27, kAvx = 1u << 28;                  // leaf 1, ECX
    constexpr uint32_t kAvx2 = 1u << 5;                                       // leaf 7, EBX
    constexpr uint32_t kAvx512F = 1u << 16, kAvx512Dq = 1u << 17;             // leaf 7, EBX
    constexpr uint32_t kAvx512Bw = 1u << 30, kAvx512Vl = 1u << 31;            // leaf 7, EBX
    constexpr uint64_t kYmmState = 0x6;    // SSE and AVX state
    constexpr uint64_t kZmmState = 0xE6;   // and opmask, ZMM0-15 upper halves, ZMM16-31
    uint32_t eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid_max(0, nullptr) < 7) return support;
    __cpuid(1, eax, ebx, ecx, edx);
    if ((ecx & kOsXsave) == 0 || (ecx & kAvx) == 0) return support;
    const uint64_t state = SavedRegisterState();
    __cpuid_count(7, 0, eax, ebx, ecx, edx);
    support.avx2 = (state & kYmmState) == kYmmState && (ebx & kAvx2) != 0;
    constexpr uint32_t kAvx512 = kAvx512F | kAvx512Dq | kAvx512Bw | kAvx512Vl;
    support.avx512 = support.avx2 && (state & kZmmState) == kZmmState && (ebx & kAvx512) == kAvx512;
#endif
    return support;
}

// The set every fast form runs, chosen at the first call and kept.
inline KernelSet ActiveKernelSet() {
    static const KernelSet set = ChooseKernelSet(std::getenv(kKernelSetVariable),
                                                 DetectKernelSupport());
    return set;
}

}  // namespace sdk
