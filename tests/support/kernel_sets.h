// The kernel sets beside the plain one that this processor can run. The
// kernel tests compare each of them with the plain forms, whichever set the
// library itself chose (SDKVARNOK_KERNELS).
#pragma once

#include <string>
#include <vector>

#include "core/vector_kernels.h"

namespace kernel_sets {

inline std::vector<sdk::KernelSet> VectorSets() {
    const sdk::KernelSupport support = sdk::DetectKernelSupport();
    std::vector<sdk::KernelSet> sets;
    for (int i = 1; i < sdk::kKernelSetCount; ++i) {
        const auto set = static_cast<sdk::KernelSet>(i);
#if defined(SDK_TEST_AVX512_EMULATED)
        if (set == sdk::KernelSet::kAvx512) {
            sets.push_back(set);
            continue;
        }
#endif
        if (sdk::CanRun(set, support)) sets.push_back(set);
    }
    return sets;
}

// "avx2 avx512": what a test compared, for its report.
inline std::string Names(const std::vector<sdk::KernelSet> &sets) {
    std::string names;
    for (sdk::KernelSet set : sets) {
        names += (names.empty() ? "" : " ") + std::string(sdk::KernelSetName(set));
    }
    return names.empty() ? "none" : names;
}

}  // namespace kernel_sets
