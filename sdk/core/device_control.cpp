// Device-control exports: each forwards to one driver operation (two for the
// voltage setting) and returns the driver's result unchanged, except the
// calibration read, which also keeps the device's gain corrections.
#include <memory>
#include <new>

#include <SDKVarnokDLL/sdk_api.h>
#include "core/module_state.h"
#include "core/records.h"
#include "driver/driver_table.h"

namespace {

// Calibration words 40 and 41 hold the gains x 10000.
constexpr uint16_t kCh1GainWord = 40;
constexpr uint16_t kCh2GainWord = 41;
constexpr double kGainWordScale = 0.0001;

// The driver takes the number of byte values, 2 x count, as a 16-bit word.
constexpr uint16_t kMaxChannelLevelCount = 0xFFFF / 2;

// drvGetDeviceVariant answers 1 for devices that take the extended
// trigger-and-rate operation, whose four trailing words are fixed.
constexpr uint16_t kExtendedTriggerVariant = 1;
constexpr uint16_t kExtendedTriggerTail[4] = {0, 0, 0, 2};

float GainFromWord(uint16_t word) { return static_cast<float>(word * kGainWordScale); }

}  // namespace

using sdk::Driver;

extern "C" {

SDK_API uint16_t SDK_CALL sdSearchDevice(uint16_t device) {
    return Driver().drvSearchDevice(device);
}

SDK_API uint16_t SDK_CALL sdInitLevelRange(uint16_t device) {
    return Driver().drvInitLevelRange(device);
}

SDK_API uint16_t SDK_CALL sdGetChannelLevel(uint16_t device, uint16_t *table, uint16_t count) {
    // A device without a gain entry, or a table too short for the gain words,
    // would make the SDK write outside its tables or the caller's. A count
    // whose 2 x count byte values do not fit the driver's 16-bit length would
    // have the driver fill only part of the storage, and the words past it
    // (the gains among them) would come back as zeros reported as success.
    if (device >= sdk::kDeviceCount || count < SDK_CHANNEL_LEVEL_MIN_COUNT ||
        count > kMaxChannelLevelCount) {
        return 0;
    }

    const uint32_t storageWords = 2u * count;
    std::unique_ptr<uint16_t[]> storage(new (std::nothrow) uint16_t[storageWords]());
    if (!storage) return 0;

    const uint16_t result =
        Driver().drvReadChannelLevel(device, storage.get(), static_cast<uint16_t>(storageWords));
    if (result == 0) return 0;

    // One byte value per storage word, the high byte of each word first.
    for (uint32_t i = 0; i < count; ++i) {
        table[i] = static_cast<uint16_t>(storage[2 * i] * 256u + storage[2 * i + 1]);
    }
    sdk::ModuleState &state = sdk::State();
    state.ch1Gain[device] = GainFromWord(table[kCh1GainWord]);
    state.ch2Gain[device] = GainFromWord(table[kCh2GainWord]);
    return 1;
}

SDK_API uint16_t SDK_CALL sdSetTriggerAndSampleRate(uint16_t device, uint16_t triggerSetting,
                                                    ControlData *control, uint16_t filt2) {
    sdk::DriverRecordCodeScope recordCode(control);
    if (Driver().drvGetDeviceVariant(device) == kExtendedTriggerVariant) {
        return Driver().drvSetTriggerAndRateEx(device, triggerSetting, control, filt2,
                                               kExtendedTriggerTail[0], kExtendedTriggerTail[1],
                                               kExtendedTriggerTail[2], kExtendedTriggerTail[3]);
    }
    return Driver().drvSetTriggerAndRate(device, triggerSetting, control);
}

SDK_API uint16_t SDK_CALL sdSetVoltageAndCoupling(uint16_t device, uint16_t ch1VoltDiv,
                                                  uint16_t ch2VoltDiv, uint16_t ch1Coupling,
                                                  uint16_t ch2Coupling, uint16_t triggerSource) {
    Driver().drvPreSetVoltage(device, 0, 0, ch1VoltDiv, ch2VoltDiv);
    return Driver().drvSetVoltageAndCoupling(device, ch1VoltDiv, ch2VoltDiv, ch1Coupling,
                                             ch2Coupling, triggerSource);
}

SDK_API uint16_t SDK_CALL sdSetFilt(uint16_t device, const TriggerData *trigger) {
    return Driver().drvSetFilt(device, trigger->filt0, trigger->filt1, trigger->filt2);
}

SDK_API uint16_t SDK_CALL sdSetOffset(uint16_t device, LevelData *levels, uint16_t ch1VoltDiv,
                                      uint16_t ch2VoltDiv, uint16_t triggerSource,
                                      uint32_t offsetArg) {
    return Driver().drvSetOffset(device, levels, ch1VoltDiv, ch2VoltDiv, triggerSource,
                                 offsetArg);
}

SDK_API uint16_t SDK_CALL sdCaptureStart(uint16_t device) {
    return Driver().drvCaptureStart(device);
}

SDK_API uint16_t SDK_CALL sdForceTrigger(uint16_t device) {
    return Driver().drvForceTrigger(device);
}

SDK_API uint16_t SDK_CALL sdTriggerEnabled(uint16_t device) {
    return Driver().drvTriggerEnabled(device);
}

}  // extern "C"
