#include "simulator/trigger.h"

#include <cmath>

#include "simulator/front_end_tables.h"
#include "simulator/signal_model.h"

namespace sim {
namespace {

// Steps per period of the scan for the crossing; finer than any waveform
// feature a trigger level can fall between.
constexpr int kScanStepsPerPeriod = 4096;
constexpr int kBisectionSteps = 200;

bool OnFarSide(const TriggerCondition &c, double volts) {
    return c.falling ? volts <= c.levelVolts : volts >= c.levelVolts;
}

// Narrows [before, after] (before on the near side, after on the far side) to
// adjacent doubles and returns the far end.
double RefineCrossing(const TriggerCondition &c, double before, double after) {
    for (int i = 0; i < kBisectionSteps; ++i) {
        const double mid = before + 0.5 * (after - before);
        if (mid <= before || mid >= after) break;
        if (OnFarSide(c, SteadyVolts(c.signal, c.coupling, mid))) {
            after = mid;
        } else {
            before = mid;
        }
    }
    return after;
}

}  // namespace

TriggerCondition CurrentTriggerCondition(const Device &device) {
    const ReceivedSettings &s = device.settings;
    TriggerCondition condition;
    if (s.triggerSource >= kChannelCount) return condition;
    const int channel = s.triggerSource;
    condition.hasSource = true;
    condition.signal = device.signal[channel];
    condition.coupling = s.coupling[channel];
    const double zeroLevel = s.levels[channel];
    const double levelWord = s.levels[2 + channel];
    condition.levelVolts = (zeroLevel - levelWord) * VoltsPerDiv(s.voltDiv[channel]) / kCodesPerDiv;
    condition.falling = (s.triggerSetting & kFallingSlopeBit) != 0;
    return condition;
}

std::optional<double> FindTriggerTime(const TriggerCondition &c, double from) {
    if (!c.hasSource) return std::nullopt;
    if (c.signal.waveform == SIM_WAVE_NOISE && c.coupling != kCouplingGround) {
        // Noise crosses every level inside its swing at once.
        const double mean = SteadyVolts(c.signal, c.coupling, from);
        if (std::fabs(c.levelVolts - mean) < 0.5 * c.signal.amplitudeVpp) return from;
        return std::nullopt;
    }
    if (!IsPeriodic(c.signal, c.coupling)) return std::nullopt;

    // A crossing that exists comes within one period; scan a little more than
    // one so that one right at the end is not lost.
    const double step = 1.0 / (c.signal.frequencyHz * kScanStepsPerPeriod);
    double before = from;
    double previous = SteadyVolts(c.signal, c.coupling, before);
    for (int i = 1; i <= kScanStepsPerPeriod + 2; ++i) {
        const double t = from + i * step;
        const double volts = SteadyVolts(c.signal, c.coupling, t);
        if (!OnFarSide(c, previous) && OnFarSide(c, volts)) return RefineCrossing(c, before, t);
        before = t;
        previous = volts;
    }
    return std::nullopt;
}

}  // namespace sim
