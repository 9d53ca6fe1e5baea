// The fast group pairs of the display decimation against the plain form, bit
// for bit: every group length from 1 to a few registers and the lengths in
// use, on seeded random groups built so that extremes repeat, tie and land on
// every position (the overlapping last register included), in exact-size
// buffers so that a read past the last group shows under the sanitizers;
// every kernel set the processor can run.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "processing/decimate_fast.h"
#include "tests/support/kernel_sets.h"

namespace {

enum class Fill { FewValues, AnyWord, Constant, OneSpike };

std::vector<uint16_t> Groups(std::mt19937 &random, Fill fill, int32_t groupSamples,
                             int32_t groups) {
    std::vector<uint16_t> window(static_cast<size_t>(groupSamples) * groups);
    std::uniform_int_distribution<uint32_t> word(0, 0xFFFF);
    for (int32_t k = 0; k < groups; ++k) {
        uint16_t *group = window.data() + static_cast<size_t>(k) * groupSamples;
        const uint16_t base = static_cast<uint16_t>(word(random));
        for (int32_t i = 0; i < groupSamples; ++i) {
            switch (fill) {
                case Fill::FewValues:  // ties: each extreme occurs several times
                    group[i] = static_cast<uint16_t>(base + random() % 3);
                    break;
                case Fill::AnyWord:
                    group[i] = static_cast<uint16_t>(word(random));
                    break;
                case Fill::Constant:
                case Fill::OneSpike:
                    group[i] = base;
                    break;
            }
        }
        if (fill == Fill::OneSpike) {
            // One low or high spike at a position that walks through the group.
            group[k % groupSamples] = static_cast<uint16_t>(k % 2 == 0 ? 0 : 0xFFFF);
        }
    }
    return window;
}

TEST(DecimationFast, GroupPairsMatchThePlainForm) {
    RecordProperty("kernel_sets", kernel_sets::Names(kernel_sets::VectorSets()));
    std::mt19937 random(0x5EED0031);
    std::vector<int32_t> lengths;
    for (int32_t g = 1; g <= 70; ++g) lengths.push_back(g);
    for (int32_t g : {78, 80, 100}) lengths.push_back(g);
    const Fill fills[] = {Fill::FewValues, Fill::AnyWord, Fill::Constant, Fill::OneSpike};
    for (Fill fill : fills) {
        for (int32_t groupSamples : lengths) {
            const int32_t groups = 2 * groupSamples + 3;  // every spike position, both kinds
            const std::vector<uint16_t> window = Groups(random, fill, groupSamples, groups);
            std::vector<uint16_t> plain(2 * groups + 1, 0xA5A5);
            sdk::DecimateGroupsPlain(window.data(), groupSamples, groups, plain.data());
            for (sdk::KernelSet set : kernel_sets::VectorSets()) {
                std::vector<uint16_t> fast(2 * groups + 1, 0xA5A5);
                sdk::DecimateGroupsOf(set)(window.data(), groupSamples, groups, fast.data());
                ASSERT_EQ(fast, plain) << sdk::KernelSetName(set) << ", fill "
                                       << static_cast<int>(fill) << ", group of " << groupSamples;
            }
        }
    }
}

}  // namespace
