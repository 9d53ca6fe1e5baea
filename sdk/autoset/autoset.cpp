// sdAutoset: the volts/div search and the time-base search per channel, each
// made of captures through the device-control exports, the calibrated frame
// readout and the trace reconstruction. A capture that has not completed
// within its wait is read all the same; a read that delivers no frame, or a
// reconstruction without its scratch, ends the call with nothing chosen.
#include "autoset/autoset.h"

#include <memory>
#include <new>

#include <SDKVarnokDLL/sdk_api.h>
#include "acquisition/frame_readout.h"
#include "acquisition/thread_sleep.h"
#include "autoset/signal_measures.h"
#include "core/records.h"
#include "driver/driver_table.h"

namespace sdk {

namespace {

// Room for the ground fill (32780 words), which is more than either record.
constexpr uint32_t kRawArrayWords = SDK_FRAME_BUFFER_WORDS;
constexpr uint32_t kTraceArrayWords = SDK_LONG_RECORD_SAMPLES;

struct AutosetArrays {
    uint16_t ch1Raw[kRawArrayWords];
    uint16_t ch1Trace[kTraceArrayWords];
    uint16_t ch2Raw[kRawArrayWords];
    uint16_t ch2Trace[kTraceArrayWords];
};

// What one call works with, fixed at its start.
struct AutosetCall {
    uint16_t device;
    ControlData *control;
    ChannelState *channels;
    const TriggerData *trigger;
    LevelData *levels;
    uint32_t offsetArg;
    uint32_t readParam1;
    uint32_t readParam2;
    AutosetArrays *arrays;
};

// One channel's words in ChannelState and its arrays.
struct ChannelView {
    uint16_t triggerSource;
    uint16_t *voltDiv;
    uint16_t *timeDiv;
    const uint16_t *ground;
    uint16_t *enabled;
    uint16_t *raw;
    uint16_t *trace;
    const uint16_t *timeSteps;
    bool endsOnPeriodInRange;  // CH2 stops its time-base search on a good period
};

ChannelView Ch1View(const AutosetCall &call) {
    ChannelState *channels = call.channels;
    return {kCh1TriggerSource,     &channels->ch1VoltDiv, &channels->ch1TimeDiv,
            &channels->ch1Ground,  &channels->ch1Enabled, call.arrays->ch1Raw,
            call.arrays->ch1Trace, kCh1TimeSteps,         false};
}

ChannelView Ch2View(const AutosetCall &call) {
    ChannelState *channels = call.channels;
    return {kCh2TriggerSource,     &channels->ch2VoltDiv, &channels->ch2TimeDiv,
            &channels->ch2Ground,  &channels->ch2Enabled, call.arrays->ch2Raw,
            call.arrays->ch2Trace, kCh2TimeSteps,         true};
}

void SendTriggerAndFilter(const AutosetCall &call) {
    sdSetTriggerAndSampleRate(call.device, call.trigger->triggerSetting, call.control,
                              call.trigger->filt2);
    sdSetFilt(call.device, call.trigger);
}

// Sends both channels' settings as they stand, forces a frame, waits for it
// and reads it into both raw arrays, then re-arms the device. False when the
// read delivered no frame: there is nothing to measure.
bool Capture(const AutosetCall &call) {
    const uint16_t ch1VoltDiv = call.channels->ch1VoltDiv;
    const uint16_t ch2VoltDiv = call.channels->ch2VoltDiv;
    const uint16_t triggerSource = call.control->triggerSource;

    sdSetVoltageAndCoupling(call.device, ch1VoltDiv, ch2VoltDiv, kCaptureCoupling, kCaptureCoupling,
                            triggerSource);
    sdSetOffset(call.device, call.levels, ch1VoltDiv, ch2VoltDiv, triggerSource, call.offsetArg);
    SendTriggerAndFilter(call);
    sdCaptureStart(call.device);
    sdTriggerEnabled(call.device);
    sdForceTrigger(call.device);

    SleepMilliseconds(kCaptureWaitMs);

    uint32_t captureState = 0;
    Driver().drvGetCaptureState(call.device, &captureState);
    const uint16_t read =
        ReadFrameCalibrated(call.device, call.arrays->ch1Raw, call.arrays->ch2Raw, call.control,
                            call.levels, captureState, call.readParam1, call.readParam2);

    sdCaptureStart(call.device);
    sdTriggerEnabled(call.device);
    return ReadSucceeded(read);
}

// One pass of the volts/div search: a capture at the channel's time base +
// offset, the ground line in place of a grounded channel's frame, its span.
// False when the capture read no frame.
bool MeasureVoltDivPass(const AutosetCall &call, const ChannelView &channel, uint16_t timeOffset,
                        uint16_t *span) {
    call.control->timeDiv = static_cast<uint16_t>(*channel.timeDiv + timeOffset);
    if (!Capture(call)) return false;
    if (*channel.ground != 0) sdChannelInGND(kGroundFillLevel, channel.raw);
    *span = MeasurePeakToPeak(channel.raw);
    return true;
}

// Walks the channel's volts/div index down from 8 until the signal spans more
// than 64 codes in either pass, or index 0 is reached. False when a capture
// read no frame.
bool SearchVoltDiv(const AutosetCall &call, const ChannelView &channel) {
    call.control->triggerSource = channel.triggerSource;
    call.control->timeDiv = kSetupTimeDiv;
    SendTriggerAndFilter(call);
    sdSetOffset(call.device, call.levels, kSetupVoltDiv, kSetupVoltDiv, channel.triggerSource,
                call.offsetArg);

    *channel.voltDiv = kFirstVoltDiv;
    *channel.timeDiv = kFirstVoltDiv;
    for (;;) {
        uint16_t spanA = 0;
        uint16_t spanB = 0;
        if (!MeasureVoltDivPass(call, channel, kFirstPassTimeOffset, &spanA)) return false;
        if (!MeasureVoltDivPass(call, channel, kSecondPassTimeOffset, &spanB)) return false;

        if (*channel.voltDiv == 0 && (spanA + spanB) / 2 < kNoSignalAverage) {
            *channel.voltDiv = kNoSignalVoltDiv;
            *channel.timeDiv = kNoSignalTimeDiv;
            *channel.enabled = 0;
            return true;
        }
        if (spanA > kPeakToPeakEnough || spanB > kPeakToPeakEnough) return true;
        if (*channel.voltDiv == 0) return true;
        --*channel.voltDiv;
    }
}

// sdChannelDataBuffer answers 0 only when its scratch could not be obtained
// (or after a reconstruction at time base 0, which the search never captures).
bool TraceRebuilt(const AutosetCall &call, const ChannelView &channel) {
    const uint16_t rebuilt =
        sdChannelDataBuffer(call.control, kTraceReconstructMode, channel.trace, channel.raw);
    return rebuilt != 0 || call.control->timeDiv == 0;
}

uint16_t CaptureTimeDiv(uint16_t timeIndex) {
    const uint16_t next = static_cast<uint16_t>(timeIndex + 1);
    return next > kCaptureTimeDivCap ? kCaptureTimeDivCap : next;
}

// Five passes that move the channel's time-base index towards one period of
// 2000..5000 trace samples in the capture at the next time base up. False
// when a capture read no frame or the trace could not be rebuilt.
bool SearchTimeDiv(const AutosetCall &call, const ChannelView &channel) {
    call.control->triggerSource = channel.triggerSource;
    *channel.timeDiv = kFirstSearchTimeDiv;
    for (int pass = 0; pass < kTimeSearchPasses; ++pass) {
        call.control->timeDiv = CaptureTimeDiv(*channel.timeDiv);
        if (!Capture(call)) return false;
        if (!TraceRebuilt(call, channel)) return false;
        const uint16_t period = MeasurePeriod(channel.trace);

        const uint16_t step = channel.timeSteps[pass];
        if (period > kPeriodTooLong) {
            *channel.timeDiv = static_cast<uint16_t>(*channel.timeDiv + step);
        } else if (period < kPeriodTooShort) {
            // The index never goes below the fastest time base.
            *channel.timeDiv =
                *channel.timeDiv > step ? static_cast<uint16_t>(*channel.timeDiv - step) : 0;
        } else if (channel.endsOnPeriodInRange) {
            return true;
        }
    }
    return true;
}

void SetAllLevels(LevelData *levels, uint16_t level) {
    levels->ch1ZeroLevel = level;
    levels->ch2ZeroLevel = level;
    levels->level2 = level;
    levels->level3 = level;
    levels->level4 = level;
}

}  // namespace

}  // namespace sdk

extern "C" SDK_API uint16_t SDK_CALL sdAutoset(uint16_t device, ControlData *control,
                                               ChannelState *channels, const TriggerData *trigger,
                                               LevelData *levels, uint32_t offsetArg) {
    using namespace sdk;

    std::unique_ptr<AutosetArrays> arrays(new (std::nothrow) AutosetArrays());
    if (!arrays) return 0;
    // A call that ends without a choice hands these back as they came.
    const ControlData controlOnEntry = *control;
    const ChannelState channelsOnEntry = *channels;
    const LevelData levelsOnEntry = *levels;

    SetAllLevels(levels, kAutosetStartLevel);
    channels->ch1VoltDiv = kAutosetStartVoltDiv;
    channels->ch2VoltDiv = kAutosetStartVoltDiv;
    channels->ch1TimeDiv = kAutosetStartTimeDiv;
    channels->ch2TimeDiv = kAutosetStartTimeDiv;

    uint32_t readParam1 = 0;
    uint32_t readParam2 = 0;
    Driver().drvGetReadParams(device, &readParam1, &readParam2);

    control->altTrigger = 0;
    control->hTriggerPos = 0;
    control->captureChannels = kAutosetCaptureChannels;

    const AutosetCall call{device,
                           control,
                           channels,
                           trigger,
                           levels,
                           offsetArg,
                           SanitizeReadParam(readParam1),
                           SanitizeReadParam(readParam2),
                           arrays.get()};
    const ChannelView ch1 = Ch1View(call);
    const ChannelView ch2 = Ch2View(call);

    // The flags are read after the volts/div searches, which clear one on no
    // signal; a flag other than 1 takes part in the volts/div search only.
    const bool chosen = (channels->ch1Enabled == 0 || SearchVoltDiv(call, ch1)) &&
                        (channels->ch2Enabled == 0 || SearchVoltDiv(call, ch2)) &&
                        (channels->ch1Enabled != 1 || SearchTimeDiv(call, ch1)) &&
                        (channels->ch2Enabled != 1 || SearchTimeDiv(call, ch2));
    if (!chosen) {
        *control = controlOnEntry;
        *channels = channelsOnEntry;
        *levels = levelsOnEntry;
        return 0;
    }

    levels->ch1ZeroLevel = kFinalCh1ZeroLevel;
    levels->ch2ZeroLevel = kFinalCh2ZeroLevel;
    levels->level2 = kFinalLevel2;
    levels->level3 = kFinalLevel3;
    levels->level4 = kFinalLevel4;
    return 1;
}
