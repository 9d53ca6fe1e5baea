/*
 * Keeps one frame per channel in file-level storage and hands it out through a driver table whose
 * functions return at once. InstallWithFrame fills the frames and then installs the table;
 * ReadData copies from them on each read, so a later install changes what the following reads
 * deliver.
 */
#include "tools/bench/instant_driver.h"

#include <cstring>

#include "driver/driver_table.h"

namespace instant {
namespace {

constexpr uint32_t kLongRecord = 32768;
constexpr uint32_t kShortRecord = 10240;

// Sized to the long record from the start and resized to it on every install, so ReadData can copy
// either length without running past the end.
std::vector<uint16_t> frame1(kLongRecord), frame2(kLongRecord);

struct InstantOperations {
    static uint16_t DRV_CALL ForceTrigger(uint16_t) { return 1; }
    static uint16_t DRV_CALL GetCaptureState(uint16_t, uint32_t *captureState) {
        *captureState = 2;  // frame complete
        return 1;
    }
    static uint16_t DRV_CALL SetTriggerAndRate(uint16_t, uint16_t, ControlData *) { return 1; }
    static uint16_t DRV_CALL SetVoltageAndCoupling(uint16_t, uint16_t, uint16_t, uint16_t, uint16_t,
                                                   uint16_t) {
        return 1;
    }
    static uint16_t DRV_CALL SetOffset(uint16_t, LevelData *, uint16_t, uint16_t, uint16_t,
                                       uint32_t) {
        return 1;
    }
    static uint16_t DRV_CALL CaptureStart(uint16_t) { return 1; }
    static uint16_t DRV_CALL TriggerEnabled(uint16_t) { return 1; }
    static uint16_t DRV_CALL SearchDevice(uint16_t) { return 1; }
    static uint16_t DRV_CALL ReadChannelLevel(uint16_t, uint16_t *, uint16_t) { return 0; }
    static uint16_t DRV_CALL SetFilt(uint16_t, uint16_t, uint16_t, uint16_t) { return 1; }
    static uint16_t DRV_CALL GetReadParams(uint16_t, uint32_t *readParam1, uint32_t *readParam2) {
        *readParam1 = 0;
        *readParam2 = 0;
        return 1;
    }
    static uint16_t DRV_CALL ReadData(uint16_t, uint16_t *ch1Buffer, uint16_t *ch2Buffer,
                                      ControlData *control, LevelData *, uint32_t, uint32_t,
                                      uint32_t) {
        // Any code but the short one selects the long record, so each of the caller's buffers
        // needs room for 10240 words (20480 bytes) or 32768 words (65536 bytes).
        const uint32_t n =
            control->bufferSize == DRV_RECORD_CODE_SHORT ? kShortRecord : kLongRecord;
        std::memcpy(ch1Buffer, frame1.data(), n * sizeof(uint16_t));
        std::memcpy(ch2Buffer, frame2.data(), n * sizeof(uint16_t));
        return 1;
    }
    static uint16_t DRV_CALL SetTriggerAndRateEx(uint16_t, uint16_t, ControlData *, uint16_t,
                                                 uint16_t, uint16_t, uint16_t, uint16_t) {
        return 1;
    }
    static uint16_t DRV_CALL InitLevelRange(uint16_t) { return 1; }
    static uint16_t DRV_CALL GetDeviceVariant(uint16_t) { return 0; }
    static uint16_t DRV_CALL PreSetVoltage(uint16_t, uint16_t, uint16_t, uint16_t, uint16_t) {
        return 1;
    }
};

// Has static storage, so the pointer given to InstallDriver stays valid until the program ends.
constexpr sdk::DriverTable kInstantDriver = sdk::DriverTableOf<InstantOperations>();

}  // namespace

void InstallWithFrame(const std::vector<uint16_t> &ch1, const std::vector<uint16_t> &ch2) {
    frame1 = ch1;
    frame2 = ch2;
    // Pads a shorter frame with zeros and cuts a longer one: 10240 words become 32768, the last
    // 22528 of them zero.
    frame1.resize(kLongRecord);
    frame2.resize(kLongRecord);
    sdk::InstallDriver(&kInstantDriver);
}

}  // namespace instant
