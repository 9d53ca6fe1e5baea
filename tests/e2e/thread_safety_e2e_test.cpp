// The exports documented as thread-safe, run from several threads at once on
// buffers of their own, give what one thread alone gives. Under
// ThreadSanitizer (tsan preset) this also shows that the kernels' one-time
// choice and every other piece of shared state are free of races.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <thread>
#include <vector>

#include <SDKVarnokDLL/sdk_api.h>

namespace {

constexpr int kThreads = 4;
constexpr int kRounds = 20;

struct Results {
    std::vector<uint16_t> display = std::vector<uint16_t>(SDK_DISPLAY_POINTS);
    std::vector<uint16_t> aligned = std::vector<uint16_t>(SDK_LONG_RECORD_SAMPLES);
    uint16_t found = 0;
    double timePerDiv = 0.0;
    double rate = 0.0;
    bool operator==(const Results &) const = default;
};

// A noisy sine record that crosses mid-scale rising now and then.
std::vector<uint16_t> SineRecord(int seed) {
    std::vector<uint16_t> record(SDK_LONG_RECORD_SAMPLES);
    for (size_t i = 0; i < record.size(); ++i) {
        double phase = (static_cast<double>(i) + seed * 37) * 0.0031;
        record[i] = static_cast<uint16_t>(128 + std::lround(100 * std::sin(phase)) + (i * 7 % 5));
    }
    return record;
}

Results Work(int seed) {
    Results r;
    std::vector<uint16_t> record = SineRecord(seed);
    ControlData control = {0, 2, static_cast<uint16_t>(13 + seed % 4), 50, 0, 0};
    sdGetDisplayData(&control, r.display.data(), record.data());
    r.found = sdSoftFindTriggerPoint(30, 0, 128, 0, record.data());
    r.aligned = record;
    r.rate = sdDisplaySampling(1, 1, 0, static_cast<uint16_t>(seed % 25), 0, &r.timePerDiv);
    return r;
}

TEST(ThreadSafety, ThreadSafeExportsGiveTheSameResultsOnManyThreads) {
    // The threads make the process's first calls, so that any one-time choice
    // inside the library happens while they race; one thread alone then gives
    // the expected results.
    std::vector<std::vector<Results>> seen(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &seen] {
            for (int round = 0; round < kRounds; ++round) seen[t].push_back(Work(t));
        });
    }
    for (std::thread &thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) {
        const Results expected = Work(t);
        for (int round = 0; round < kRounds; ++round) {
            EXPECT_TRUE(seen[t][round] == expected) << "thread " << t << ", round " << round;
        }
    }
}

}  // namespace
