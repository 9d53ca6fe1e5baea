// Autoset: the framing autoset (framing.cpp) or the SDK's own sdAutoset, and
// the session's settings made what it chose.
//
// - Autoset starts from the same records whatever ran before: neutral levels
//   (128) and time base 12, what sdAutoset reports without a signal, with the
//   session's trigger source, position, record length, sweep and slope.
// - The framing autoset's choice: its volts/div and time base, and its zero
//   level and trigger level unless the caller keeps them. The trigger level
//   goes to the middle of the trigger channel's trace where it found one.
// - The framing autoset: the time base and the trigger are those of a channel
//   that framed itself (a regular period): the trigger channel where it did,
//   else the other, which then takes the trigger. Where neither did, the
//   trigger channel's time base where autoset found a signal on it, else the
//   other's, and the trigger stays. Each channel's result keeps the time base
//   that frames it alone.
// - The SDK's autoset: the trigger channel's time base, else the other
//   channel's, where it found a signal on it.
// - A channel that autoset finds without a signal stays on at the settings
//   autoset gave it (1 V/div).
#include <algorithm>

#include <new>

#include <SDKVarnokDLL/sdk_measure.h>
#include <SDKVarnokDLL/sdk_scales.h>
#include "session/choices.h"
#include "session/framing.h"
#include "session/session_state.h"

namespace ses {
namespace {

constexpr uint16_t kNoSignalTimeDiv = 12;  // what sdAutoset reports without a signal
constexpr uint16_t kUnsetVoltDiv = 6;      // 1 V/div where nothing chose one
constexpr double kMaxTriggerLevelV = 50.0;

uint16_t GroundFlag(const SesChannelSettings &c) {
    return c.coupling == SES_COUPLING_GND ? SDK_GROUND_ON : SDK_GROUND_OFF;
}

uint16_t ChannelFlag(const SesChannelSettings &c) {
    return c.enabled ? SDK_CHANNEL_ON : SDK_CHANNEL_OFF;
}

bool HasMiddle(int32_t outcome) {
    return outcome == MEAS_FRAME_FRAMED || outcome == MEAS_FRAME_OFF_CENTRE ||
           outcome == MEAS_FRAME_NO_PERIOD;
}

using sdk_scales::SecondsPerDivOf;
using sdk_scales::VoltsPerDivOf;

std::string GoneDuringAutoset(const SesSession &s) {
    return "device gone: device " + std::to_string(s.device) +
           " no longer answers a device search, during autoset; is it still plugged in?";
}

int32_t RunFraming(SesSession &s, ControlData &control, ChannelState &found,
                   const TriggerData &trigger, LevelData &levels, const MeasFrameOptions &options,
                   const uint16_t gainWords[2], MeasFrameResult &framing) {
    try {
        return FramingAutoset(s.device, control, found, trigger, levels, 0, options, gainWords,
                              s.settings.triggerSource, framing);
    } catch (const std::bad_alloc &) {
        return MEAS_ERROR_NO_MEMORY;
    }
}

}  // namespace

Outcome Autoset(SesSession &s, int32_t kind, uint32_t flags) {
    if (kind != SES_AUTOSET_FIT && kind != SES_AUTOSET_SDK) {
        return Fail(SES_ERR_ARGUMENT, "autoset kind " + std::to_string(kind) +
                                          " is not accepted; accepted: 0 (fit), 1 (sdk)");
    }
    if (s.settings.displayMode == SES_MODE_ROLL) {
        return Fail(SES_ERR_STATE, "autoset does not run in roll mode: its captures see only a "
                                   "sliver of a signal slow enough to roll");
    }
    SesSettings st = s.settings;
    const SesRecords start = DeriveRecords(st);
    ControlData control = start.control;
    control.timeDiv = kNoSignalTimeDiv;
    TriggerData trigger = start.trigger;
    LevelData levels{kNeutralLevel, kNeutralLevel, kNeutralLevel, kNeutralLevel, kNeutralLevel};
    ChannelState found{};
    found.ch1VoltDiv = found.ch2VoltDiv = kUnsetVoltDiv;
    found.ch1TimeDiv = found.ch2TimeDiv = kNoSignalTimeDiv;
    found.ch1Ground = GroundFlag(st.channels[0]);
    found.ch2Ground = GroundFlag(st.channels[1]);
    found.ch1Enabled = ChannelFlag(st.channels[0]);
    found.ch2Enabled = ChannelFlag(st.channels[1]);

    SesAutosetResult result{};
    result.size = sizeof(SesAutosetResult);
    result.kind = kind;
    MeasFrameResult framing{};
    if (kind == SES_AUTOSET_SDK) {
        if (sdAutoset(s.device, &control, &found, &trigger, &levels, 0) == 0) {
            s.applied = false;
            if (!DeviceAnswers(s)) return Fail(SES_ERR_DEVICE_GONE, GoneDuringAutoset(s));
            return Fail(SES_ERR_AUTOSET, "autoset could not run: out of memory, or a frame "
                                         "could not be read");
        }
    } else {
        MeasFrameOptions options{};
        measDefaultFrameOptions(&options);
        for (int ch = 0; ch < 2; ++ch) {
            options.coupling[ch] = st.channels[ch].coupling == SES_COUPLING_AC ? 1 : 0;
        }
        // The gain words (calibration words 40 and 41) place each channel's
        // rails at every zero level the framing tries.
        const uint16_t gainWords[2] = {s.calibration[40], s.calibration[41]};
        const int32_t done =
            RunFraming(s, control, found, trigger, levels, options, gainWords, framing);
        if (done != MEAS_OK) {
            s.applied = false;
            s.armed = false;
            if (!DeviceAnswers(s)) return Fail(SES_ERR_DEVICE_GONE, GoneDuringAutoset(s), done);
            return Fail(SES_ERR_AUTOSET,
                        std::string("the framing autoset could not run: ") + measStatusText(done),
                        done);
        }
        result.captures = framing.captures;
    }
    // Whatever autoset left on the device, the session's records go there next.
    s.applied = false;
    s.armed = false;

    const uint16_t foundVoltDiv[2] = {found.ch1VoltDiv, found.ch2VoltDiv};
    const uint16_t foundTimeDiv[2] = {found.ch1TimeDiv, found.ch2TimeDiv};
    const bool foundSignal[2] = {found.ch1Enabled != 0, found.ch2Enabled != 0};
    const bool fit = kind == SES_AUTOSET_FIT;
    for (int ch = 0; ch < 2; ++ch) {
        SesChannelSettings &c = st.channels[ch];
        SesAutosetChannel &out = result.channel[ch];
        // The front end counts an index above its table as its last entry.
        const uint16_t voltDiv = std::min<uint16_t>(foundVoltDiv[ch], kVoltDivCount - 1);
        c.voltsPerDiv = VoltsPerDivOf(voltDiv);
        if (fit && !(flags & (SES_AUTOSET_KEEP_CH1_POSITION << ch)) && c.enabled &&
            foundSignal[ch]) {
            c.positionDiv = PositionOfZeroLevel(framing.channel[ch].zeroLevel);
        }
        out.foundSignal = foundSignal[ch] ? 1 : 0;
        if (fit) {
            const MeasFrameChannel &m = framing.channel[ch];
            out.outcome = m.outcome;
            out.voltDiv = m.voltDiv;
            out.zeroLevel = m.zeroLevel;
            out.timeDiv = m.timeDiv;
            out.peakToPeak = m.peakToPeak;
            out.mean = m.mean;
            out.frequency = m.frequency;
            out.divisionsTall = m.divisionsTall;
            out.periodsOnScreen = m.periodsOnScreen;
        } else {
            out.outcome = !c.enabled        ? MEAS_FRAME_DISABLED
                          : foundSignal[ch] ? MEAS_FRAME_FRAMED
                                            : MEAS_FRAME_NO_SIGNAL;
            out.voltDiv = voltDiv;
            out.zeroLevel = ch == 0 ? levels.ch1ZeroLevel : levels.ch2ZeroLevel;
            out.timeDiv = foundTimeDiv[ch];
        }
        out.voltsPerDiv = VoltsPerDivOf(out.voltDiv);
        out.positionDiv = PositionOfZeroLevel(out.zeroLevel);
        out.secondsPerDiv = SecondsPerDivOf(out.timeDiv);
    }

    uint16_t timeDiv = 0;
    if (fit) {
        // The framing chose the channel whose time base the screen shows (the
        // one that framed itself) and put the trigger on it.
        timeDiv = framing.timeDiv;
        st.triggerSource = framing.triggerSource == 1 ? SES_SOURCE_CH2 : SES_SOURCE_CH1;
    } else {
        // The trigger channel's time base, else the other channel's, when
        // autoset found a signal.
        const int first = st.triggerSource;
        const int second = 1 - first;
        timeDiv = foundTimeDiv[first];
        if (!(st.channels[first].enabled && foundSignal[first]) && st.channels[second].enabled &&
            foundSignal[second]) {
            timeDiv = foundTimeDiv[second];
        }
    }
    timeDiv = std::min<uint16_t>(timeDiv, kTimeDivCount - 1);
    const int first = st.triggerSource;
    st.secondsPerDiv = SecondsPerDivOf(timeDiv);
    result.timeDiv = timeDiv;
    result.secondsPerDiv = st.secondsPerDiv;

    if (fit && !(flags & SES_AUTOSET_KEEP_TRIGGER_LEVEL)) {
        // The framing autoset puts each framed channel's level word (2 for
        // CH1, 3 for CH2) on the middle of its trace, at its own zero level.
        const MeasFrameChannel &framed = framing.channel[first];
        if (HasMiddle(framed.outcome) && st.channels[first].enabled) {
            const uint16_t word = first == 0 ? levels.level2 : levels.level3;
            const double volts = (255.0 - word - (255.0 - framed.zeroLevel)) / kCodesPerDiv *
                                 VoltsPerDivOf(framed.voltDiv);
            st.triggerLevelV = std::clamp(volts, -kMaxTriggerLevelV, kMaxTriggerLevelV);
            result.triggerLevelChosen = 1;
        }
    }
    result.triggerLevelV = st.triggerLevelV;
    s.settings = st;
    s.records = DeriveRecords(st);
    s.autosetRan = true;
    s.autoset = result;
    return Outcome::Ok();
}

}  // namespace ses
