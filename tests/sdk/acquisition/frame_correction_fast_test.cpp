// The fast readout passes against their plain forms, bit for bit, on seeded
// random runs of every length up to a few vector widths and of whole frames,
// at every misalignment of the run's start; every kernel set the processor
// can run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "acquisition/frame_correction.h"
#include "tests/support/kernel_sets.h"

namespace {

// Lengths around the eight- and sixteen-sample steps, and the two records'
// corrected spans (samples 1..n-1).
std::vector<size_t> Lengths() {
    std::vector<size_t> lengths;
    for (size_t n = 0; n <= 40; ++n) lengths.push_back(n);
    for (size_t n : {63u, 64u, 65u, 1000u, 10239u, 32767u}) lengths.push_back(n);
    return lengths;
}

struct Words {
    const char *description;
    uint32_t low, high;
};
// Converter codes, words just around the clamp limits, and any 16-bit word
// (negative as signed, or far enough out that the correction wraps 16 bits).
const Words kWordRanges[] = {
    {"codes", 0, 255},
    {"around the rails", 0xFFF0, 0x0110},  // wraps: 65520..65535, 0..272
    {"any word", 0, 0xFFFF},
};

std::vector<uint16_t> RandomWords(std::mt19937 &random, const Words &range, size_t n) {
    const uint32_t span = (range.high - range.low) & 0xFFFF;
    std::uniform_int_distribution<uint32_t> pick(0, span);
    std::vector<uint16_t> words(n);
    for (uint16_t &w : words) w = static_cast<uint16_t>(range.low + pick(random));
    return words;
}

TEST(FrameCorrectionFast, CorrectAndClampMatchesThePlainForm) {
    RecordProperty("kernel_sets", kernel_sets::Names(kernel_sets::VectorSets()));
    std::mt19937 random(0x5EED0011);
    std::uniform_int_distribution<uint32_t> word(0, 0xFFFF);
    // Gains as calibration words / 10000 stores them, and a few of note.
    std::vector<float> gains = {0.0f, 1.0f, 1.05f, 0.95f, 6.5535f, 1e-4f};
    for (int i = 0; i < 6; ++i) gains.push_back(static_cast<float>(word(random)) / 10000.0f);
    const uint16_t zeroLevels[] = {0, 1, 127, 128, 200, 255, 256, 40000, 0xFFFF};

    for (const Words &range : kWordRanges) {
        for (size_t n : Lengths()) {
            for (size_t offset = 0; offset < 4; ++offset) {
                const float gain = gains[random() % gains.size()];
                const uint16_t zero = zeroLevels[random() % std::size(zeroLevels)];
                SCOPED_TRACE(::testing::Message() << range.description << ", length " << n
                                                  << ", offset " << offset << ", gain " << gain
                                                  << ", zero level " << zero);
                const std::vector<uint16_t> raw = RandomWords(random, range, n + offset + 1);
                std::vector<uint16_t> plain = raw;
                sdk::CorrectAndClampPlain(plain.data() + offset, n, zero, gain);
                for (sdk::KernelSet set : kernel_sets::VectorSets()) {
                    std::vector<uint16_t> fast = raw;
                    sdk::CorrectionKernelsOf(set).correctAndClamp(fast.data() + offset, n, zero,
                                                                  gain);
                    ASSERT_EQ(fast, plain) << sdk::KernelSetName(set);
                }
            }
        }
    }
}

// Every 16-bit word for (zero level, gain) pairs at and beyond the ends of
// their ranges. A long run of converter codes is looked up in a table built
// for the pair; a run of 32 that holds any other word is computed. In
// increasing order the codes 0..255 fill whole runs of their own (the table)
// and every other word is computed; shuffled, nearly every run mixes both, so
// the codes go through the computed arithmetic as well.
TEST(FrameCorrectionFast, CorrectAndClampMatchesThePlainFormForEveryWord) {
    RecordProperty("kernel_sets", kernel_sets::Names(kernel_sets::VectorSets()));
    struct Pair {
        uint16_t zeroLevel;
        float gain;
    };
    const Pair pairs[] = {
        {128, 1.05f},    {120, 0.97f},   {0, 1.0f},       {255, 6.5535f}, {0xFFFF, 6.5535f},
        {256, 0.0f},     {40000, 1e-4f}, {1, 1e-30f},     {200, -1.0f},   {0xFFFF, 0.0001f},
        {0, 6.5535f},    {255, 0.5f},
    };
    std::vector<uint16_t> ascending(0x10000);
    for (size_t w = 0; w < ascending.size(); ++w) ascending[w] = static_cast<uint16_t>(w);
    std::vector<uint16_t> shuffled = ascending;
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(0x5EED0013));
    // Codes alone, each in many runs and at every position of a run.
    std::vector<uint16_t> codes(4096 + 7);
    for (size_t i = 0; i < codes.size(); ++i) codes[i] = static_cast<uint16_t>((i * 37) & 0xFF);
    const struct {
        const char *description;
        const std::vector<uint16_t> &words;
    } orders[] = {{"ascending", ascending}, {"shuffled", shuffled}, {"codes only", codes}};

    for (const Pair &pair : pairs) {
        for (const auto &order : orders) {
            SCOPED_TRACE(::testing::Message() << order.description << ", zero level "
                                              << pair.zeroLevel << ", gain " << pair.gain);
            std::vector<uint16_t> plain = order.words;
            sdk::CorrectAndClampPlain(plain.data(), plain.size(), pair.zeroLevel, pair.gain);
            for (sdk::KernelSet set : kernel_sets::VectorSets()) {
                std::vector<uint16_t> fast = order.words;
                sdk::CorrectionKernelsOf(set).correctAndClamp(fast.data(), fast.size(),
                                                              pair.zeroLevel, pair.gain);
                ASSERT_EQ(fast, plain) << sdk::KernelSetName(set);
            }
        }
    }
}

TEST(FrameCorrectionFast, ClampMatchesThePlainForm) {
    std::mt19937 random(0x5EED0012);
    for (const Words &range : kWordRanges) {
        for (size_t n : Lengths()) {
            for (size_t offset = 0; offset < 4; ++offset) {
                SCOPED_TRACE(::testing::Message() << range.description << ", length " << n
                                                  << ", offset " << offset);
                const std::vector<uint16_t> raw = RandomWords(random, range, n + offset + 1);
                std::vector<uint16_t> plain = raw;
                sdk::ClampPlain(plain.data() + offset, n);
                for (sdk::KernelSet set : kernel_sets::VectorSets()) {
                    std::vector<uint16_t> fast = raw;
                    sdk::CorrectionKernelsOf(set).clamp(fast.data() + offset, n);
                    ASSERT_EQ(fast, plain) << sdk::KernelSetName(set);
                }
            }
        }
    }
}

}  // namespace
