/*
 * Capture progress is not driven by a timer: StartCapture and EnableTrigger only note times, and
 * SettleCapture later works out from the clock what has happened since. It looks for a crossing,
 * has CommitTrigger freeze the rate, trigger position and channel pictures, and marks the frame
 * complete once its end time has passed. ForceTrigger takes the same commit path with a trigger
 * time counted back from now. ReportedCaptureState reads the phase as it stands, so callers settle
 * first.
 */
#include "simulator/capture.h"

#include <algorithm>

#include "simulator/front_end_tables.h"
#include "simulator/trigger.h"

namespace sim {
namespace {

constexpr uint16_t kStateWaiting = 0;
constexpr uint16_t kStateCapturing = 1;
constexpr uint16_t kStateComplete = 2;

// Record length and trigger sample of the capture the settings describe.
uint32_t ConfiguredRecordSamples(const Device &device) {
    return RecordSamples(device.settings.recordCode);
}

uint32_t ConfiguredTriggerSample(const Device &device) {
    return TriggerSample(device.settings.hTriggerPos, ConfiguredRecordSamples(device));
}

// Freezes what the frame will show and when its samples were taken.
void CommitTrigger(Simulator &simulator, Device &device, double triggerTime) {
    Capture &capture = device.capture;
    const double rate = CurrentSampleRateHz(device);
    const uint32_t n = ConfiguredRecordSamples(device);
    const uint32_t trigger = ConfiguredTriggerSample(device);
    capture.phase = CapturePhase::kTriggered;
    capture.triggerTime = triggerTime;
    // The samples from the trigger on still have to be taken: 10240 samples with the trigger at
    // 5120 and 1 MHz end 5.12 ms after it.
    capture.endTime = triggerTime + (n - trigger) / rate;
    capture.sampleRateHz = rate;
    capture.hTriggerPos = device.settings.hTriggerPos;
    // Copies, so that a signal or coupling changed before the readout does not alter a frame
    // already taken.
    for (int c = 0; c < kChannelCount; ++c) capture.channels[c] = CurrentPicture(device, c);
    capture.run = simulator.nextRun++;
    // With the clock at the record's end, the completion check in SettleCapture can pass in the
    // same call.
    if (simulator.clock.IsInstant()) simulator.clock.AdvanceTo(capture.endTime);
}

}  // namespace

ChannelPicture CurrentPicture(const Device &device, int channel) {
    ChannelPicture picture;
    picture.captured = CapturesChannel(device.settings.captureChannels, channel);
    picture.signal = device.signal[channel];
    picture.coupling = device.settings.coupling[channel];
    picture.voltsPerDiv = VoltsPerDiv(device.settings.voltDiv[channel]);
    const uint16_t gainWord = device.gainWord[channel];
    // A gain word of 0 counts as gain 1, because rendering divides by the gain.
    picture.gain = gainWord == 0 ? 1.0 : gainWord / static_cast<double>(kGainWordUnity);
    picture.bandwidthHz = device.bandwidthHz[channel];
    return picture;
}

double CurrentSampleRateHz(const Device &device) {
    return SampleRateHz(device.settings.timeDiv, device.settings.captureChannels);
}

void StartCapture(Simulator &simulator, Device &device) {
    Capture &capture = device.capture;
    capture.phase = CapturePhase::kStarted;
    capture.triggerEnabled = false;
    capture.startTime = simulator.clock.Now();
    ++device.counters.captureStarts;
}

void EnableTrigger(Simulator &simulator, Device &device) {
    Capture &capture = device.capture;
    // A repeated enable must not move armTime, or crossings since the first one would be lost.
    if (capture.phase != CapturePhase::kStarted || capture.triggerEnabled) return;
    capture.triggerEnabled = true;
    capture.armTime = simulator.clock.Now();
}

void ForceTrigger(Simulator &simulator, Device &device) {
    if (device.capture.phase != CapturePhase::kStarted) return;
    const double rate = CurrentSampleRateHz(device);
    const uint32_t n = ConfiguredRecordSamples(device);
    if (simulator.clock.IsInstant()) simulator.clock.Advance(n / rate);
    const double end = simulator.clock.Now();
    // Places the trigger so that the last sample falls at the present time.
    CommitTrigger(simulator, device, end - (n - ConfiguredTriggerSample(device)) / rate);
    ++device.counters.forcedCaptures;
    SettleCapture(simulator, device);
}

void SettleCapture(Simulator &simulator, Device &device) {
    Capture &capture = device.capture;
    if (capture.phase == CapturePhase::kStarted && capture.triggerEnabled) {
        // The samples before the trigger must have been taken since the start.
        const double preTrigger = ConfiguredTriggerSample(device) / CurrentSampleRateHz(device);
        // Started at 1.000 s with 5 ms of pre-trigger and armed at 1.002 s, the search begins at
        // 1.005 s.
        const double from = std::max(capture.armTime, capture.startTime + preTrigger);
        const std::optional<double> crossing =
            FindTriggerTime(CurrentTriggerCondition(device), from);
        // Outside instant timing a crossing still in the future is dropped; a later call searches
        // again.
        if (crossing && (simulator.clock.IsInstant() || *crossing <= simulator.clock.Now())) {
            CommitTrigger(simulator, device, *crossing);
        }
    }
    // Not an else branch: a capture that triggered just above may already have ended.
    if (capture.phase == CapturePhase::kTriggered && !device.faults[SIM_FAULT_CAPTURE_STUCK] &&
        simulator.clock.Now() >= capture.endTime) {
        capture.phase = CapturePhase::kComplete;
    }
}

uint16_t ReportedCaptureState(const Device &device) {
    switch (device.capture.phase) {
        case CapturePhase::kTriggered: return kStateCapturing;
        case CapturePhase::kComplete: return kStateComplete;
        default: return kStateWaiting;
    }
}

}  // namespace sim
