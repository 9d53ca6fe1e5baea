// Frame readout: the driver writes the raw frame of both channels into the
// caller's buffers, which are then corrected and clamped in place. No storage
// beyond the caller's buffers is used: one pass corrects (both channels in the
// same pass when both are corrected), one pass clamps.
#include "acquisition/frame_readout.h"

#include "acquisition/sample_correction.h"
#include "driver/dso_driver.h"
#include "sdk/module_state.h"
#include "sdk/records.h"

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

void CorrectChannel(uint16_t *samples, uint32_t n, ChannelCorrection c) {
    for (uint32_t i = kFirstCorrectedSample; i < n; ++i) {
        samples[i] = CorrectSample(samples[i], c.zeroLevel, c.gain);
    }
}

void CorrectBothChannels(uint16_t *ch1, uint16_t *ch2, uint32_t n, ChannelCorrection c1,
                         ChannelCorrection c2) {
    for (uint32_t i = kFirstCorrectedSample; i < n; ++i) {
        ch1[i] = CorrectSample(ch1[i], c1.zeroLevel, c1.gain);
        ch2[i] = CorrectSample(ch2[i], c2.zeroLevel, c2.gain);
    }
}

void ClampBothChannels(uint16_t *ch1, uint16_t *ch2, uint32_t n) {
    for (uint32_t i = kFirstCorrectedSample; i < n; ++i) {
        ch1[i] = ClampSample(ch1[i]);
        ch2[i] = ClampSample(ch2[i]);
    }
}

void CorrectFrame(uint16_t device, uint16_t *ch1, uint16_t *ch2, uint32_t n,
                  const ControlData &control, const LevelData &levels) {
    const ChannelCorrection c1{levels.ch1ZeroLevel, Ch1GainOf(device)};
    const ChannelCorrection c2{levels.ch2ZeroLevel, Ch2GainOf(device)};
    if (control.altTrigger == 0) {
        CorrectBothChannels(ch1, ch2, n, c1, c2);
    } else if (control.triggerSource == kAltCorrectCh1Source) {
        CorrectChannel(ch1, n, c1);
    } else if (control.triggerSource == kAltCorrectCh2Source) {
        CorrectChannel(ch2, n, c2);
    }
    // Any other trigger source in alternate mode: the frame is only clamped.
}

}  // namespace

uint16_t ReadFrameCalibrated(uint16_t device, uint16_t *ch1Buffer, uint16_t *ch2Buffer,
                             ControlData *control, LevelData *levels, uint32_t captureState,
                             uint32_t readParam1, uint32_t readParam2) {
    const DriverRecordCodeScope recordCode(control);
    const uint32_t n = RecordLength(recordCode.callersValue());

    // The driver's result is handed back, never examined: a failed read is
    // corrected like any other.
    const uint16_t result = drvReadData(device, ch1Buffer, ch2Buffer, control, levels,
                                        captureState, readParam1, readParam2);
    CorrectFrame(device, ch1Buffer, ch2Buffer, n, *control, *levels);
    ClampBothChannels(ch1Buffer, ch2Buffer, n);
    ch1Buffer[0] = ch1Buffer[1];
    ch2Buffer[0] = ch2Buffer[1];
    return result;
}

}  // namespace sdk
