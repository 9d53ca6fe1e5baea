// Roll mode and the ground line. The roll clock lives in the caller's
// RollTiming; the roll buffers have no state beyond their contents.
#include "acquisition/roll_mode.h"

#include <algorithm>
#include <bit>

#include <SDKVarnokDLL/sdk_api.h>
#include "acquisition/frame_readout.h"
#include "core/records.h"
#include "driver/driver_table.h"

namespace sdk {
namespace {

// A roll point is due every fiftieth of a division, so that the 500 intervals
// of a roll buffer span the ten divisions of the screen.
constexpr double kRollPointDivisions = 0.02;

// RollTiming.started holds exactly +1.0 while the clock runs; any other bit
// pattern (the application's way to restart) makes the next call start it.
constexpr double kClockRunning = 1.0;

constexpr uint32_t kNewestRollWord = SDK_ROLL_POINTS - 1;

// A grounded channel's roll point is one code above its ground line.
constexpr uint16_t kRollGroundBase = 256;
constexpr uint16_t kGroundLineBase = 255;

constexpr bool FlagSet(uint32_t flag) { return (flag & 0xFFu) != 0; }

bool ClockRunning(double started) {
    return std::bit_cast<uint64_t>(started) == std::bit_cast<uint64_t>(kClockRunning);
}

}  // namespace

uint16_t ShiftRollBuffer(uint16_t *roll, const LevelData *levels, uint32_t ch1Ground,
                         uint32_t ch2Ground, uint16_t sample, uint16_t channel) {
    std::copy(roll + 1, roll + SDK_ROLL_POINTS, roll);
    uint16_t point = sample;
    if (channel == kRollCh2 && FlagSet(ch2Ground)) {
        point = static_cast<uint16_t>(kRollGroundBase - levels->ch2ZeroLevel);
    } else if (channel == kRollCh1 && FlagSet(ch1Ground)) {
        point = static_cast<uint16_t>(kRollGroundBase - levels->ch1ZeroLevel);
    }
    roll[kNewestRollWord] = point;
    return 1;
}

}  // namespace sdk

extern "C" {

SDK_API uint16_t SDK_CALL sdGetScrollData(uint16_t device, ControlData *control, LevelData *levels,
                                          RollTiming *timing, uint32_t /*spare5*/,
                                          uint32_t /*spare6*/, uint16_t *ch1Buffer,
                                          uint16_t *ch2Buffer, uint16_t *ch1Roll,
                                          uint16_t *ch2Roll, uint32_t /*spare11*/,
                                          uint32_t ch1Ground, uint32_t ch2Ground) {
    if (!sdk::ClockRunning(timing->started)) {
        timing->lastTime = timing->now;
        timing->started = sdk::kClockRunning;
        return 1;
    }
    const double due = timing->divTime * sdk::kRollPointDivisions + timing->lastTime;
    if (!(due < timing->now)) return 1;  // equal is not enough

    uint32_t readParam1 = 0;
    uint32_t readParam2 = 0;
    sdk::Driver().drvGetReadParams(device, &readParam1, &readParam2);
    uint32_t captureState = 0;
    // The point is taken whatever the state.
    sdk::Driver().drvGetCaptureState(device, &captureState);
    const uint16_t read = sdk::ReadFrameCalibrated(device, ch1Buffer, ch2Buffer, control, levels,
                                                   captureState, sdk::SanitizeReadParam(readParam1),
                                                   sdk::SanitizeReadParam(readParam2));
    sdForceTrigger(device);
    // A point that was never read is not made up: the roll buffers and the
    // clock stay as they were, so the point is still due at the next call.
    if (!sdk::ReadSucceeded(read)) return 1;

    // Sample 0 is, after the readout, a copy of the first corrected sample.
    sdk::ShiftRollBuffer(ch1Roll, levels, ch1Ground, ch2Ground, ch1Buffer[0], sdk::kRollCh1);
    sdk::ShiftRollBuffer(ch2Roll, levels, ch1Ground, ch2Ground, ch2Buffer[0], sdk::kRollCh2);

    // One interval per point, not up to now: after a pause the following calls
    // catch up one point each.
    timing->lastTime = due;
    return 1;
}

SDK_API uint16_t SDK_CALL sdChannelInGND(uint16_t zeroLevel, uint16_t *buffer) {
    const uint16_t groundLine = static_cast<uint16_t>(sdk::kGroundLineBase - zeroLevel);
    std::fill_n(buffer, SDK_FRAME_BUFFER_WORDS, groundLine);
    return 1;
}

}  // extern "C"
