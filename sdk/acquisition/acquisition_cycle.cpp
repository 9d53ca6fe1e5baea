// The polled acquisition cycle. Each sdGetData call asks the driver for the
// capture state and takes at most one step: while no trigger has come it
// applies the sweep mode; once a frame is complete it reads it, starts the
// next capture, waits in sdGetDataSleep and enables the trigger again; a read
// that fails is no frame, and the cycle goes on as after a poll without one. In
// alternate-trigger mode every call that gets past the sweep mode first moves
// the trigger to the other channel, so a frame read in the same call is the
// previous channel's (and the readout corrects that channel only).
//
// The readout wait at time bases 18..24 has a short and a long form: the short
// one serves the 10240-sample record (bufferSize 10), the long one every other
// value, as bufferSize is read everywhere else in the SDK.
#include <algorithm>
#include <cstdint>

#include <SDKVarnokDLL/sdk_api.h>
#include "acquisition/frame_readout.h"
#include "acquisition/thread_sleep.h"
#include "core/module_state.h"
#include "core/records.h"
#include "driver/driver_table.h"

namespace sdk {
namespace {

// Auto sweep forces a trigger once this many polls have found none since the
// last frame; slow time bases wait longer, and the long record longer still.
struct AutoPollLimit {
    uint16_t timeDiv;
    uint16_t shortRecord;
    uint16_t longRecord;
};
constexpr AutoPollLimit kAutoPollLimits[] = {
    {19, 10, 20}, {20, 20, 30}, {21, 40, 50}, {22, 80, 80}, {23, 120, 150}, {24, 150, 250},
};
constexpr AutoPollLimit kDefaultAutoPollLimit = {0, 5, 10};

// Wait after a readout, in ms: trunc(hTriggerPos x factor) in double
// precision. Up to 17 both record lengths wait alike; at 18..24 the short
// record takes the first factor. Time bases not listed do not wait at all;
// 11 and 12 always come to 0 ms, a wait that only yields the time slice.
struct ReadoutWait {
    uint16_t timeDiv;
    double shortRecordFactor;
    double longRecordFactor;
};
constexpr ReadoutWait kReadoutWaits[] = {
    {11, 0.000005, 0.000005}, {12, 0.00001, 0.00001}, {13, 0.03, 0.03}, {14, 0.1, 0.1},
    {15, 0.1, 0.1},           {16, 0.4, 0.4},         {17, 0.5, 0.5},   {18, 1.0, 3.5},
    {19, 1.0, 3.5},           {20, 2.0, 6.0},         {21, 4.0, 12.0},  {22, 10.0, 30.0},
    {23, 20.0, 60.0},         {24, 40.0, 120.0},
};

// Alternate trigger captures both channels above time base 10; at 0..10 the
// driver takes one channel selector per trigger channel.
constexpr uint16_t kAltSingleChannelTimeDivMax = 10;
constexpr uint16_t kCaptureBothChannels = 2;
constexpr uint16_t kCaptureForCh1Trigger = 0;
constexpr uint16_t kCaptureForCh2Trigger = 3;
constexpr uint16_t kTriggerSourceCh1 = 0;
constexpr uint16_t kTriggerSourceCh2 = 1;
// The cycle switches channels only for exactly 1 (the readout takes any
// non-zero value as on).
constexpr uint16_t kAltTriggerOn = 1;
// What a call that read no frame returns.
constexpr uint16_t kNoFrame = 1;
// As in every export that reads it, a trigger position above 100 % counts as 100 %.
constexpr uint16_t kFullTriggerPos = 100;

uint16_t AutoPollLimitFor(const ControlData &control) {
    AutoPollLimit limit = kDefaultAutoPollLimit;
    for (const AutoPollLimit &entry : kAutoPollLimits) {
        if (entry.timeDiv == control.timeDiv) limit = entry;
    }
    return IsShortRecord(control.bufferSize) ? limit.shortRecord : limit.longRecord;
}

const ReadoutWait *ReadoutWaitFor(uint16_t timeDiv) {
    for (const ReadoutWait &entry : kReadoutWaits) {
        if (entry.timeDiv == timeDiv) return &entry;
    }
    return nullptr;
}

// Auto sweep: enable the trigger until the poll limit has passed, then force
// it on every further poll until a frame is read.
uint16_t PollAutoSweep(uint16_t device, const ControlData &control) {
    ModuleState &state = State();
    const uint16_t limit = AutoPollLimitFor(control);
    state.autoPollCount = static_cast<uint16_t>(state.autoPollCount + 1);
    if (state.autoPollCount > limit) {
        state.autoPollCount = static_cast<uint16_t>(limit + 1);
        sdForceTrigger(device);
        return 1;
    }
    Driver().drvTriggerEnabled(device);
    return 1;
}

void SwitchAlternateTrigger(uint16_t device, uint16_t ch1VoltDiv, uint16_t ch2VoltDiv,
                            ControlData *control, const TriggerData *trigger, LevelData *levels,
                            uint32_t offsetArg) {
    ModuleState &state = State();
    const bool bothChannels = control->timeDiv > kAltSingleChannelTimeDivMax;
    if (state.altToggle == 0) {
        control->captureChannels = bothChannels ? kCaptureBothChannels : kCaptureForCh1Trigger;
        control->triggerSource = kTriggerSourceCh1;
        state.altToggle = 1;
    } else {
        control->captureChannels = bothChannels ? kCaptureBothChannels : kCaptureForCh2Trigger;
        control->triggerSource = kTriggerSourceCh2;
        state.altToggle = 0;
    }
    sdSetTriggerAndSampleRate(device, trigger->triggerSetting, control, trigger->filt2);
    sdSetFilt(device, trigger);
    sdSetOffset(device, levels, ch1VoltDiv, ch2VoltDiv, control->triggerSource, offsetArg);
}

// A failed read is not a frame: the cycle goes on as after a poll that found
// none. The next capture is started and armed (so that an alternate-trigger
// switch already sent takes effect), but there is no readout wait, the
// auto-sweep counter keeps counting and the buffers keep what the driver left.
uint16_t RestartAfterFailedRead(uint16_t device) {
    Driver().drvCaptureStart(device);
    Driver().drvTriggerEnabled(device);
    return kNoFrame;
}

uint16_t ReadOutFrame(uint16_t device, uint16_t *ch1Buffer, uint16_t *ch2Buffer,
                      ControlData *control, LevelData *levels, uint32_t captureState) {
    uint32_t readParam1 = 0;
    uint32_t readParam2 = 0;
    Driver().drvGetReadParams(device, &readParam1, &readParam2);
    const uint16_t read =
        ReadFrameCalibrated(device, ch1Buffer, ch2Buffer, control, levels, captureState,
                            SanitizeReadParam(readParam1), SanitizeReadParam(readParam2));
    if (!ReadSucceeded(read)) return RestartAfterFailedRead(device);
    Driver().drvCaptureStart(device);
    sdGetDataSleep(control);
    ModuleState &state = State();
    state.autoPollCount = 0;
    Driver().drvTriggerEnabled(device);
    ch1Buffer[0] = ch1Buffer[1] = ch1Buffer[2];
    ch2Buffer[0] = ch2Buffer[1] = ch2Buffer[2];
    return state.altToggle;
}

}  // namespace
}  // namespace sdk

extern "C" {

SDK_API uint16_t SDK_CALL sdGetData(uint16_t device, uint16_t ch1VoltDiv, uint16_t ch2VoltDiv,
                                    uint16_t *ch1Buffer, uint16_t *ch2Buffer,
                                    ControlData *control, const TriggerData *trigger,
                                    LevelData *levels, uint32_t offsetArg, uint16_t singleArm) {
    using namespace sdk;  // the cycle's own steps and tables
    uint32_t captureState = 0;
    const uint16_t state = Driver().drvGetCaptureState(device, &captureState);
    if (state == DRV_CAPTURE_RUNNING) return 1;

    // Any sweep word but the three reads a waiting capture as if it were complete.
    const uint16_t sweep = trigger->triggerSweep;
    const bool waiting = state == DRV_CAPTURE_WAITING;
    if (waiting) {
        if (sweep == SDK_SWEEP_AUTO) return PollAutoSweep(device, *control);
        if (sweep == SDK_SWEEP_SINGLE) {
            if (singleArm != 0) Driver().drvTriggerEnabled(device);
            return 1;
        }
        if (sweep == SDK_SWEEP_NORMAL) Driver().drvCaptureStart(device);
    }

    if (control->altTrigger == kAltTriggerOn) {
        SwitchAlternateTrigger(device, ch1VoltDiv, ch2VoltDiv, control, trigger, levels,
                               offsetArg);
    }

    // Normal sweep restarts a capture that has not triggered (the second start
    // of this call) instead of reading it.
    if (waiting && sweep == SDK_SWEEP_NORMAL) {
        sdCaptureStart(device);
        sdTriggerEnabled(device);
        return 1;
    }
    return ReadOutFrame(device, ch1Buffer, ch2Buffer, control, levels, captureState);
}

SDK_API uint16_t SDK_CALL sdGetDataSleep(const ControlData *control) {
    const sdk::ReadoutWait *wait = sdk::ReadoutWaitFor(control->timeDiv);
    if (wait == nullptr) return 1;
    const double factor = sdk::IsShortRecord(control->bufferSize) ? wait->shortRecordFactor
                                                                  : wait->longRecordFactor;
    // A position above 100 % would wait up to 120 x 65535 ms.
    const uint16_t position = std::min(control->hTriggerPos, sdk::kFullTriggerPos);
    const double milliseconds = static_cast<double>(position) * factor;
    sdk::SleepMilliseconds(static_cast<uint32_t>(milliseconds));
    return 1;
}

}  // extern "C"
