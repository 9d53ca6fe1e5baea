/*
 * Turns what a run captured into figures and into the description the screen is drawn from.
 * MeasureRun fills run.measured from the last frame or the newest roll points, and ScreenContentOf
 * then passes those figures on with pointers into run. Statistics take a separate path:
 * StartStatistics decides once whether they are kept, and AddToStatistics then adds frame by
 * frame. The gain words in run.calibration must be set before anything is measured.
 */
#include "varnok-scope/scope_run.h"

#include <algorithm>
#include <span>

#include "screen/scope_tables.h"

namespace scope {
namespace {

// Roll with peak detect: the extremes (and so Vpp and clipping) are those the
// device saw over the points' intervals, the points measured alike from
// kFirstMeasuredSample on; where the points alias the signal, no number of
// theirs holds.
void PeakDetect(ScopeRun &run, int ch, size_t taken, uint16_t gainWord) {
    const RollCapture &roll = run.roll;
    ChannelMeasurement &m = run.measured[ch];
    // At least two points must be left after the skipped ones; otherwise MeasureChannel's figures
    // stand.
    if (taken <= kFirstMeasuredSample + 1) return;
    // The points taken fill the end of the buffer: with 100 taken and 2 skipped, the search covers
    // its last 98 entries.
    const size_t first = roll.minimum[ch].size() - taken + kFirstMeasuredSample;
    const auto lo = std::min_element(roll.minimum[ch].begin() + first, roll.minimum[ch].end());
    const auto hi = std::max_element(roll.maximum[ch].begin() + first, roll.maximum[ch].end());
    // One gap among the maxima lifts *hi above 255, while *lo exceeds it only if every minimum is
    // a gap.
    if (*lo > 255 || *hi > 255) return;  // gaps: no envelope was kept
    const ChannelSettings &channel = run.settings.channels[ch];
    m.minCode = *lo;
    m.maxCode = *hi;
    m.vpp = (static_cast<double>(*hi) - *lo) / kCodesPerDiv * channel.voltsPerDiv;
    int32_t lowRail = 0, highRail = 255;
    measChannelRails(channel.zeroLevel, gainWord, &lowRail, &highRail);
    // Clipping that MeasureChannel already found is kept; the envelope can only add to it.
    m.clipped = m.clipped || *lo <= lowRail || *hi >= highRail;
    if (!roll.pointsAlias[ch]) return;
    // Only valid values are downgraded, so one that failed for another reason keeps its own
    // status. The envelope's minCode, maxCode and vpp set above stay usable.
    for (MeasValue &value : m.all.values) {
        if (value.status == MEAS_STATUS_VALID) value.status = MEAS_STATUS_RESOLUTION;
    }
    m.frequencyHz.reset();
}

}  // namespace

void MeasureRun(ScopeRun &run) {
    const uint16_t gainWords[2] = {run.calibration.ch1GainWord, run.calibration.ch2GainWord};
    for (int ch = 0; ch < 2; ++ch) {
        const ChannelSettings &channel = run.settings.channels[ch];
        if (!channel.enabled) continue;
        if (run.options.mode == DisplayMode::Roll) {
            // The newest points sit at the end of the roll buffer.
            const auto &roll = run.roll.roll[ch];
            // The count may exceed what the buffer holds, so it is capped; a shorter roll starts
            // later in the buffer, which keeps the unfilled front out of the measurement.
            const size_t taken = std::min<size_t>(run.roll.points, roll.size());
            const std::span<const uint16_t> points(roll.data() + roll.size() - taken, taken);
            run.measured[ch] = MeasureChannel(points, channel.zeroLevel, gainWords[ch], channel.voltsPerDiv,
                                              run.roll.pointIntervalSeconds);
            // Has to follow MeasureChannel, whose result replaces the whole entry and would wipe
            // the envelope's extremes.
            PeakDetect(run, ch, taken, gainWords[ch]);
        } else {
            // The buffer is allocated larger than a record may be, so the span stops at the record
            // length.
            const std::span<const uint16_t> frame(run.acquisition.frames[ch].data(),
                                                  run.settings.recordLength());
            run.measured[ch] = MeasureChannel(frame, channel.zeroLevel, gainWords[ch], channel.voltsPerDiv,
                                              1.0 / run.settings.timeBase.sampleRateHz);
        }
    }
}

void StartStatistics(ScopeRun &run) {
    // Roll mode delivers points rather than frames, so it keeps none whatever the frame count.
    run.keepsStatistics = run.options.mode != DisplayMode::Roll && run.options.frames > 1;
    for (MeasStatistics &s : run.statistics) measStatisticsReset(&s);
}

// Settings and frame come as arguments, so run.settings and run.acquisition need not be filled
// yet; only run.calibration is read from run.
void AddToStatistics(ScopeRun &run, const Settings &settings, const Acquisition &acquisition) {
    if (!run.keepsStatistics) return;
    const uint16_t gainWords[2] = {run.calibration.ch1GainWord, run.calibration.ch2GainWord};
    const uint32_t length = settings.recordLength();
    // Also keeps the unsigned subtraction below from wrapping on a very short record.
    if (length <= kFirstMeasuredSample + 1) return;
    for (int ch = 0; ch < 2; ++ch) {
        const ChannelSettings &channel = settings.channels[ch];
        if (!channel.enabled) continue;
        const MeasTrace trace{acquisition.frames[ch].data() + kFirstMeasuredSample,
                              static_cast<uint32_t>(length - kFirstMeasuredSample), channel.zeroLevel,
                              gainWords[ch], channel.voltsPerDiv, 1.0 / settings.timeBase.sampleRateHz};
        measStatisticsAdd(&run.statistics[ch], &trace, nullptr, nullptr);
    }
}

ScreenContent ScreenContentOf(const ScopeRun &run) {
    const ScopeOptions &o = run.options;
    const Settings &s = run.settings;
    ScreenContent c;
    c.mode = o.mode;
    c.sweep = o.sweep;
    c.drawStyle = o.drawStyle;
    c.interpolation = o.interpolation;
    c.longRecord = o.longRecord;
    for (int ch = 0; ch < 2; ++ch) {
        const ChannelSettings &channel = s.channels[ch];
        c.channels[ch] = ScreenChannel{channel.enabled, channel.voltDiv, channel.coupling,
                                       channel.zeroLevel};
        // These pointers stay good only while run lives and its arrays stay in place.
        c.display[ch] = run.acquisition.display[ch].data();
        c.roll[ch] = run.roll.roll[ch].data();
        c.rollEnvelope[ch] = run.roll.envelope[ch].data();
        c.xy[ch] = run.acquisition.xy[ch].data();
    }
    c.control = s.control;
    c.triggerChannel = s.triggerChannel;
    c.slope = o.slope;
    c.triggerLevelV = s.triggerLevelV;
    c.triggerLevelCode = s.triggerLevelCode;
    c.softTriggerApplied = run.acquisition.softTriggerApplied;
    c.forced = run.acquisition.forced;
    c.rollPoints = run.roll.points;
    c.measureSet = o.measureSet;
    c.measured = run.measured;
    if (run.keepsStatistics) c.statistics = {&run.statistics[0], &run.statistics[1]};
    if (o.spectrum.view != SpectrumView::Off) c.spectrum = &run.spectrumScreen;
    return c;
}

}  // namespace scope
