// The sixteen driver operations of the simulated scope. Each takes the lock,
// finds the device (an unknown, absent or unplugged one answers 0, writes 0
// through its out-parameters and touches no buffer) and records what it was
// sent or acts on the capture.
#include <mutex>

#include "driver/dso_driver.h"
#include "simulator/calibration.h"
#include "simulator/capture.h"
#include "simulator/faults.h"
#include "simulator/frame_render.h"
#include "simulator/front_end_tables.h"
#include "simulator/sim_state.h"

namespace {

using sim::Device;
using sim::Simulator;

constexpr uint16_t kDone = 1;
constexpr uint16_t kNoAnswer = 0;
// What drvGetReadParams hands out: the SDK's "none" value.
constexpr uint32_t kReadParamNone = 255;

// Holds the lock until the operation has returned, so calls on different devices also run one
// after another. The operation must not take the simulator's mutex again. Its result becomes the
// driver call's return value.
template <typename Operation>
uint16_t OnDevice(uint16_t device, Operation &&operation) {
    Simulator &simulator = sim::Instance();
    std::lock_guard<std::mutex> lock(simulator.mutex);
    Device *answering = sim::AnsweringDevice(simulator, device);
    if (answering == nullptr) return kNoAnswer;
    return operation(simulator, *answering);
}

// Shared by both trigger-and-rate calls. The values are stored unchecked; a waiting capture uses
// them when it triggers, while one already triggered keeps its frozen rate and trigger position.
void ReceiveControl(Device &device, uint16_t triggerSetting, const ControlData &control) {
    sim::ReceivedSettings &s = device.settings;
    s.triggerSetting = triggerSetting;
    s.triggerSource = control.triggerSource;
    s.captureChannels = control.captureChannels;
    s.timeDiv = control.timeDiv;
    s.hTriggerPos = control.hTriggerPos;
    // The control block's bufferSize is a code that RecordSamples turns into a sample count, not
    // the count itself.
    s.recordCode = control.bufferSize;
    s.altTrigger = control.altTrigger;
}

void ReceiveLevels(Device &device, const LevelData &levels) {
    // The zero levels must stay at entries 0 and 1, because ReadSamples picks a channel's level by
    // its channel number.
    uint16_t *words = device.settings.levels;
    words[0] = levels.ch1ZeroLevel;
    words[1] = levels.ch2ZeroLevel;
    words[2] = levels.level2;
    words[3] = levels.level3;
    words[4] = levels.level4;
}

// The complete frame if there is one (handing it over), else the live signal,
// newest sample at index 1.
void ReadSamples(Simulator &simulator, Device &device, uint16_t *buffers[2], uint16_t recordCode) {
    // Settling first lets a record that has ended since the last call count as complete, even if
    // the caller never asked for the state.
    sim::SettleCapture(simulator, device);
    // The length comes from this read's control block, not from the settings at capture time.
    // Buffers passed in must hold that many words.
    const uint32_t n = sim::RecordSamples(recordCode);
    sim::Capture &capture = device.capture;
    sim::ChannelPicture pictures[sim::kChannelCount];
    sim::SampleTimes times;
    uint64_t run;
    if (capture.phase == sim::CapturePhase::kComplete) {
        for (int c = 0; c < sim::kChannelCount; ++c) pictures[c] = capture.channels[c];
        // Sample k lies at the trigger time plus (k - trigger sample) / rate. With the trigger at
        // sample 5120 and 1 MHz, sample 5121 is taken 1 us after the trigger.
        times = {capture.triggerTime, 1.0 / capture.sampleRateHz,
                 sim::TriggerSample(capture.hTriggerPos, n), 0};
        run = capture.run;
        // The frame can be read once; another read before the next capture completes gets the live
        // signal.
        capture.phase = sim::CapturePhase::kIdle;
        ++device.counters.framesRead;
    } else {
        for (int c = 0; c < sim::kChannelCount; ++c) pictures[c] = sim::CurrentPicture(device, c);
        // The negative step runs back in time from index 1: at 1 MHz, index 3 is 2 us old. The
        // last value makes index 0 repeat sample 1 instead of reaching into the future.
        times = {simulator.clock.Now(), -1.0 / sim::CurrentSampleRateHz(device), 1, 1};
        // A fresh run number gives this live read its own noise, whereas a captured frame keeps
        // the number it got at its trigger.
        run = simulator.nextRun++;
        ++device.counters.liveReads;
    }
    // Pointer subtraction yields the index, which requires the device to be an element of
    // simulator.devices.
    const uint32_t deviceNumber = static_cast<uint32_t>(&device - simulator.devices.data());
    for (int c = 0; c < sim::kChannelCount; ++c) {
        // A channel that was not captured, or has no buffer, leaves its buffer untouched.
        if (!pictures[c].captured || buffers[c] == nullptr) continue;
        const sim::NoiseKey key{simulator.seed, deviceNumber, static_cast<uint32_t>(c), run};
        // The zero level is the current one, not one frozen at the trigger, so levels sent with
        // the read shift an already captured trace.
        sim::RenderChannel(pictures[c], device.settings.levels[c], key, times, buffers[c], n);
        if (device.faults[SIM_FAULT_WILD_SAMPLES]) sim::InjectWildSamples(buffers[c], n);
    }
}

}  // namespace

extern "C" {

// Answers 1 even when no capture is waiting and the force therefore has no effect.
DRV_API uint16_t DRV_CALL drvForceTrigger(uint16_t device) {
    return OnDevice(device, [](Simulator &simulator, Device &d) {
        sim::ForceTrigger(simulator, d);
        return kDone;
    });
}

// The capture advances only when settled, so polling this call is what lets a waiting capture
// trigger and complete. The state is also the return value, so waiting and no answer both give 0.
DRV_API uint16_t DRV_CALL drvGetCaptureState(uint16_t device, uint32_t *captureState) {
    if (captureState != nullptr) *captureState = 0;
    return OnDevice(device, [&](Simulator &simulator, Device &d) {
        sim::SettleCapture(simulator, d);
        const uint16_t state = sim::ReportedCaptureState(d);
        if (captureState != nullptr) *captureState = state;
        return state;
    });
}

DRV_API uint16_t DRV_CALL drvSetTriggerAndRate(uint16_t device, uint16_t triggerSetting,
                                               ControlData *control) {
    // A missing control block is refused before the device is looked up, leaving the settings as
    // they were.
    if (control == nullptr) return kNoAnswer;
    return OnDevice(device, [&](Simulator &, Device &d) {
        ReceiveControl(d, triggerSetting, *control);
        return kDone;
    });
}

// The trigger source is also set by drvSetOffset and the trigger-and-rate calls; the last one
// received applies.
DRV_API uint16_t DRV_CALL drvSetVoltageAndCoupling(uint16_t device, uint16_t ch1VoltDiv,
                                                   uint16_t ch2VoltDiv, uint16_t ch1Coupling,
                                                   uint16_t ch2Coupling, uint16_t triggerSource) {
    return OnDevice(device, [&](Simulator &, Device &d) {
        sim::ReceivedSettings &s = d.settings;
        s.voltDiv[0] = ch1VoltDiv;
        s.voltDiv[1] = ch2VoltDiv;
        s.coupling[0] = ch1Coupling;
        s.coupling[1] = ch2Coupling;
        s.triggerSource = triggerSource;
        return kDone;
    });
}

// The levels are copied, and the two unnamed arguments are ignored.
DRV_API uint16_t DRV_CALL drvSetOffset(uint16_t device, LevelData *levels, uint16_t,
                                       uint16_t, uint16_t triggerSource, uint32_t offsetArg) {
    if (levels == nullptr) return kNoAnswer;
    return OnDevice(device, [&](Simulator &, Device &d) {
        ReceiveLevels(d, *levels);
        d.settings.triggerSource = triggerSource;
        d.settings.offsetArg = offsetArg;
        return kDone;
    });
}

// Starting again abandons a capture in progress, and the trigger has to be enabled anew.
DRV_API uint16_t DRV_CALL drvCaptureStart(uint16_t device) {
    return OnDevice(device, [](Simulator &simulator, Device &d) {
        sim::StartCapture(simulator, d);
        return kDone;
    });
}

DRV_API uint16_t DRV_CALL drvTriggerEnabled(uint16_t device) {
    return OnDevice(device, [](Simulator &simulator, Device &d) {
        sim::EnableTrigger(simulator, d);
        return kDone;
    });
}

DRV_API uint16_t DRV_CALL drvSearchDevice(uint16_t device) {
    // The lookup in OnDevice is the whole search: a device that answers gives 1.
    return OnDevice(device, [](Simulator &, Device &) { return kDone; });
}

DRV_API uint16_t DRV_CALL drvReadChannelLevel(uint16_t device, uint16_t *buffer,
                                              uint16_t length) {
    if (buffer == nullptr) return kNoAnswer;
    return OnDevice(device, [&](Simulator &, Device &d) {
        // Tested before writing, so a failed calibration read leaves the buffer as it was.
        if (d.faults[SIM_FAULT_CALIBRATION_FAILS]) return kNoAnswer;
        sim::WriteCalibrationBytes(d, buffer, length);
        return kDone;
    });
}

// The filter words are only recorded, for simGetSettings to report; rendering takes its bandwidth
// from simSetBandwidth.
DRV_API uint16_t DRV_CALL drvSetFilt(uint16_t device, uint16_t filt0, uint16_t filt1,
                                     uint16_t filt2) {
    return OnDevice(device, [&](Simulator &, Device &d) {
        d.settings.filt[0] = filt0;
        d.settings.filt[1] = filt1;
        d.settings.filt[2] = filt2;
        return kDone;
    });
}

DRV_API uint16_t DRV_CALL drvGetReadParams(uint16_t device, uint32_t *readParam1,
                                           uint32_t *readParam2) {
    // Cleared before the lookup, so that a device that does not answer still leaves zeros behind.
    if (readParam1 != nullptr) *readParam1 = 0;
    if (readParam2 != nullptr) *readParam2 = 0;
    return OnDevice(device, [&](Simulator &, Device &) {
        if (readParam1 != nullptr) *readParam1 = kReadParamNone;
        if (readParam2 != nullptr) *readParam2 = kReadParamNone;
        return kDone;
    });
}

DRV_API uint16_t DRV_CALL drvReadData(uint16_t device, uint16_t *ch1Buffer, uint16_t *ch2Buffer,
                                      ControlData *control, LevelData *levels, uint32_t,
                                      uint32_t, uint32_t) {
    if (control == nullptr) return kNoAnswer;
    return OnDevice(device, [&](Simulator &simulator, Device &d) {
        // The failing paths return before ReadSamples, so a completed frame stays available and a
        // retry can still fetch it.
        if (d.faults[SIM_FAULT_READ_FAILS]) return kNoAnswer;
        if (d.faults[SIM_FAULT_READ_FAILS_ONCE]) {
            // The fault clears itself: this read fails and the next one goes through.
            d.faults[SIM_FAULT_READ_FAILS_ONCE] = false;
            return kNoAnswer;
        }
        if (d.faults[SIM_FAULT_GONE_AT_READOUT]) {
            // The one-time fault turns into a lasting unplugged state, so later operations fail
            // too until that fault is cleared.
            d.faults[SIM_FAULT_GONE_AT_READOUT] = false;
            d.faults[SIM_FAULT_UNPLUGGED] = true;
            return kNoAnswer;
        }
        // Levels must be stored before the samples are read, because rendering uses them. Without
        // a level block the last ones received stay in force.
        if (levels != nullptr) ReceiveLevels(d, *levels);
        uint16_t *buffers[2] = {ch1Buffer, ch2Buffer};
        ReadSamples(simulator, d, buffers, control->bufferSize);
        return kDone;
    });
}

// Has the same effect as drvSetTriggerAndRate; the five extra arguments are ignored.
DRV_API uint16_t DRV_CALL drvSetTriggerAndRateEx(uint16_t device, uint16_t triggerSetting,
                                                 ControlData *control, uint16_t, uint16_t,
                                                 uint16_t, uint16_t, uint16_t) {
    if (control == nullptr) return kNoAnswer;
    return OnDevice(device, [&](Simulator &, Device &d) {
        ReceiveControl(d, triggerSetting, *control);
        return kDone;
    });
}

// Changes nothing in the device; the answer only tells whether it responds.
DRV_API uint16_t DRV_CALL drvInitLevelRange(uint16_t device) {
    return OnDevice(device, [](Simulator &, Device &) { return kDone; });
}

DRV_API uint16_t DRV_CALL drvGetDeviceVariant(uint16_t device) {
    return OnDevice(device, [](Simulator &, Device &d) { return d.variant; });
}

// The four voltage arguments are ignored; the settings change through drvSetVoltageAndCoupling.
DRV_API uint16_t DRV_CALL drvPreSetVoltage(uint16_t device, uint16_t, uint16_t, uint16_t,
                                           uint16_t) {
    return OnDevice(device, [](Simulator &, Device &) { return kDone; });
}

}  // extern "C"
