// The choice of the kernel set: what SDKVARNOK_KERNELS asks for where the
// processor can run it, the best set it can run otherwise, and, in the run
// that CI makes with the variable set, the set the library actually took.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "core/vector_kernels.h"

namespace {

using sdk::KernelSet;

struct Case {
    const char *description;
    const char *request;  // null: the variable is not set
    sdk::KernelSupport support;
    KernelSet expected;
};

constexpr sdk::KernelSupport kNone{};
constexpr sdk::KernelSupport kAvx2{true, false};
constexpr sdk::KernelSupport kAvx512{true, true};

const Case kCases[] = {
    {"not set: the best set", nullptr, kAvx512, KernelSet::kAvx512},
    {"not set, AVX2 only", nullptr, kAvx2, KernelSet::kAvx2},
    {"not set, no vector unit", nullptr, kNone, KernelSet::kPlain},
    {"plain forced on a vector unit", "plain", kAvx2, KernelSet::kPlain},
    {"avx2 where it runs", "avx2", kAvx2, KernelSet::kAvx2},
    {"avx2 below AVX-512", "avx2", kAvx512, KernelSet::kAvx2},
    {"avx512 where it runs", "avx512", kAvx512, KernelSet::kAvx512},
    {"avx512 without AVX-512: the best there is", "avx512", kAvx2, KernelSet::kAvx2},
    {"avx512 without any vector unit", "avx512", kNone, KernelSet::kPlain},
    {"avx2 where it cannot run: the best there is", "avx2", kNone, KernelSet::kPlain},
    {"unknown value: the best set", "sse9", kAvx512, KernelSet::kAvx512},
    {"empty value: the best set", "", kAvx2, KernelSet::kAvx2},
    {"names are exact: PLAIN forces nothing", "PLAIN", kAvx2, KernelSet::kAvx2},
};

TEST(KernelSet, RequestsAndFallbacks) {
    for (const Case &c : kCases) {
        EXPECT_EQ(sdk::ChooseKernelSet(c.request, c.support), c.expected) << c.description;
    }
}

TEST(KernelSet, TheChosenSetRunsHereAndFollowsTheVariable) {
    const sdk::KernelSupport support = sdk::DetectKernelSupport();
    const KernelSet active = sdk::ActiveKernelSet();
    EXPECT_TRUE(sdk::CanRun(active, support));
    EXPECT_EQ(active, sdk::ChooseKernelSet(std::getenv(sdk::kKernelSetVariable), support));
    RecordProperty("kernel_set", sdk::KernelSetName(active));
    if (const char *request = std::getenv(sdk::kKernelSetVariable);
        request != nullptr && std::string(request) == "plain") {
        EXPECT_EQ(active, KernelSet::kPlain);
    }
}

}  // namespace
