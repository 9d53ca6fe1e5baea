// Autoset: records, flags and the device number from the input, every frame,
// capture state, read parameter and result from the fuzzing driver; waits are
// stubbed. Beyond memory safety it holds the call to the outcome a caller is
// promised: indices in range, enable flags only ever cleared, the preset
// positions in LevelData, the fixed ControlData words, and bufferSize and the
// reserved word as the caller left them.
#include <cstdint>

#include "fuzz/fuzz_driver.h"
#include "fuzz/fuzz_input.h"
#include "sdk/module_state.h"
#include "sdk/sdk_api.h"

namespace {

using fuzz::Check;

// The highest volts/div index the search starts from, and the last time base.
constexpr uint16_t kFirstVoltDiv = 8;
constexpr uint16_t kLastTimeDiv = 24;

void CheckChannel(uint16_t voltDiv, uint16_t timeDiv, uint16_t enabledBefore,
                  uint16_t enabledAfter) {
    Check(enabledAfter == enabledBefore || enabledAfter == 0,
          "autoset only ever clears an enable flag");
    Check(voltDiv <= kFirstVoltDiv, "a volts/div index of 0..8");
    Check(timeDiv <= kLastTimeDiv, "a time-base index of 0..24");
    if (enabledBefore == 0) {
        Check(voltDiv == 6 && timeDiv == 8, "a channel that is off keeps 6 and 8");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzedDataProvider in(data, size);
    fuzz::SetDriverInput(&in);
    sdk::ResetModuleState();

    const uint16_t device = fuzz::Word(in, {0, 1, 2, 3, 4, 0xFFFF});
    ControlData control;
    control.triggerSource = in.ConsumeIntegral<uint16_t>();
    control.captureChannels = in.ConsumeIntegral<uint16_t>();
    control.timeDiv = in.ConsumeIntegral<uint16_t>();
    control.hTriggerPos = in.ConsumeIntegral<uint16_t>();
    control.bufferSize = fuzz::Word(in, {10, 10, 10, 0, 3});
    control.altTrigger = in.ConsumeIntegral<uint16_t>();
    ChannelState channels;
    channels.reserved = in.ConsumeIntegral<uint16_t>();
    channels.ch1VoltDiv = in.ConsumeIntegral<uint16_t>();
    channels.ch2VoltDiv = in.ConsumeIntegral<uint16_t>();
    channels.ch1TimeDiv = in.ConsumeIntegral<uint16_t>();
    channels.ch2TimeDiv = in.ConsumeIntegral<uint16_t>();
    channels.ch1Ground = fuzz::Word(in, {0, 1});
    channels.ch2Ground = fuzz::Word(in, {0, 1});
    channels.ch1Enabled = fuzz::Word(in, {0, 1, 2});
    channels.ch2Enabled = fuzz::Word(in, {0, 1, 2});
    TriggerData trigger;
    trigger.filt0 = in.ConsumeIntegral<uint16_t>();
    trigger.filt1 = in.ConsumeIntegral<uint16_t>();
    trigger.filt2 = in.ConsumeIntegral<uint16_t>();
    trigger.triggerSweep = in.ConsumeIntegral<uint16_t>();
    trigger.triggerSetting = in.ConsumeIntegral<uint16_t>();
    LevelData levels;
    levels.ch1ZeroLevel = in.ConsumeIntegral<uint16_t>();
    levels.ch2ZeroLevel = in.ConsumeIntegral<uint16_t>();
    levels.level2 = levels.level3 = levels.level4 = 0;
    const uint32_t offsetArg = in.ConsumeIntegral<uint32_t>();

    // Calibration first, sometimes, so that frames are corrected with gains
    // other than 1.0 (up to 6.5535).
    if (in.ConsumeBool()) {
        uint16_t table[64];
        sdGetChannelLevel(device, table, 64);
    }

    const ChannelState before = channels;
    const uint16_t bufferSize = control.bufferSize;
    const uint16_t result = sdAutoset(device, &control, &channels, &trigger, &levels, offsetArg);
    fuzz::SetDriverInput(nullptr);

    Check(result == 1, "sdAutoset returns 1");
    Check(control.bufferSize == bufferSize, "bufferSize holds the caller's value");
    Check(control.captureChannels == 2 && control.hTriggerPos == 0 && control.altTrigger == 0,
          "autoset leaves captureChannels 2, hTriggerPos 0 and altTrigger 0");
    Check(levels.ch1ZeroLevel == 64 && levels.ch2ZeroLevel == 192 && levels.level2 == 64 &&
              levels.level3 == 192 && levels.level4 == 128,
          "autoset leaves the preset positions 64, 192, 64, 192, 128");
    Check(channels.reserved == before.reserved && channels.ch1Ground == before.ch1Ground &&
              channels.ch2Ground == before.ch2Ground,
          "autoset leaves the reserved word and the ground flags alone");
    CheckChannel(channels.ch1VoltDiv, channels.ch1TimeDiv, before.ch1Enabled, channels.ch1Enabled);
    CheckChannel(channels.ch2VoltDiv, channels.ch2TimeDiv, before.ch2Enabled, channels.ch2Enabled);
    if (before.ch1Ground != 0 && before.ch1Enabled != 0) {
        Check(channels.ch1Enabled == 0, "a grounded channel ends with no signal");
    }
    if (before.ch2Ground != 0 && before.ch2Enabled != 0) {
        Check(channels.ch2Enabled == 0, "a grounded channel ends with no signal");
    }
    return 0;
}
