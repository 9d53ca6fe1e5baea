/*
 * Prepares captured sample codes for the measurement library and gets magnitude spectra and peaks
 * back, from one frame or from an average over several. SpectrumTraceOf trims the codes and wraps
 * them as a trace, which goes either to SpectrumOfFrame or to SpectrumAverager's Add, with Result
 * called later for the averaged spectrum. The averager keeps power sums in blocks per channel, and
 * they persist between calls until Reset or a change of settings. When the library is built
 * without spectrum support, a second set of definitions keeps the same interface and reports
 * MEAS_ERROR_OPTION.
 */
#include "screen/fft_trace.h"

#include <algorithm>

#include "screen/measurements.h"

namespace scope {
namespace {

struct UnitName {
    int32_t unit;
    const char *token;
    const char *label;
};
// Lookups use the unit as the index, so the rows must stay in the order of the unit constants.
constexpr UnitName kUnits[MEAS_SPECTRUM_UNIT_COUNT] = {
    {MEAS_SPECTRUM_VRMS, "vrms", "Vrms"},
    {MEAS_SPECTRUM_DBV, "dbv", "dBV"},
    {MEAS_SPECTRUM_DBFS, "dbfs", "dBFS"},
    {MEAS_SPECTRUM_V_PER_RTHZ, "v_per_rthz", "V/\u221AHz"},
};

// Indexed by window number, so the order must match the library's window constants.
constexpr const char *kWindowLabels[MEAS_WINDOW_COUNT] = {"Rectangular", "Hann",
                                                          "Blackman-Harris", "Flat-top"};

#if MEAS_HAS_SPECTRUM
MeasSpectrumOptions OptionsOf(const SpectrumSettings &settings) {
    MeasSpectrumOptions options{};
    // The library's defaults go in first, so that options with no counterpart in the settings hold
    // defined values.
    measDefaultSpectrumOptions(&options);
    options.window = settings.window;
    options.unit = settings.unit;
    return options;
}

// Bins of a record of `count` samples.
uint32_t BinsOf(uint32_t count) { return count / 2 + 1; }
#endif

}  // namespace

bool SpectrumAvailable() { return MEAS_HAS_SPECTRUM != 0; }

const char *SpectrumUnitToken(int32_t unit) {
    return unit >= 0 && unit < MEAS_SPECTRUM_UNIT_COUNT ? kUnits[unit].token : "?";
}
const char *SpectrumUnitLabel(int32_t unit) {
    return unit >= 0 && unit < MEAS_SPECTRUM_UNIT_COUNT ? kUnits[unit].label : "?";
}
// The match is exact, case included; an unknown token gives -1, which the unit lookups above
// answer with "?".
int32_t SpectrumUnitByToken(const std::string &token) {
    for (const UnitName &u : kUnits) {
        if (token == u.token) return u.unit;
    }
    return -1;
}
const char *WindowLabel(int32_t window) {
    return window >= 0 && window < MEAS_WINDOW_COUNT ? kWindowLabels[window] : "?";
}

const char *WindowToken(int32_t window) {
#if MEAS_HAS_SPECTRUM
    const char *name = measWindowName(window);
    return name ? name : "?";
#else
    (void)window;
    return "?";
#endif
}

int32_t WindowByToken(const std::string &token) {
#if MEAS_HAS_SPECTRUM
    const int32_t window = measWindowByName(token.c_str());
    // Folds the library's negative results into the single value -1.
    return window < 0 ? -1 : window;
#else
    (void)token;
    return -1;
#endif
}

std::span<const uint16_t> SpectrumSamples(std::span<const uint16_t> codes) {
    // Also guards the subspan below, whose offset must not exceed the size.
    if (codes.size() <= kFirstMeasuredSample) return {};
    const auto samples = codes.subspan(kFirstMeasuredSample);
#if MEAS_HAS_SPECTRUM
    // The library decides how many samples it can use, and the surplus is cut from the end. The
    // result is a view into codes, not a copy.
    return samples.first(measSpectrumFitLength(static_cast<uint32_t>(samples.size())));
#else
    return samples.first(0);
#endif
}

// The trace points into the caller's codes, so they must outlive its use. A record too short to
// measure gives a count of zero.
MeasTrace SpectrumTraceOf(std::span<const uint16_t> codes, uint16_t zeroLevel, uint16_t gainWord,
                          double voltsPerDiv, double sampleInterval) {
    const std::span<const uint16_t> samples = SpectrumSamples(codes);
    return MeasTrace{samples.data(), static_cast<uint32_t>(samples.size()), zeroLevel, gainWord,
                     voltsPerDiv, sampleInterval};
}

#if MEAS_HAS_SPECTRUM

ChannelSpectrum SpectrumOfFrame(const MeasTrace &trace, const SpectrumSettings &settings) {
    ChannelSpectrum out;
    const MeasSpectrumOptions options = OptionsOf(settings);
    // The library writes into these buffers, so they need their full size before the call: 1000
    // samples take 501 bins.
    out.magnitude.assign(BinsOf(trace.count), 0.0);
    out.peaks.assign(kSpectrumPeaks, MeasSpectrumPeak{});
    out.error = measSpectrum(&trace, &options, out.magnitude.data(),
                             static_cast<uint32_t>(out.magnitude.size()), out.peaks.data(),
                             kSpectrumPeaks, &out.result);
    out.valid = out.error == MEAS_OK;
    // A failed spectrum leaves with empty arrays and the error code, so no half-filled data
    // reaches the plot.
    if (!out.valid) {
        out.magnitude.clear();
        out.peaks.clear();
        return out;
    }
    // Drops the unused entries, so that a loop over peaks meets just the ones found.
    out.peaks.resize(out.result.peakCount);
    out.samples = trace.count;
    return out;
}

void SpectrumAverager::Reset() {
    for (Channel &c : channels_) c.blocks.clear();
}

// The unit is not compared, so switching units keeps the gathered frames; Result applies the unit
// when it is called.
bool SpectrumAverager::SameSettings(const MeasSpectrumAverage &a, const MeasSpectrumAverage &b) {
    return a.count == b.count && a.window == b.window && a.sampleInterval == b.sampleInterval &&
           a.fullScale == b.fullScale;
}

bool SpectrumAverager::Add(int channel, const MeasTrace &trace, const SpectrumSettings &settings,
                           int32_t &error) {
    // The channel must be a valid index into channels_.
    Channel &c = channels_[static_cast<size_t>(channel)];
    const MeasSpectrumOptions options = OptionsOf(settings);
    // The frame goes into a block of its own first, so that a refused frame
    // changes nothing and a frame of other settings can be told apart.
    Block frame;
    frame.power.assign(BinsOf(trace.count), 0.0);
    error = measSpectrumAverageReset(&frame.average, frame.power.data(),
                                     static_cast<uint32_t>(frame.power.size()));
    if (error == MEAS_OK) error = measSpectrumAverageAdd(&frame.average, &trace, &options);
    if (error != MEAS_OK) return false;
    // Powers gathered under other settings cannot be summed with this frame, so the history starts
    // over. Comparing the front block is enough, because this line keeps the blocks alike.
    if (!c.blocks.empty() && !SameSettings(c.blocks.front().average, frame.average)) c.blocks.clear();
    if (kind_ == Kind::Sliding) {
        // Room is made before the new frame goes in. With an average of 4 and four blocks held,
        // one is dropped and the new one makes four again; if the setting falls to 2, three are
        // dropped at once.
        const size_t keep = std::clamp<size_t>(settings.average, 1, kMaxSlidingAverage);
        while (c.blocks.size() >= keep) c.blocks.erase(c.blocks.begin());
        c.blocks.push_back(std::move(frame));
        // The average holds a raw pointer to its power buffer, so after the move it is set to the
        // buffer the stored block owns.
        c.blocks.back().average.power = c.blocks.back().power.data();
        return true;
    }
    if (c.blocks.empty()) {
        c.blocks.push_back(std::move(frame));
        c.blocks.back().average.power = c.blocks.back().power.data();
        return true;
    }
    // Same settings: this second add cannot be refused.
    Block &sum = c.blocks.front();
    // Outside sliding mode one block collects the frames. The trial block has served its purpose
    // by now, and the trace is added a second time, straight into the sum.
    sum.average.power = sum.power.data();
    error = measSpectrumAverageAdd(&sum.average, &trace, &options);
    return error == MEAS_OK;
}

unsigned SpectrumAverager::frames(int channel) const {
    unsigned frames = 0;
    // A sliding block counts one frame and the summing block counts many, so adding them up serves
    // both modes.
    for (const Block &b : channels_[static_cast<size_t>(channel)].blocks) frames += b.average.frames;
    return frames;
}

ChannelSpectrum SpectrumAverager::Result(int channel, const SpectrumSettings &settings) const {
    ChannelSpectrum out;
    const Channel &c = channels_[static_cast<size_t>(channel)];
    if (c.blocks.empty()) {
        out.error = MEAS_ERROR_SAMPLE_COUNT;
        return out;
    }
    // The frames' powers summed into one average over a buffer of our own.
    MeasSpectrumAverage sum = c.blocks.front().average;
    std::vector<double> power = c.blocks.front().power;
    for (size_t i = 1; i < c.blocks.size(); ++i) {
        const Block &b = c.blocks[i];
        // The sizes agree because Add keeps just blocks with equal sample counts.
        for (size_t k = 0; k < power.size(); ++k) power[k] += b.power[k];
        sum.frames += b.average.frames;
        sum.clipped += b.average.clipped;
    }
    sum.power = power.data();
    const MeasSpectrumOptions options = OptionsOf(settings);
    out.magnitude.assign(power.size(), 0.0);
    out.peaks.assign(kSpectrumPeaks, MeasSpectrumPeak{});
    out.error = measSpectrumAverageResult(&sum, &options, out.magnitude.data(),
                                          static_cast<uint32_t>(out.magnitude.size()),
                                          out.peaks.data(), kSpectrumPeaks, &out.result);
    out.valid = out.error == MEAS_OK;
    if (!out.valid) {
        out.magnitude.clear();
        out.peaks.clear();
        return out;
    }
    out.peaks.resize(out.result.peakCount);
    // The length of one frame, not the total over the averaged frames.
    out.samples = sum.count;
    return out;
}

#else  // the measurement library has no spectrum

// Without spectrum support the result stays invalid, with the error telling why.
ChannelSpectrum SpectrumOfFrame(const MeasTrace &, const SpectrumSettings &) {
    ChannelSpectrum out;
    out.error = MEAS_ERROR_OPTION;
    return out;
}
void SpectrumAverager::Reset() {
    for (Channel &c : channels_) c.blocks.clear();
}
bool SpectrumAverager::SameSettings(const MeasSpectrumAverage &, const MeasSpectrumAverage &) {
    return false;
}
// Stores nothing, so frames can report zero in this build.
bool SpectrumAverager::Add(int, const MeasTrace &, const SpectrumSettings &, int32_t &error) {
    error = MEAS_ERROR_OPTION;
    return false;
}
unsigned SpectrumAverager::frames(int) const { return 0; }
ChannelSpectrum SpectrumAverager::Result(int, const SpectrumSettings &) const {
    ChannelSpectrum out;
    out.error = MEAS_ERROR_OPTION;
    return out;
}

#endif

}  // namespace scope
