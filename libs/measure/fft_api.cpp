// The spectrum calls of sdk_measure.h: argument checks, then the spectrum.
// Every check comes before the first write, so a refused call writes nothing.
#include <algorithm>
#include <cmath>
#include <cstring>

#include <SDKVarnokDLL/sdk_measure.h>
#include "measure/fft_analysis.h"

namespace {

constexpr double kCodesPerDiv = MEAS_CODES_PER_DIV;
constexpr double kDivisionsTall = 8.0;  // the 256 codes of the converter
// A code at or past either of these marks the record as clipped. The top one is also the origin
// zeroLevel is counted down from.
constexpr int kTopRailCode = 255;
constexpr int kBottomRailCode = 0;

// Serves the settings kept in an average; a NaN or an infinity is refused along with zero and
// negatives.
bool PositiveFinite(double x) { return std::isfinite(x) && x > 0.0; }

// The ranges of sdk_measure.h: every power of the single-precision FFT and
// every level in double precision stays finite within them.
constexpr double kShortestInterval = 1e-15, kLongestInterval = 1e9;
// These bounds hold for a trace's volts per division and for the full scale of a volts record
// alike.
constexpr double kSmallestScale = 1e-30, kLargestScale = 1e26;
// PowerSpectrum narrows each windowed sample to float, whose largest value is about 3.4e38; 1e30
// leaves a factor of some 3e8 for the sums inside the transform.
constexpr double kLargestVolts = 1e30;

// Both ends are included. A NaN fails the comparisons and so counts as out of range.
bool InRange(double x, double low, double high) { return x >= low && x <= high; }

MeasSpectrumOptions Defaults() {
    MeasSpectrumOptions o{};
    o.window = MEAS_WINDOW_BLACKMAN_HARRIS;
    o.unit = MEAS_SPECTRUM_DBFS;
    o.harmonics = 10;
    return o;
}

// The copy in out is made before the checks, but it is the calling function's local, so a refusal
// still leaves the user's memory alone. Null options mean the defaults, which go through the same
// checks.
int32_t CheckOptions(const MeasSpectrumOptions *options, MeasSpectrumOptions &out) {
    out = options != nullptr ? *options : Defaults();
    // Later code dereferences FindWindow(o.window) without a test and relies on this one.
    if (meas::FindWindow(out.window) == nullptr) return MEAS_ERROR_OPTION;
    if (out.unit < 0 || out.unit >= MEAS_SPECTRUM_UNIT_COUNT) return MEAS_ERROR_OPTION;
    // Figures counts harmonics from the second up to this number, so 2 is the least that measures
    // any distortion.
    if (out.harmonics < 2 || out.harmonics > MEAS_MAX_HARMONIC) return MEAS_ERROR_OPTION;
    return MEAS_OK;
}

// One frame, as the spectrum reads it.
struct Frame {
    // Points into the caller's samples without copying them, so a Frame must not outlive the call
    // that filled it.
    meas::SpectrumSource source;
    double sampleInterval = 0.0;
    double fullScale = 0.0;
    bool clipped = false;
};

// Fills the frame after the checks have passed. On an error the frame keeps its defaults, and the
// status must be looked at before the frame is used.
int32_t FrameOfTrace(const MeasTrace *trace, Frame &frame) {
    if (trace == nullptr) return MEAS_ERROR_NULL_POINTER;
    if (!meas::AcceptedLength(trace->count)) return MEAS_ERROR_LENGTH;
    if (trace->samples == nullptr) return MEAS_ERROR_NULL_POINTER;
    if (!InRange(trace->voltsPerDiv, kSmallestScale, kLargestScale) ||
        !InRange(trace->sampleInterval, kShortestInterval, kLongestInterval))
        return MEAS_ERROR_SCALE;
    frame.source.codes = trace->samples;
    frame.source.count = trace->count;
    // zeroLevel counts down from the top code: a zeroLevel of 100 gives zero code 155, so a sample
    // of 155 reads 0 V and larger codes read positive.
    frame.source.zeroCode = kTopRailCode - static_cast<double>(trace->zeroLevel);
    frame.source.voltsPerCode = trace->voltsPerDiv / kCodesPerDiv;
    frame.sampleInterval = trace->sampleInterval;
    // At 0.5 V per division the full scale is 4 V peak to peak, and ReadSpectrum takes 4 x 4 / 8 =
    // 2 Vrms^2 as the power of a full-scale sine.
    frame.fullScale = kDivisionsTall * trace->voltsPerDiv;
    // One sample on a rail is enough, so the scan stops there. The figures are still given then,
    // with the clipped status.
    for (uint32_t i = 0; i < trace->count && !frame.clipped; ++i) {
        // The same signed reading as in PowerSpectrum: 0xFFFF is -1, below the bottom rail, not a
        // huge positive code.
        const int code = static_cast<int16_t>(trace->samples[i]);
        frame.clipped = code <= kBottomRailCode || code >= kTopRailCode;
    }
    return MEAS_OK;
}

int32_t FrameOfVolts(const MeasVolts *record, Frame &frame) {
    if (record == nullptr) return MEAS_ERROR_NULL_POINTER;
    if (!meas::AcceptedLength(record->count)) return MEAS_ERROR_LENGTH;
    if (record->volts == nullptr) return MEAS_ERROR_NULL_POINTER;
    // The rails may be infinite but not NaN: a NaN would make the comparison of the rails below
    // false and silently switch the clipping test off.
    if (!InRange(record->sampleInterval, kShortestInterval, kLongestInterval) ||
        !InRange(record->fullScale, kSmallestScale, kLargestScale) ||
        std::isnan(record->railLow) || std::isnan(record->railHigh))
        return MEAS_ERROR_SCALE;
    // Rails that are equal or reversed, such as both 0, mean that none are given. With railLow at
    // minus infinity just the upper rail is tested.
    const bool railsSet = record->railLow < record->railHigh;
    // Unlike the scan of a trace this one cannot stop at the first clipped sample, as each value
    // must still pass the range test.
    for (uint32_t i = 0; i < record->count; ++i) {
        const double v = record->volts[i];
        // Written as a negated <= so that NaN, for which every comparison is false, is refused
        // together with infinities and oversized values.
        if (!(std::fabs(v) <= kLargestVolts)) return MEAS_ERROR_NOT_FINITE;
        if (railsSet && (v <= record->railLow || v >= record->railHigh)) frame.clipped = true;
    }
    frame.source.volts = record->volts;
    frame.source.count = record->count;
    frame.sampleInterval = record->sampleInterval;
    frame.fullScale = record->fullScale;
    return MEAS_OK;
}

// Magnitudes are all or nothing: for 1024 samples bins must be 513, or 0 with a null buffer. The
// peak list may have any capacity, and a null list needs capacity 0.
int32_t CheckOutputs(uint32_t count, const double *magnitude, uint32_t bins,
                     const MeasSpectrumPeak *peaks, uint32_t peakCapacity,
                     const MeasSpectrumResult *result) {
    if (result == nullptr) return MEAS_ERROR_NULL_POINTER;
    if (magnitude == nullptr && bins != 0) return MEAS_ERROR_NULL_POINTER;
    if (magnitude != nullptr && bins != count / 2 + 1) return MEAS_ERROR_SAMPLE_COUNT;
    if (peaks == nullptr && peakCapacity != 0) return MEAS_ERROR_NULL_POINTER;
    return MEAS_OK;
}

// Takes the frame's status rather than having each entry point return it, so that both kinds of
// record report errors in one order: record, options, outputs, memory. MEAS_OK means that the
// spectrum was computed; whether a figure holds is told by that figure's own status.
int32_t SpectrumOfFrame(int32_t frameStatus, const Frame &frame,
                        const MeasSpectrumOptions *options, double *magnitude, uint32_t bins,
                        MeasSpectrumPeak *peaks, uint32_t peakCapacity,
                        MeasSpectrumResult *result) {
    if (frameStatus != MEAS_OK) return frameStatus;
    MeasSpectrumOptions o;
    if (const int32_t e = CheckOptions(options, o); e != MEAS_OK) return e;
    const uint32_t count = frame.source.count;
    if (const int32_t e = CheckOutputs(count, magnitude, bins, peaks, peakCapacity, result);
        e != MEAS_OK)
        return e;
    const meas::WindowShape &window = *meas::FindWindow(o.window);
    meas::SpectrumWork *work = meas::PrepareWork(count, window);
    if (work == nullptr) return MEAS_ERROR_NO_MEMORY;
    // The powers lie in this thread's work and last until its next PowerSpectrum or a change of
    // length.
    const double *power = meas::PowerSpectrum(*work, frame.source);
    meas::SpectrumSettings settings;
    settings.count = count;
    settings.sampleInterval = frame.sampleInterval;
    settings.fullScale = frame.fullScale;
    settings.clipped = frame.clipped;
    // Must follow PowerSpectrum, which computes it. Being zero or more, it tells Figures to judge
    // this one record and to ignore fewPeriodFrames.
    settings.dcLobeBeyondMean = meas::DcLobeBeyondMean(*work);
    meas::ReadSpectrum(*work, power, settings, o, window, magnitude, peaks, peakCapacity, *result);
    return MEAS_OK;
}

// The average's own fields as a caller may have left them: a buffer of the
// bins an accepted count gives and, once a frame is in, that count's settings.
int32_t CheckAverage(const MeasSpectrumAverage *average) {
    if (average == nullptr || average->power == nullptr) return MEAS_ERROR_NULL_POINTER;
    if (average->bins < 2 || !meas::AcceptedLength(2 * (average->bins - 1)))
        return MEAS_ERROR_LENGTH;
    if (average->frames > 0) {
        // The count sizes the work's buffers while bins bounds the loops over them, so the two
        // must agree: 513 bins go with 1024 samples.
        if (average->count != 2 * (average->bins - 1) ||
            meas::FindWindow(average->window) == nullptr)
            return MEAS_ERROR_MISMATCH;
        if (!PositiveFinite(average->sampleInterval) || !PositiveFinite(average->fullScale))
            return MEAS_ERROR_SCALE;
    }
    return MEAS_OK;
}

// Adds one frame's powers to the running sum. Everything that can fail comes before the first
// change, so a refused frame leaves the average as it was and the caller may go on with the next
// one.
int32_t AddFrame(MeasSpectrumAverage *average, int32_t frameStatus, const Frame &frame,
                 const MeasSpectrumOptions *options) {
    if (const int32_t e = CheckAverage(average); e != MEAS_OK) return e;
    if (frameStatus != MEAS_OK) return frameStatus;
    MeasSpectrumOptions o;
    if (const int32_t e = CheckOptions(options, o); e != MEAS_OK) return e;
    const uint32_t count = frame.source.count;
    // Holds for the first frame too, since the reset fixed the number of bins.
    if (average->bins != count / 2 + 1) return MEAS_ERROR_MISMATCH;
    // The first frame sets the window and scales, and later ones must match them exactly. Unit and
    // harmonics are not compared: they shape the reading, not the summed powers.
    if (average->frames > 0 &&
        (average->window != o.window || average->sampleInterval != frame.sampleInterval ||
         average->fullScale != frame.fullScale))
        return MEAS_ERROR_MISMATCH;
    // One more frame would wrap the counter to 0, and the average would pass for an empty one.
    if (average->frames == UINT32_MAX) return MEAS_ERROR_OPTION;
    const meas::WindowShape &window = *meas::FindWindow(o.window);
    meas::SpectrumWork *work = meas::PrepareWork(count, window);
    if (work == nullptr) return MEAS_ERROR_NO_MEMORY;
    const double *power = meas::PowerSpectrum(*work, frame.source);
    // Judged frame by frame because taking the mean out of DC's lobe needs the complex bins, which
    // a sum of powers no longer holds.
    const bool slow = meas::MostlyInDcLobe(meas::DcLobeBeyondMean(*work),
                                           meas::OutsideDcLobe(power, average->bins, window));
    // A plain sum, divided when the result is read, so results can be taken between frames.
    for (uint32_t k = 0; k < average->bins; ++k) average->power[k] += power[k];
    if (slow) ++average->fewPeriods;
    // Has to come before the frame counter goes up, as zero frames is what marks the first one.
    if (average->frames == 0) {
        average->count = count;
        average->window = o.window;
        average->sampleInterval = frame.sampleInterval;
        average->fullScale = frame.fullScale;
    }
    ++average->frames;
    if (frame.clipped) ++average->clipped;
    return MEAS_OK;
}

}  // namespace

extern "C" {

MEAS_API const char *MEAS_CALL measWindowName(int32_t window) {
    const meas::WindowShape *shape = meas::FindWindow(window);
    return shape != nullptr ? shape->name : nullptr;
}

// Returns the window's number itself on success. The comparison is exact, including case.
MEAS_API int32_t MEAS_CALL measWindowByName(const char *name) {
    if (name == nullptr) return MEAS_ERROR_NULL_POINTER;
    for (int32_t w = 0; w < MEAS_WINDOW_COUNT; ++w)
        if (std::strcmp(name, meas::FindWindow(w)->name) == 0) return w;
    return MEAS_ERROR_OPTION;
}

MEAS_API int32_t MEAS_CALL measWindowInfo(int32_t window, MeasWindowInfo *info) {
    if (info == nullptr) return MEAS_ERROR_NULL_POINTER;
    const meas::WindowShape *shape = meas::FindWindow(window);
    if (shape == nullptr) return MEAS_ERROR_OPTION;
    *info = meas::Info(*shape);
    return MEAS_OK;
}

MEAS_API int32_t MEAS_CALL measDefaultSpectrumOptions(MeasSpectrumOptions *options) {
    if (options == nullptr) return MEAS_ERROR_NULL_POINTER;
    *options = Defaults();
    return MEAS_OK;
}

// The longest accepted length not above count, or 0 when count is under 16. Clearing the lowest
// bit starts the search on an even number: 1023 starts at 1022 and ends at 1000 = 2^3 x 5^3.
MEAS_API uint32_t MEAS_CALL measSpectrumFitLength(uint32_t count) {
    for (uint32_t n = std::min<uint32_t>(count, MEAS_MAX_SAMPLES) & ~1u; n >= 16; n -= 2)
        if (meas::AcceptedLength(n)) return n;
    return 0;
}

MEAS_API int32_t MEAS_CALL measSpectrum(const MeasTrace *trace, const MeasSpectrumOptions *options,
                                        double *magnitude, uint32_t bins, MeasSpectrumPeak *peaks,
                                        uint32_t peakCapacity, MeasSpectrumResult *result) {
    Frame frame;
    const int32_t status = FrameOfTrace(trace, frame);
    return SpectrumOfFrame(status, frame, options, magnitude, bins, peaks, peakCapacity, result);
}

MEAS_API int32_t MEAS_CALL measSpectrumOfVolts(const MeasVolts *record,
                                               const MeasSpectrumOptions *options,
                                               double *magnitude, uint32_t bins,
                                               MeasSpectrumPeak *peaks, uint32_t peakCapacity,
                                               MeasSpectrumResult *result) {
    Frame frame;
    const int32_t status = FrameOfVolts(record, frame);
    return SpectrumOfFrame(status, frame, options, magnitude, bins, peaks, peakCapacity, result);
}

// Must be called before the first frame is added. The average keeps the pointer to the caller's
// buffer of bins values, which has to live as long as the average is in use.
MEAS_API int32_t MEAS_CALL measSpectrumAverageReset(MeasSpectrumAverage *average, double *power,
                                                    uint32_t bins) {
    if (average == nullptr || power == nullptr) return MEAS_ERROR_NULL_POINTER;
    if (bins < 2 || !meas::AcceptedLength(2 * (bins - 1))) return MEAS_ERROR_LENGTH;
    *average = MeasSpectrumAverage{};
    average->power = power;
    average->bins = bins;
    // No window yet; the first frame fills it in.
    average->window = -1;
    for (uint32_t k = 0; k < bins; ++k) power[k] = 0.0;
    return MEAS_OK;
}

MEAS_API int32_t MEAS_CALL measSpectrumAverageAdd(MeasSpectrumAverage *average,
                                                  const MeasTrace *trace,
                                                  const MeasSpectrumOptions *options) {
    Frame frame;
    const int32_t status = FrameOfTrace(trace, frame);
    // AddFrame checks the average before this status, so a bad average is reported ahead of a bad
    // record.
    return AddFrame(average, status, frame, options);
}

MEAS_API int32_t MEAS_CALL measSpectrumAverageAddVolts(MeasSpectrumAverage *average,
                                                       const MeasVolts *record,
                                                       const MeasSpectrumOptions *options) {
    Frame frame;
    const int32_t status = FrameOfVolts(record, frame);
    return AddFrame(average, status, frame, options);
}

// Reads the mean of the frames so far without changing the average, so it can be repeated with
// another unit or number of harmonics.
MEAS_API int32_t MEAS_CALL measSpectrumAverageResult(const MeasSpectrumAverage *average,
                                                     const MeasSpectrumOptions *options,
                                                     double *magnitude, uint32_t bins,
                                                     MeasSpectrumPeak *peaks,
                                                     uint32_t peakCapacity,
                                                     MeasSpectrumResult *result) {
    if (const int32_t e = CheckAverage(average); e != MEAS_OK) return e;
    // Also keeps the division by the number of frames below from being one by zero.
    if (average->frames == 0) return MEAS_ERROR_SAMPLE_COUNT;
    MeasSpectrumOptions o;
    if (const int32_t e = CheckOptions(options, o); e != MEAS_OK) return e;
    // The lobe width and noise bandwidth used in the reading belong to the window the powers were
    // made with.
    if (o.window != average->window) return MEAS_ERROR_MISMATCH;
    const uint32_t count = average->count;
    if (const int32_t e = CheckOutputs(count, magnitude, bins, peaks, peakCapacity, result);
        e != MEAS_OK)
        return e;
    const meas::WindowShape &window = *meas::FindWindow(o.window);
    // No transform runs here, but ReadSpectrum needs the window sums and the scratch buffers this
    // prepares.
    meas::SpectrumWork *work = meas::PrepareWork(count, window);
    if (work == nullptr) return MEAS_ERROR_NO_MEMORY;
    // A buffer apart from those FindPeaks and Figures use for scratch, so the mean survives the
    // reading.
    double *mean = meas::PowerBuffer(*work);
    const double share = 1.0 / average->frames;
    for (uint32_t k = 0; k < average->bins; ++k) mean[k] = average->power[k] * share;
    // dcLobeBeyondMean keeps its default of -1, which makes Figures go by a majority of frames: 3
    // slow ones of 5 give too few periods (6 > 5), 2 of 4 do not (4 > 4 is false).
    meas::SpectrumSettings settings;
    settings.count = count;
    settings.sampleInterval = average->sampleInterval;
    settings.fullScale = average->fullScale;
    settings.frames = average->frames;
    settings.clipped = average->clipped > 0;
    // The count sits in the caller's structure, so it is held to the number of frames.
    settings.fewPeriodFrames = std::min(average->fewPeriods, average->frames);
    meas::ReadSpectrum(*work, mean, settings, o, window, magnitude, peaks, peakCapacity, *result);
    return MEAS_OK;
}

}  // extern "C"
