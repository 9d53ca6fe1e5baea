#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include <SDKVarnokDLL/sdk_api.h>
#include "processing/decimate.h"
#include "tests/oracles/plain_decimate.h"
#include "tests/sdk/processing/processing_checks.h"
#include "tests/sdk/processing/random_frames.h"

namespace {

using testframes::MakeFrame;
using testframes::SameWords;
using testframes::Shape;

size_t RecordLength(uint16_t bufferSize) { return bufferSize == 10 ? 10240 : 32768; }

TEST(DecimationWindow, ByRecordLengthAndTimeBase) {
    struct Case {
        uint16_t bufferSize, timeDiv;
        double w;
        int32_t n, g;
    };
    const Case cases[] = {
        {10, 23, 97.5, 9750, 39}, {10, 24, 100, 10000, 40}, {10, 13, 100, 10000, 40},
        {10, 5, 100, 10000, 40},  {0, 13, 250, 25000, 100}, {3, 16, 250, 25000, 100},
        {0, 19, 250, 25000, 100}, {0, 22, 250, 25000, 100}, {0, 14, 200, 20000, 80},
        {3, 15, 200, 20000, 80},  {0, 17, 200, 20000, 80},  {0, 18, 200, 20000, 80},
        {0, 20, 200, 20000, 80},  {0, 21, 200, 20000, 80},  {3, 23, 200, 20000, 80},
        {0, 24, 195, 19500, 78},  {0, 12, 100, 10000, 40},  {0, 25, 100, 10000, 40},
        {0, 0, 100, 10000, 40},   {11, 65535, 100, 10000, 40},
    };
    for (const Case &c : cases) {
        const sdk::DecimationWindow w = sdk::ChooseDecimationWindow(c.timeDiv, c.bufferSize);
        EXPECT_EQ(w.samplesPerPercent, c.w) << c.bufferSize << "/" << c.timeDiv;
        EXPECT_EQ(w.samples, c.n) << c.bufferSize << "/" << c.timeDiv;
        EXPECT_EQ(w.groupSamples, c.g) << c.bufferSize << "/" << c.timeDiv;
    }
}

TEST(GetDisplayData, CutsTheWindowAroundTheTrigger) {
    struct Case {
        uint16_t bufferSize, timeDiv, hTriggerPos;
        int first;
        int group;
    };
    const Case cases[] = {
        {10, 5, 0, 0, 40},          {10, 5, 50, 120, 40},   {10, 5, 100, 240, 40},
        {10, 23, 100, 490, 39},     {10, 23, 1, 5, 39},     {0, 13, 50, 3884, 100},
        {3, 24, 100, 13268, 78},    {0, 12, 0, 0, 40},      {0, 12, 100, 22768, 40},
        {10, 5, 101, 240, 40},      {0, 24, 65535, 13268, 78},
    };
    for (const Case &c : cases) {
        // Sample i holds i: each pair is its group's first and last sample.
        std::vector<uint16_t> record(RecordLength(c.bufferSize));
        for (size_t i = 0; i < record.size(); ++i) record[i] = static_cast<uint16_t>(i);
        const ControlData control{0, 2, c.timeDiv, c.hTriggerPos, c.bufferSize, 0};
        std::vector<uint16_t> points(500);
        EXPECT_EQ(sdGetDisplayData(&control, points.data(), record.data()), 1);
        std::vector<uint16_t> expected(500);
        for (int k = 0; k < 250; ++k) {
            expected[2 * k] = static_cast<uint16_t>(c.first + k * c.group);
            expected[2 * k + 1] = static_cast<uint16_t>(c.first + k * c.group + c.group - 1);
        }
        EXPECT_TRUE(SameWords(expected, points))
            << c.bufferSize << "/" << c.timeDiv << "/" << c.hTriggerPos;
    }
}

TEST(GetDisplayData, PairsKeepTheOrderOfTheirExtremes) {
    struct Case {
        const char *description;
        std::vector<uint16_t> group;  // the first samples; the rest repeat the last
        uint16_t first, second;
    };
    const Case cases[] = {
        {"constant group", {7}, 7, 7},
        {"maximum first", {9, 6, 7, 5, 6}, 9, 5},
        {"minimum first", {5, 6, 9, 8}, 5, 9},
        {"alternating: first occurrences count", {5, 9, 5, 9, 5, 9}, 5, 9},
        {"a later repeat of the minimum", {3, 3, 1, 7, 7, 1, 4}, 1, 7},
        {"words above 255 compare unsigned", {300, 5, 70}, 300, 5},
        {"extremes at both ends", {9, 8, 8, 8, 1}, 9, 1},
    };
    for (const Case &c : cases) {
        // Short record, time base 5, 0 %: group 0 is samples 0..39.
        std::vector<uint16_t> record(10240, 100);
        for (int i = 0; i < 40; ++i) {
            record[i] = i < static_cast<int>(c.group.size()) ? c.group[i] : c.group.back();
        }
        const ControlData control{0, 2, 5, 0, 10, 0};
        uint16_t points[500];
        sdGetDisplayData(&control, points, record.data());
        EXPECT_EQ(points[0], c.first) << c.description;
        EXPECT_EQ(points[1], c.second) << c.description;
        EXPECT_EQ(points[2], 100) << c.description;
    }
}

TEST(DecimationMatchesPlain, EveryTimeBasePositionAndRecordLength) {
    uint32_t seed = 77;
    const Shape shapes[] = {Shape::ClippedSine, Shape::Steps, Shape::Noise, Shape::WideWords};
    for (uint16_t bufferSize : {10, 0, 3}) {
        for (uint16_t timeDiv = 0; timeDiv <= 25; ++timeDiv) {
            ++seed;
            const size_t length = RecordLength(bufferSize);
            const std::vector<uint16_t> record = MakeFrame(shapes[seed % 4], seed, length, length);
            std::vector<uint16_t> positions;
            for (uint16_t p = 0; p <= 100; ++p) positions.push_back(p);
            for (uint16_t p : {101, 300, 65535}) positions.push_back(p);
            for (uint16_t pos : positions) {
                std::vector<uint16_t> expected(500), actual(500);
                plain::DecimateForDisplay(timeDiv, pos, expected.data(), record.data(), bufferSize);
                const ControlData control{0, 2, timeDiv, pos, bufferSize, 0};
                ASSERT_EQ(sdGetDisplayData(&control, actual.data(), record.data()), 1);
                ASSERT_TRUE(SameWords(expected, actual))
                    << bufferSize << "/" << timeDiv << "/" << pos;
            }
        }
    }
}

}  // namespace
