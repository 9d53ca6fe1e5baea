// Measurements of the last frame, or of the roll points, through the
// measurement library. Samples 0 and 1 of a frame are copies of sample 2
// after a readout and are left out; a roll's points are measured at the
// point interval, the newest last, its two oldest left out alike.
#include <algorithm>
#include <cstddef>
#include <span>

#include "session/choices.h"
#include <SDKVarnokDLL/sdk_measure.h>
#include "session/session_state.h"

namespace ses {
namespace {

static_assert(sizeof(SesValue) == sizeof(MeasValue));
static_assert(offsetof(SesValue, status) == offsetof(MeasValue, status));
static_assert(SES_QUANTITY_COUNT == MEAS_QUANTITY_COUNT);

constexpr size_t kFirstMeasuredSample = 2;
// Calibration word 40 is CH1's gain word, 41 CH2's: with the zero level they
// place the channel's rails.
constexpr size_t kGainWord = 40;

struct Samples {
    std::span<const uint16_t> codes;
    uint16_t zeroLevel = 0;
    uint16_t gainWord = 0;
    double voltsPerDiv = 1.0;
    double sampleInterval = 0.0;
};

Outcome SamplesOf(const SesSession &s, int32_t channel, Samples &out) {
    if (channel != 0 && channel != 1) {
        return Fail(SES_ERR_ARGUMENT, "channel " + std::to_string(channel) +
                                          " is not accepted; accepted: 0 (CH1), 1 (CH2)");
    }
    const std::string name = "CH" + std::to_string(channel + 1);
    if (s.lastWasRoll) {
        const RollState &roll = s.roll;
        if (roll.points == 0) return Fail(SES_ERR_STATE, "no roll point taken yet");
        if (!s.settings.channels[channel].enabled) {
            return Fail(SES_ERR_STATE, name + " is off");
        }
        const auto &codes = roll.codes[channel];
        const size_t taken = std::min<size_t>(roll.points, codes.size());
        out.codes = std::span<const uint16_t>(codes.data() + codes.size() - taken, taken);
        out.zeroLevel = s.records.zeroLevel[channel];
        out.gainWord = s.calibration[kGainWord + static_cast<size_t>(channel)];
        out.voltsPerDiv = s.settings.channels[channel].voltsPerDiv;
        out.sampleInterval = roll.pointIntervalSeconds;
        return Outcome::Ok();
    }
    const FrameState &f = s.frame;
    if (!f.valid) return Fail(SES_ERR_STATE, "no frame: acquire one first");
    if (!f.settings.channels[channel].enabled) {
        return Fail(SES_ERR_STATE, name + " was off in the frame");
    }
    out.codes = std::span<const uint16_t>(f.codes[channel].data(), f.recordLength);
    out.zeroLevel = f.records.zeroLevel[channel];
    out.gainWord = s.calibration[kGainWord + static_cast<size_t>(channel)];
    out.voltsPerDiv = f.settings.channels[channel].voltsPerDiv;
    out.sampleInterval = 1.0 / f.records.sampleRateHz;
    return Outcome::Ok();
}

}  // namespace

Outcome Measure(const SesSession &s, int32_t channel, SesMeasurement &m) {
    Samples samples;
    const Outcome found = SamplesOf(s, channel, samples);
    if (!found.ok()) return found;
    m = SesMeasurement{};
    m.size = sizeof(SesMeasurement);
    m.channel = channel;
    m.sampleIntervalSeconds = samples.sampleInterval;
    for (SesValue &value : m.values) value = SesValue{0.0, MEAS_STATUS_NO_SIGNAL, 0};
    // The points before kFirstMeasuredSample are left out of a roll too, so
    // that a roll and a frame are measured alike.
    if (samples.codes.size() <= kFirstMeasuredSample + 1) return Outcome::Ok();
    const std::span<const uint16_t> codes = samples.codes.subspan(kFirstMeasuredSample);
    const auto [low, high] = std::minmax_element(codes.begin(), codes.end());
    m.minCode = *low;
    m.maxCode = *high;
    m.vpp = (static_cast<double>(*high) - *low) / kCodesPerDiv * samples.voltsPerDiv;
    int32_t lowRail = 0, highRail = 255;
    measChannelRails(samples.zeroLevel, samples.gainWord, &lowRail, &highRail);
    m.clipped = (*low <= lowRail || *high >= highRail) ? 1 : 0;
    m.samples = static_cast<uint32_t>(codes.size());
    const MeasTrace trace{codes.data(), static_cast<uint32_t>(codes.size()), samples.zeroLevel,
                          samples.gainWord, samples.voltsPerDiv, samples.sampleInterval};
    MeasResults results{};
    if (measWaveform(&trace, nullptr, &results) == MEAS_OK) {
        // Roll points that alias the signal cannot carry any number of it.
        const bool alias = s.lastWasRoll && PointsAlias(s.roll, channel);
        for (int q = 0; q < MEAS_QUANTITY_COUNT; ++q) {
            int32_t status = results.values[q].status;
            if (alias && status == MEAS_STATUS_VALID) status = MEAS_STATUS_RESOLUTION;
            m.values[q] = SesValue{results.values[q].value, status, 0};
        }
    }
    return Outcome::Ok();
}

Outcome MeasurePhase(const SesSession &s, SesValue &delay, SesValue &phase) {
    Samples ch[2];
    for (int c = 0; c < 2; ++c) {
        const Outcome found = SamplesOf(s, c, ch[c]);
        if (!found.ok()) return found;
    }
    MeasTrace traces[2];
    for (int c = 0; c < 2; ++c) {
        std::span<const uint16_t> codes = ch[c].codes;
        if (codes.size() > kFirstMeasuredSample + 1) {
            codes = codes.subspan(kFirstMeasuredSample);
        }
        traces[c] = MeasTrace{codes.data(), static_cast<uint32_t>(codes.size()), ch[c].zeroLevel,
                              ch[c].gainWord, ch[c].voltsPerDiv, ch[c].sampleInterval};
    }
    MeasValue d{}, p{};
    const int32_t done = measPhase(&traces[0], &traces[1], nullptr, &d, &p);
    if (done != MEAS_OK) {
        return Fail(SES_ERR_MEASURE, std::string("phase: ") + measStatusText(done), done);
    }
    delay = SesValue{d.value, d.status, 0};
    phase = SesValue{p.value, p.status, 0};
    return Outcome::Ok();
}

}  // namespace ses
