// The framing autoset: the SDK's own search gives a first volts/div, then the
// measurement library's view of the session's own captures frames each
// channel: its height, its position with the DC offset, and the time base
// that shows a few periods.
#include "session/framing.h"

#include <algorithm>
#include <cmath>
#include <new>

#include <SDKVarnokDLL/sdk_scales.h>
#include "session/framing_capture.h"

namespace ses {
namespace {

using sdk_scales::kScreenWidthDivisions;
using sdk_scales::kSecondsPerDiv;
using sdk_scales::kVoltsPerDiv;

// Framing rule: 2..7 divisions tall, aiming at 5 (4..6 where the 1-2-5 steps
// allow), and 2..5 periods across the screen, aiming at their geometric middle.
constexpr double kTargetHeightDiv = 5.0;
constexpr double kMaximumHeightDiv = 7.0;
constexpr double kMinimumHeightDiv = 2.0;
constexpr double kTargetPeriods = 3.2;
constexpr double kMinimumPeriods = 2.0;
constexpr double kMaximumPeriods = 5.0;
// Added to a time base's cost outside 2..5 periods: any inside wins.
constexpr double kOutsideRangeCost = 100.0;
constexpr double kCentreCode = 127.5;
constexpr int kLowestZeroLevel = 0;
constexpr int kHighestZeroLevel = 255;
constexpr uint16_t kHighestVoltDiv = sdk_scales::kLastVoltDiv;
constexpr uint16_t kHighestTimeDiv = sdk_scales::kLastTimeDiv;
// A frame's sample rate is the same at every time base up to 9: the search
// for a period starts there, where nothing the front end passes aliases, and
// walks to slower time bases a decade (three steps) at a time.
constexpr uint16_t kFirstSearchTimeDiv = 9;
constexpr uint16_t kDecadeSteps = 3;
// Fewer samples than this per period cannot be trusted to show the period.
constexpr double kMinimumSamplesPerPeriod = 4.0;
// One whole period is one interval, which a single noise crossing can fake;
// from two on the intervals check one another.
constexpr uint32_t kMinimumWholePeriods = 2;
// The frequency measured at the chosen time base may ask for another one.
constexpr int kTimeBaseRounds = 3;
// A DC level is shown at most this far from the 0 V line at the screen's middle.
constexpr double kDcLevelDiv = 3.5;
constexpr int kVerticalRounds = 8;
// Zero levels this close count as the same setting: an eighth of a division.
constexpr int kZeroLevelTolerance = 4;
// sdAutoset's outcome for a channel without signal.
constexpr uint16_t kNoSignalVoltDiv = 6;
constexpr uint16_t kNoSignalTimeDiv = 12;
// The zero level that puts the 0 V line on the screen's middle (code 127).
constexpr uint16_t kMiddleZeroLevel = 128;
constexpr double kMinimumSwingCodes = MEAS_MINIMUM_SWING_CODES;
constexpr uint16_t kCaptureBothChannels = 2;

// The rails of a channel at a zero level, as the measurements place them.
struct Rails {
    int32_t low = 0;
    int32_t high = 255;
};

Rails ChannelRails(uint16_t zeroLevel, uint16_t gainWord) {
    Rails rails;
    measChannelRails(zeroLevel, gainWord, &rails.low, &rails.high);
    return rails;
}

bool Framed(int32_t outcome) { return outcome == MEAS_FRAME_FRAMED || outcome == MEAS_FRAME_OFF_CENTRE; }

bool FoundSignal(int32_t outcome) { return outcome != MEAS_FRAME_NO_SIGNAL && outcome != MEAS_FRAME_DISABLED; }

struct ChannelWork {
    bool enabled = false;
    uint16_t gainWord = 0;  // the channel's gain calibration word: its rails
    bool settled = false;
    bool periodic = false;  // a regular period was found
    int32_t outcome = MEAS_FRAME_DISABLED;
    ChannelSetting setting;
    uint16_t timeDiv = kFirstSearchTimeDiv;
    double frequency = 0.0;
    double peakToPeak = 0.0;
    double centre = 0.0;  // volts, middle of the trace's swing
    double mean = 0.0;
};

double VoltsPerCode(uint16_t voltDiv) { return kVoltsPerDiv[voltDiv] / MEAS_CODES_PER_DIV; }

// The zero-level word that puts `centreVolts` on the screen's middle at this
// volts/div, and whether it lies within the word's range.
int CentringZeroLevel(double centreVolts, uint16_t voltDiv) {
    const double zeroLine = kCentreCode - centreVolts / VoltsPerCode(voltDiv);
    return static_cast<int>(std::lround(255.0 - zeroLine));
}

bool ZeroLevelInRange(int z) { return z >= kLowestZeroLevel && z <= kHighestZeroLevel; }

uint16_t ClampZeroLevel(int z) { return static_cast<uint16_t>(std::clamp(z, kLowestZeroLevel, kHighestZeroLevel)); }

// Whether the swing of `vpp` volts about `centre` volts lies wholly between
// the channel's rails at this volts/div with the zero level at its limit.
bool FitsOffCentre(double vpp, double centre, uint16_t vd, uint16_t gainWord) {
    const double q = VoltsPerCode(vd);
    const uint16_t zero = ClampZeroLevel(CentringZeroLevel(centre, vd));
    const double zeroLine = 255.0 - zero;
    const Rails rails = ChannelRails(zero, gainWord);
    return zeroLine + (centre + 0.5 * vpp) / q < rails.high && zeroLine + (centre - 0.5 * vpp) / q > rails.low;
}

// The volts/div that frames a swing of `vpp` volts about `centre` volts best:
// centred and 2..7 divisions tall, as near 5 as the steps allow; else 2..7
// divisions off centre where the offset is beyond the zero level's range;
// else the tallest centred trace under 2 divisions. Sets *centred.
uint16_t ChooseVoltDiv(double vpp, double centre, uint16_t gainWord, bool *centred) {
    int best[3] = {-1, -1, -1};
    double cost[3] = {0.0, 0.0, 0.0};
    for (int i = 0; i <= kHighestVoltDiv; ++i) {
        const uint16_t vd = static_cast<uint16_t>(i);
        const double height = vpp / kVoltsPerDiv[vd];
        if (height > kMaximumHeightDiv) continue;
        const bool tall = height >= kMinimumHeightDiv;
        const bool centrable = ZeroLevelInRange(CentringZeroLevel(centre, vd));
        int tier = -1;
        if (centrable && tall) tier = 0;
        else if (tall && FitsOffCentre(vpp, centre, vd, gainWord)) tier = 1;
        else if (centrable) tier = 2;
        if (tier < 0) continue;
        const double c = std::fabs(std::log(std::max(height, 1e-9) / kTargetHeightDiv));
        if (best[tier] < 0 || c < cost[tier]) {
            best[tier] = i;
            cost[tier] = c;
        }
    }
    for (int tier = 0; tier < 3; ++tier) {
        if (best[tier] >= 0) {
            *centred = tier != 1;
            return static_cast<uint16_t>(best[tier]);
        }
    }
    *centred = false;
    return kHighestVoltDiv;
}

// The time base that shows the frequency's periods nearest the target.
uint16_t TimeDivFor(double frequency) {
    uint16_t best = 0;
    double bestCost = 0.0;
    for (uint16_t tb = 0; tb <= kHighestTimeDiv; ++tb) {
        const double periods = kScreenWidthDivisions * kSecondsPerDiv[tb] * frequency;
        double cost = std::fabs(std::log(periods / kTargetPeriods));
        if (periods < kMinimumPeriods || periods > kMaximumPeriods) cost += kOutsideRangeCost;
        if (tb == 0 || cost < bestCost) {
            best = tb;
            bestCost = cost;
        }
    }
    return best;
}

class Framer {
public:
    Framer(FrameCapture &capture, ChannelWork work[2]) : capture_(capture), work_(work) {}

    bool Capture() {
        const ChannelSetting s[2] = {work_[0].setting, work_[1].setting};
        return capture_.Take(s, timeDiv_);
    }

    void SetTimeDiv(uint16_t timeDiv) { timeDiv_ = timeDiv; }

    MeasTraceShape Analyse(int ch) const {
        MeasTrace trace{};
        trace.samples = capture_.Samples(ch);
        trace.count = capture_.Count();
        trace.zeroLevel = work_[ch].setting.zeroLevel;
        trace.gainWord = work_[ch].gainWord;
        trace.voltsPerDiv = kVoltsPerDiv[work_[ch].setting.voltDiv];
        trace.sampleInterval = capture_.SampleInterval();
        MeasTraceShape shape{};
        measTraceShape(&trace, nullptr, &shape);
        return shape;
    }

    // Volts/div and zero level of one channel at the current time base; the
    // outcome says what was found there. False when no frame came.
    bool SettleVertical(int ch) {
        ChannelWork &w = work_[ch];
        w.outcome = MEAS_FRAME_NO_PERIOD;
        w.settled = false;
        for (int round = 0; round < kVerticalRounds && !w.settled; ++round) {
            if (!Capture()) return false;
            StepVertical(w, Analyse(ch));
        }
        return true;
    }

    // The frequency of one channel on the last capture, when it shows a
    // regular period with enough samples to trust.
    bool PeriodOfLastCapture(int ch, double &frequency) const {
        const MeasTraceShape a = Analyse(ch);
        const double periodSamples = a.periodSamples;
        if (!(a.hasSwing && a.regular && a.wholePeriods >= kMinimumWholePeriods &&
              periodSamples >= kMinimumSamplesPerPeriod))
            return false;
        frequency = 1.0 / (periodSamples * capture_.SampleInterval());
        return true;
    }

    // Frames one channel: walks from the fast time bases to the slow ones a
    // decade at a time, framing the trace vertically at each, until a period
    // shows; then frames it at the time base that period asks for. A channel
    // that shows no period anywhere is framed where it showed a swing, at the
    // SDK's time base; one that shows none is a DC level or nothing.
    bool FrameChannel(int ch) {
        ChannelWork &w = work_[ch];
        const ChannelSetting start = w.setting;
        const uint16_t sdkTimeDiv = w.timeDiv;
        bool sawSwing = false;
        bool found = false;
        for (uint16_t tb = kFirstSearchTimeDiv; tb <= kHighestTimeDiv && !found; tb += kDecadeSteps) {
            SetTimeDiv(tb);
            if (IsFinal(w.outcome)) w.setting = start;  // flat at the last one: look afresh
            if (!SettleVertical(ch)) return false;
            if (w.outcome == MEAS_FRAME_DC_ONLY || w.outcome == MEAS_FRAME_NO_SIGNAL) continue;
            sawSwing = true;
            found = PeriodOfLastCapture(ch, w.frequency);
        }
        if (found) {
            w.periodic = true;
            for (int round = 0; round < kTimeBaseRounds; ++round) {
                const uint16_t tb = TimeDivFor(w.frequency);
                if (round > 0 && tb == w.timeDiv) break;
                w.timeDiv = tb;
                SetTimeDiv(tb);
                if (!SettleVertical(ch)) return false;
                double finer = 0.0;
                if (!PeriodOfLastCapture(ch, finer)) break;
                w.frequency = finer;
            }
            return true;
        }
        w.frequency = 0.0;
        if (sawSwing) {
            w.timeDiv = sdkTimeDiv;
            SetTimeDiv(sdkTimeDiv);
            w.setting = start;
            if (!SettleVertical(ch)) return false;
        }
        return true;
    }

    static bool IsFinal(int32_t outcome) {
        return outcome == MEAS_FRAME_NO_SIGNAL || outcome == MEAS_FRAME_CLIPPED || outcome == MEAS_FRAME_DC_ONLY;
    }

private:
    void StepVertical(ChannelWork &w, const MeasTraceShape &a) {
        const uint16_t vd = w.setting.voltDiv;
        const double q = VoltsPerCode(vd);
        const double maxV = a.maximum, minV = a.minimum;
        w.peakToPeak = maxV - minV;
        w.centre = 0.5 * (maxV + minV);
        w.mean = a.mean;
        if (a.topRail && a.bottomRail) {
            if (vd == kHighestVoltDiv) {
                Finish(w, MEAS_FRAME_CLIPPED);
                return;
            }
            w.setting.voltDiv = static_cast<uint16_t>(std::min<int>(vd + 2, kHighestVoltDiv));
            w.setting.zeroLevel = ClampZeroLevel(CentringZeroLevel(w.centre, w.setting.voltDiv));
            return;
        }
        if (a.topRail || a.bottomRail) {
            // Part of the trace is off the screen: centre what shows, one step up.
            const int z = CentringZeroLevel(w.centre, vd);
            const bool canMove = ZeroLevelInRange(z) && ClampZeroLevel(z) != w.setting.zeroLevel;
            if (vd == kHighestVoltDiv && !canMove) {
                Finish(w, MEAS_FRAME_CLIPPED);
                return;
            }
            if (vd < kHighestVoltDiv) w.setting.voltDiv = static_cast<uint16_t>(vd + 1);
            w.setting.zeroLevel = ClampZeroLevel(CentringZeroLevel(w.centre, w.setting.voltDiv));
            return;
        }
        if (!a.hasSwing) {
            // Too small to see: jump to where two codes of swing would frame,
            // as long as the level can stay on the screen there.
            bool centred = false;
            const double estimate = std::max(w.peakToPeak, 2.0 * q);
            uint16_t next = vd == 0 ? vd : ChooseVoltDiv(estimate, w.centre, w.gainWord, &centred);
            if (next >= vd && vd > 0) next = static_cast<uint16_t>(vd - 1);
            if (vd == 0 || !ZeroLevelInRange(CentringZeroLevel(w.centre, next))) {
                FrameSteadyLevel(w, q);
                return;
            }
            w.setting.voltDiv = next;
            w.setting.zeroLevel = ClampZeroLevel(CentringZeroLevel(w.centre, next));
            return;
        }
        bool centred = false;
        const uint16_t best = ChooseVoltDiv(w.peakToPeak, w.centre, w.gainWord, &centred);
        const int z = CentringZeroLevel(w.centre, best);
        const uint16_t zero = ClampZeroLevel(z);
        const bool same = best == vd && std::abs(static_cast<int>(zero) - static_cast<int>(w.setting.zeroLevel)) <=
                                            kZeroLevelTolerance;
        w.setting.voltDiv = best;
        w.setting.zeroLevel = zero;
        // Framed as far as this capture shows; settled once a capture at the
        // setting confirms it (noise moves the extremes a little each time).
        w.outcome = centred ? MEAS_FRAME_FRAMED : MEAS_FRAME_OFF_CENTRE;
        w.settled = same;
    }

    // A flat trace at 10 mV/div: a DC level shown a few divisions from the 0 V
    // line, or nothing at all.
    void FrameSteadyLevel(ChannelWork &w, double q) {
        if (std::fabs(w.centre) < kMinimumSwingCodes * q) {
            Finish(w, MEAS_FRAME_NO_SIGNAL);
            return;
        }
        uint16_t vd = kHighestVoltDiv;
        for (uint16_t i = 0; i <= kHighestVoltDiv; ++i) {
            if (std::fabs(w.centre) / kVoltsPerDiv[i] <= kDcLevelDiv) {
                vd = i;
                break;
            }
        }
        w.setting.voltDiv = vd;
        w.setting.zeroLevel = kMiddleZeroLevel;  // the 0 V line in the middle
        Finish(w, MEAS_FRAME_DC_ONLY);
    }

    static void Finish(ChannelWork &w, int32_t outcome) {
        w.outcome = outcome;
        w.settled = true;
    }

    FrameCapture &capture_;
    ChannelWork *work_;
    uint16_t timeDiv_ = kFirstSearchTimeDiv;
};

}  // namespace

int32_t FramingAutoset(uint16_t device, ControlData &control, ChannelState &channels,
                       const TriggerData &trigger, LevelData &levels, uint32_t offsetArg,
                       const MeasFrameOptions &options, const uint16_t gainWords[2],
                       int preferredSource, MeasFrameResult &result) {
    const ControlData callerControl = control;
    ChannelWork work[2];
    work[0].enabled = channels.ch1Enabled != 0;
    work[1].enabled = channels.ch2Enabled != 0;
    work[0].gainWord = gainWords[0];
    work[1].gainWord = gainWords[1];

    const uint16_t coupling[2] = {options.coupling[0], options.coupling[1]};
    FrameCapture capture(device, control, trigger, offsetArg, coupling);
    // The SDK's own search gives a volts/div with a trace over two divisions
    // (in AC coupling) and a first time base.
    if (options.useSdkSearch != 0 && (work[0].enabled || work[1].enabled)) {
        ControlData c = control;
        ChannelState s = channels;
        LevelData l = levels;
        sdAutoset(device, &c, &s, &trigger, &l, offsetArg);
        const uint16_t vd[2] = {s.ch1VoltDiv, s.ch2VoltDiv};
        const uint16_t tb[2] = {s.ch1TimeDiv, s.ch2TimeDiv};
        const uint16_t stillOn[2] = {s.ch1Enabled, s.ch2Enabled};
        for (int ch = 0; ch < 2; ++ch) {
            if (!work[ch].enabled) continue;
            if (stillOn[ch] != 0) {
                work[ch].setting.voltDiv = std::min<uint16_t>(vd[ch], kHighestVoltDiv);
                work[ch].timeDiv = std::min<uint16_t>(tb[ch], kHighestTimeDiv);
            } else {
                work[ch].setting.voltDiv = kHighestVoltDiv;  // nothing seen in AC: look from the top
            }
        }
    } else {
        for (ChannelWork &w : work) w.setting.voltDiv = kHighestVoltDiv;
    }
    for (ChannelWork &w : work) {
        if (w.enabled) w.outcome = MEAS_FRAME_NO_PERIOD;
    }

    Framer framer(capture, work);

    // A capture that never came ends the autoset: what it saw so far is not a
    // framing, and the records stay as they were.
    for (int ch = 0; ch < 2; ++ch) {
        if (work[ch].enabled && !framer.FrameChannel(ch)) return MEAS_ERROR_NO_FRAME;
    }

    // A trace framed vertically without a period keeps the SDK's time base.
    for (ChannelWork &w : work) {
        if (w.enabled && !w.periodic && (w.outcome == MEAS_FRAME_FRAMED || w.outcome == MEAS_FRAME_OFF_CENTRE))
            w.outcome = MEAS_FRAME_NO_PERIOD;
    }

    // Report and apply: the common time base and the trigger are those of a
    // channel that framed itself (see CommonTimeBaseChannel).
    const int32_t outcomes[2] = {work[0].outcome, work[1].outcome};
    const bool enabled[2] = {work[0].enabled, work[1].enabled};
    const int trig = CommonTimeBaseChannel(outcomes, enabled, preferredSource);
    result = MeasFrameResult{};
    const uint16_t timeDiv = trig >= 0 ? work[trig].timeDiv : callerControl.timeDiv;
    for (int ch = 0; ch < 2; ++ch) {
        ChannelWork &w = work[ch];
        MeasFrameChannel &r = result.channel[ch];
        r.outcome = w.outcome;
        if (w.outcome == MEAS_FRAME_NO_SIGNAL) {
            w.setting.voltDiv = kNoSignalVoltDiv;
            w.setting.zeroLevel = kMiddleZeroLevel;
            w.timeDiv = kNoSignalTimeDiv;
        }
        if (!w.enabled) {
            w.setting.voltDiv = ch == 0 ? channels.ch1VoltDiv : channels.ch2VoltDiv;
            w.setting.zeroLevel = ch == 0 ? levels.ch1ZeroLevel : levels.ch2ZeroLevel;
            w.timeDiv = ch == 0 ? channels.ch1TimeDiv : channels.ch2TimeDiv;
        }
        r.voltDiv = w.setting.voltDiv;
        r.zeroLevel = w.setting.zeroLevel;
        r.timeDiv = w.timeDiv;
        if (w.enabled) {
            r.peakToPeak = w.peakToPeak;
            r.mean = w.mean;
            r.frequency = w.frequency;
            if (w.setting.voltDiv < MEAS_VOLT_DIV_COUNT) r.divisionsTall = w.peakToPeak / kVoltsPerDiv[w.setting.voltDiv];
            r.periodsOnScreen = kScreenWidthDivisions * kSecondsPerDiv[std::min<uint16_t>(timeDiv, kHighestTimeDiv)] * w.frequency;
        }
    }
    result.timeDiv = timeDiv;
    result.triggerSource = static_cast<uint16_t>((trig >= 0 ? trig : preferredSource) == 1 ? 1 : 0);

    // Records: what the caller's settings become.
    if (work[0].enabled) {
        channels.ch1VoltDiv = work[0].setting.voltDiv;
        channels.ch1TimeDiv = work[0].timeDiv;
        levels.ch1ZeroLevel = work[0].setting.zeroLevel;
        if (work[0].outcome == MEAS_FRAME_NO_SIGNAL) channels.ch1Enabled = 0;
    }
    if (work[1].enabled) {
        channels.ch2VoltDiv = work[1].setting.voltDiv;
        channels.ch2TimeDiv = work[1].timeDiv;
        levels.ch2ZeroLevel = work[1].setting.zeroLevel;
        if (work[1].outcome == MEAS_FRAME_NO_SIGNAL) channels.ch2Enabled = 0;
    }
    // Trigger on the middle of each trace: code 255 - level word.
    auto middleLevel = [&](int ch, uint16_t current) -> uint16_t {
        const ChannelWork &w = work[ch];
        if (!w.enabled || Framer::IsFinal(w.outcome)) return current;
        const double zeroLine = 255.0 - w.setting.zeroLevel;
        const double middle = zeroLine + w.centre / VoltsPerCode(w.setting.voltDiv);
        return ClampZeroLevel(static_cast<int>(std::lround(255.0 - middle)));
    };
    levels.level2 = middleLevel(0, levels.level2);
    levels.level3 = middleLevel(1, levels.level3);

    control = callerControl;
    control.timeDiv = timeDiv;
    control.triggerSource = result.triggerSource;
    control.captureChannels = kCaptureBothChannels;
    if (work[0].enabled || work[1].enabled) {
        const ChannelSetting s[2] = {{channels.ch1VoltDiv, levels.ch1ZeroLevel},
                                     {channels.ch2VoltDiv, levels.ch2ZeroLevel}};
        capture.Apply(s, control, levels);
    }
    result.captures = capture.Captures();
    return MEAS_OK;
}

int CommonTimeBaseChannel(const int32_t outcome[2], const bool enabled[2], int preferred) {
    const int order[2] = {preferred == 1 ? 1 : 0, preferred == 1 ? 0 : 1};
    for (int ch : order) {
        if (enabled[ch] && Framed(outcome[ch])) return ch;
    }
    for (int ch : order) {
        if (enabled[ch] && FoundSignal(outcome[ch])) return ch;
    }
    return -1;
}

}  // namespace ses
