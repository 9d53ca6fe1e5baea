// Autoset: records, flags and the device number from the input, every frame,
// capture state, read parameter and result from the fuzzing driver; waits are
// stubbed. Beyond memory safety it holds the call to the outcome a caller is
// promised: indices in range, enable flags only ever cleared, the preset
// positions in LevelData, the fixed ControlData words, and bufferSize and the
// reserved word as the caller left them. A read that fails (the fuzzing
// driver fails reads, breaks transfers off and loses the device) ends the
// call with 0 and every record as the caller passed it.
#include <cstdint>
#include <cstring>

#include <SDKVarnokDLL/sdk_api.h>
#include "core/module_state.h"
#include "tools/fuzz/fuzz_driver.h"
#include "tools/fuzz/fuzz_input.h"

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
    control.triggerSource = fuzz::AnyWord(in);
    control.captureChannels = fuzz::AnyWord(in);
    control.timeDiv = fuzz::AnyWord(in);
    control.hTriggerPos = fuzz::AnyWord(in);
    control.bufferSize = fuzz::Word(in, {10, 10, 10, 0, 3});
    control.altTrigger = fuzz::AnyWord(in);
    ChannelState channels;
    channels.reserved = fuzz::AnyWord(in);
    channels.ch1VoltDiv = fuzz::AnyWord(in);
    channels.ch2VoltDiv = fuzz::AnyWord(in);
    channels.ch1TimeDiv = fuzz::AnyWord(in);
    channels.ch2TimeDiv = fuzz::AnyWord(in);
    channels.ch1Ground = fuzz::Word(in, {0, 1});
    channels.ch2Ground = fuzz::Word(in, {0, 1});
    channels.ch1Enabled = fuzz::Word(in, {0, 1, 2});
    channels.ch2Enabled = fuzz::Word(in, {0, 1, 2});
    TriggerData trigger;
    trigger.filt0 = fuzz::AnyWord(in);
    trigger.filt1 = fuzz::AnyWord(in);
    trigger.filt2 = fuzz::AnyWord(in);
    trigger.triggerSweep = fuzz::AnyWord(in);
    trigger.triggerSetting = fuzz::AnyWord(in);
    LevelData levels;
    levels.ch1ZeroLevel = fuzz::AnyWord(in);
    levels.ch2ZeroLevel = fuzz::AnyWord(in);
    levels.level2 = levels.level3 = levels.level4 = 0;
    const uint32_t offsetArg = in.ConsumeIntegral<uint32_t>();

    // Calibration first, sometimes, so that frames are corrected with gains
    // other than 1.0 (up to 6.5535).
    if (in.ConsumeBool()) {
        uint16_t table[64];
        sdGetChannelLevel(device, table, 64);
    }

    const ChannelState before = channels;
    const ControlData controlBefore = control;
    const LevelData levelsBefore = levels;
    const uint16_t bufferSize = control.bufferSize;
    fuzz::ResetDriverLog();
    const uint16_t result = sdAutoset(device, &control, &channels, &trigger, &levels, offsetArg);
    fuzz::SetDriverInput(nullptr);

    Check(result <= 1, "sdAutoset returns 1 or 0");
    Check(fuzz::Log().readsFailed <= 1, "autoset makes no capture after a failed read");
    if (fuzz::Log().readsFailed != 0 || result == 0) {
        Check(result == 0 && fuzz::Log().lastReadFailed, "a failed read ends autoset with 0");
        Check(std::memcmp(&before, &channels, sizeof channels) == 0 &&
                  std::memcmp(&controlBefore, &control, sizeof control) == 0 &&
                  std::memcmp(&levelsBefore, &levels, sizeof levels) == 0,
              "autoset that read no frame leaves every record as the caller passed it");
        return 0;
    }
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
