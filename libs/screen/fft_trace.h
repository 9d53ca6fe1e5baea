// A channel's spectrum from its calibrated frame, through the measurement
// library's spectrum (sdk_measure.h), and the power average over frames that
// the scope command's --fft-avg and the live view's averaging keep. Where the
// library is built without the spectrum (MEAS_HAS_SPECTRUM 0) every call
// answers MEAS_ERROR_OPTION and SpectrumAvailable() is false.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include <SDKVarnokDLL/sdk_measure.h>

namespace scope {

// The choices of a spectrum: window, unit, frames averaged.
struct SpectrumSettings {
    int32_t window = MEAS_WINDOW_BLACKMAN_HARRIS;
    int32_t unit = MEAS_SPECTRUM_DBFS;
    unsigned average = 1;  // frames power-averaged, 1 .. kMaxSpectrumAverage
};
constexpr unsigned kMaxSpectrumAverage = 1000;
constexpr uint32_t kSpectrumPeaks = 10;  // lines listed per channel

// One channel's spectrum as the screen and the outputs read it.
struct ChannelSpectrum {
    bool valid = false;              // computed; otherwise error says why
    int32_t error = MEAS_OK;         // the library's code when not valid
    std::vector<double> magnitude;   // count/2 + 1 bins, in the unit
    std::vector<MeasSpectrumPeak> peaks;  // largest first
    MeasSpectrumResult result{};
    uint32_t samples = 0;            // the record's samples the spectrum took
};

bool SpectrumAvailable();

// Token and label of a unit ("dbfs", "dBFS") and a window ("blackmanharris",
// "Blackman-Harris"); the tokens are those of the Python package.
const char *SpectrumUnitToken(int32_t unit);
const char *SpectrumUnitLabel(int32_t unit);
int32_t SpectrumUnitByToken(const std::string &token);  // -1 when unknown
const char *WindowLabel(int32_t window);
// A window's token ("blackmanharris", the measurement library's name) and the
// window of a token (-1 when unknown, and always without the spectrum).
const char *WindowToken(int32_t window);
int32_t WindowByToken(const std::string &token);

// The samples a frame of `codes` gives the spectrum: from kFirstMeasuredSample
// (the first two copy the third), the longest length the library takes.
std::span<const uint16_t> SpectrumSamples(std::span<const uint16_t> codes);

// The trace of a frame as the spectrum reads it (see MeasureChannel).
MeasTrace SpectrumTraceOf(std::span<const uint16_t> codes, uint16_t zeroLevel, uint16_t gainWord,
                          double voltsPerDiv, double sampleInterval);

// A power average per channel over the frames added since the last Reset. A
// frame whose settings differ from those of the frames before (another
// length, time base, full scale or window) starts the average again, from
// that frame. Cumulative: every frame added counts (the scope command adds
// the last --fft-avg frames of its run). Sliding: only the latest
// settings.average frames count, each frame's power kept until it drops out
// (the live view; at most kMaxSlidingAverage frames).
constexpr unsigned kMaxSlidingAverage = 64;

class SpectrumAverager {
public:
    enum class Kind { Cumulative, Sliding };
    explicit SpectrumAverager(Kind kind) : kind_(kind) {}
    void Reset();
    // Adds one frame of a channel (0 or 1); false with the library's code in
    // error when the frame cannot be taken (the average is then unchanged).
    bool Add(int channel, const MeasTrace &trace, const SpectrumSettings &settings, int32_t &error);
    // The averaged spectrum of a channel, or not valid when no frame was added.
    ChannelSpectrum Result(int channel, const SpectrumSettings &settings) const;
    unsigned frames(int channel) const;

private:
    // One frame's power (sliding), or the sum of every frame's (cumulative).
    struct Block {
        MeasSpectrumAverage average{};
        std::vector<double> power;
    };
    struct Channel {
        std::vector<Block> blocks;  // cumulative: one; sliding: oldest first
    };
    static bool SameSettings(const MeasSpectrumAverage &a, const MeasSpectrumAverage &b);

    Kind kind_;
    std::array<Channel, 2> channels_;
};

// The spectrum of one frame (no average).
ChannelSpectrum SpectrumOfFrame(const MeasTrace &trace, const SpectrumSettings &settings);

}  // namespace scope
