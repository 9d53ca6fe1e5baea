// Frame readout: the driver writes the raw frame of both channels into the
// caller's buffers, which are then corrected and clamped in place. No storage
// beyond the caller's buffers is used: one fused pass per channel corrects and
// clamps (or only clamps a channel that is not corrected).
#include "acquisition/frame_readout.h"

#include "acquisition/frame_correction.h"
#include "core/module_state.h"
#include "core/records.h"
#include "driver/driver_table.h"

namespace sdk {
namespace {

// Sample 0 is never corrected; it receives a copy of sample 1 at the end.
constexpr uint32_t kFirstCorrectedSample = 1;

// In alternate-trigger mode only the channel the frame was triggered on is
// corrected. The cycle has already switched triggerSource to the next
// capture's channel, so source 1 (CH2 next) means this frame came from CH1.
constexpr uint16_t kAltCorrectCh1Source = 1;
constexpr uint16_t kAltCorrectCh2Source = 0;

struct ChannelCorrection {
    uint16_t zeroLevel;
    float gain;
};

// Correction and clamp run fused, one pass per channel (frame_correction.h):
// the same words as a correcting pass followed by a clamping pass.
void CorrectChannel(uint16_t *samples, uint32_t n, ChannelCorrection c) {
    CorrectAndClamp(samples + kFirstCorrectedSample, n - kFirstCorrectedSample, c.zeroLevel,
                    c.gain);
}

void ClampChannel(uint16_t *samples, uint32_t n) {
    Clamp(samples + kFirstCorrectedSample, n - kFirstCorrectedSample);
}

void CorrectFrame(uint16_t device, uint16_t *ch1, uint16_t *ch2, uint32_t n,
                  const ControlData &control, const LevelData &levels) {
    const ChannelCorrection c1{levels.ch1ZeroLevel, Ch1GainOf(device)};
    const ChannelCorrection c2{levels.ch2ZeroLevel, Ch2GainOf(device)};
    const bool both = control.altTrigger == 0;
    const bool ch1Corrected = both || control.triggerSource == kAltCorrectCh1Source;
    const bool ch2Corrected = both || control.triggerSource == kAltCorrectCh2Source;
    // In alternate mode with any other trigger source the frame is only clamped.
    if (ch1Corrected) {
        CorrectChannel(ch1, n, c1);
    } else {
        ClampChannel(ch1, n);
    }
    if (ch2Corrected) {
        CorrectChannel(ch2, n, c2);
    } else {
        ClampChannel(ch2, n);
    }
}

}  // namespace

uint16_t ReadFrameCalibrated(uint16_t device, uint16_t *ch1Buffer, uint16_t *ch2Buffer,
                             ControlData *control, LevelData *levels, uint32_t captureState,
                             uint32_t readParam1, uint32_t readParam2) {
    const DriverRecordCodeScope recordCode(control);
    const uint32_t n = RecordLength(recordCode.callersValue());

    const uint16_t result = Driver().drvReadData(device, ch1Buffer, ch2Buffer, control, levels,
                                                 captureState, readParam1, readParam2);
    // A failed read delivered no frame: whatever the buffers hold (the
    // caller's old words, or part of a transfer) is not corrected into one.
    if (!ReadSucceeded(result)) return result;
    CorrectFrame(device, ch1Buffer, ch2Buffer, n, *control, *levels);
    ch1Buffer[0] = ch1Buffer[1];
    ch2Buffer[0] = ch2Buffer[1];
    return result;
}

}  // namespace sdk
