// The renderer's fast form against its plain form (each sample through
// FrontEndVolts and RandomVolts), word for word: every waveform, coupling and
// bandwidth, with and without noise, at frame and live-read sample times, on
// the clock near its start and far along, over lengths with odd tails. The
// fast form is the AVX2 one where the processor has it, the scalar one under
// SDKVARNOK_KERNELS=plain (both runs in the test scripts).
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "simulator/frame_render.h"
#include "simulator/signal_model.h"

namespace sim {
namespace {

struct Case {
    const char *what;
    SampleTimes times;
};

// A frame (trigger sample 5120 at 125 MS/s), live reads (newest sample
// first) at a roll time base and at a fast one, and a read hours into a run.
const Case kTimes[] = {
    {"frame at 125 MS/s", {0.0123, 1.0 / 125e6, 5120, 0}},
    {"live read at 10 kS/s", {3.217, -1.0 / 1e4, 1, 1}},
    {"live read at 250 MS/s", {0.5, -1.0 / 250e6, 1, 1}},
    {"live read after 30 h at 2.5 kS/s", {108000.123, -1.0 / 2.5e3, 1, 1}},
};

ChannelPicture Picture(int waveform, uint16_t coupling, double bandwidthHz, double noiseVrms,
                       std::mt19937 &rng) {
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    ChannelPicture picture;
    picture.captured = true;
    picture.signal.waveform = waveform;
    picture.signal.frequencyHz = 10.0 + 2e4 * unit(rng);
    picture.signal.amplitudeVpp = 0.1 + 6.0 * unit(rng);
    picture.signal.offsetV = unit(rng) - 0.5;
    picture.signal.phaseDegrees = 720.0 * unit(rng) - 360.0;
    picture.signal.dutyCycle = unit(rng);
    picture.signal.noiseVrms = noiseVrms;
    picture.coupling = coupling;
    picture.voltsPerDiv = 0.5;
    picture.gain = 1.012;
    picture.bandwidthHz = bandwidthHz;
    return picture;
}

void ExpectSameWords(const ChannelPicture &picture, uint16_t zeroLevel, const SampleTimes &times,
                     uint32_t n, const char *what) {
    const NoiseKey key{7, 1, 0, 42};
    std::vector<uint16_t> fast(n + 1, 0xBEEF), plain(n + 1, 0xBEEF);
    RenderChannel(picture, zeroLevel, key, times, fast.data(), n);
    RenderChannelPlain(picture, zeroLevel, key, times, plain.data(), n);
    ASSERT_EQ(fast, plain) << what << ", waveform " << picture.signal.waveform << ", coupling "
                           << picture.coupling << ", bandwidth " << picture.bandwidthHz
                           << ", noise " << picture.signal.noiseVrms << ", n " << n;
    EXPECT_EQ(fast[n], 0xBEEF) << "a word past the end was written";
}

TEST(FrameRenderTest, FastFormGivesThePlainFormsWords) {
    std::mt19937 rng(2027);
    for (const Case &c : kTimes) {
        for (int waveform = SIM_WAVE_SINE; waveform <= SIM_WAVE_NOISE; ++waveform) {
            for (uint16_t coupling : {kCouplingDc, kCouplingAc, kCouplingGround, uint16_t{9}}) {
                for (double bandwidth : {0.0, 5e3}) {
                    for (double noise : {0.0, 0.02}) {
                        const ChannelPicture picture = Picture(waveform, coupling, bandwidth, noise, rng);
                        ExpectSameWords(picture, 118, c.times, 10240, c.what);
                        for (uint32_t n : {1u, 2u, 255u, 257u, 513u}) {
                            ExpectSameWords(picture, 140, c.times, n, c.what);
                        }
                    }
                }
            }
        }
    }
}

// Codes that fall on a half-integer (a sine at its zero crossings over an
// offset of half a code), the screen's edges and far beyond them (an
// amplitude of a thousand screens), on either side of the converter's range.
TEST(FrameRenderTest, CodesAtRoundingEdgesAndBeyondTheRangeMatch) {
    std::mt19937 rng(5);
    struct Edge {
        const char *what;
        double offsetV, amplitudeVpp;
        uint16_t zeroLevel;
    };
    const Edge edges[] = {
        {"half a code above the 0 V line", 0.5 / 64.0, 2.0, 128},
        {"swing past both ends", 0.0, 9.0, 128},
        {"a thousand screens", 0.3, 4000.0, 128},
        {"0 V line at code 0", 0.5 / 64.0, 1.0, 255},
        {"0 V line beyond the top", 0.0, 1.0, 0},
    };
    for (const Edge &e : edges) {
        for (const Case &c : kTimes) {
            ChannelPicture picture = Picture(SIM_WAVE_SINE, kCouplingDc, 0.0, 0.0, rng);
            picture.gain = 1.0;
            picture.signal.offsetV = e.offsetV;
            picture.signal.amplitudeVpp = e.amplitudeVpp;
            picture.signal.phaseDegrees = 0.0;
            picture.signal.frequencyHz = 1000.0;
            ExpectSameWords(picture, e.zeroLevel, c.times, 10240, e.what);
        }
    }
}

}  // namespace
}  // namespace sim
