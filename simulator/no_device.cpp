// A driver library with no device behind it: every operation answers 0, so the
// SDK links and loads without hardware. Out-parameters are written as 0.
#include "driver/dso_driver.h"

extern "C" {

uint16_t drvForceTrigger(uint16_t) { return 0; }
// The 0 is stored unconditionally, so captureState must point to writable storage.
uint16_t drvGetCaptureState(uint16_t, uint32_t *captureState) {
    *captureState = 0;
    return 0;
}
// The ControlData pointer is neither read nor written, so its contents stay as the caller left
// them.
uint16_t drvSetTriggerAndRate(uint16_t, uint16_t, ControlData *) { return 0; }
uint16_t drvSetVoltageAndCoupling(uint16_t, uint16_t, uint16_t, uint16_t, uint16_t, uint16_t) {
    return 0;
}
uint16_t drvSetOffset(uint16_t, LevelData *, uint16_t, uint16_t, uint16_t, uint32_t) { return 0; }
uint16_t drvCaptureStart(uint16_t) { return 0; }
uint16_t drvTriggerEnabled(uint16_t) { return 0; }
uint16_t drvSearchDevice(uint16_t) { return 0; }
uint16_t drvReadChannelLevel(uint16_t, uint16_t *, uint16_t) { return 0; }
uint16_t drvSetFilt(uint16_t, uint16_t, uint16_t, uint16_t) { return 0; }
// Both results are stored unchecked, so neither pointer may be null.
uint16_t drvGetReadParams(uint16_t, uint32_t *readParam1, uint32_t *readParam2) {
    *readParam1 = 0;
    *readParam2 = 0;
    return 0;
}
// Nothing is written through the buffer pointers: after this 0 the caller's buffers hold whatever
// they held before.
uint16_t drvReadData(uint16_t, uint16_t *, uint16_t *, ControlData *, LevelData *, uint32_t,
                     uint32_t, uint32_t) {
    return 0;
}
uint16_t drvSetTriggerAndRateEx(uint16_t, uint16_t, ControlData *, uint16_t, uint16_t, uint16_t,
                                uint16_t, uint16_t) {
    return 0;
}
uint16_t drvInitLevelRange(uint16_t) { return 0; }
// Differs from the simulated scope, whose default variant is 1, the one that takes the extended
// trigger operation.
uint16_t drvGetDeviceVariant(uint16_t) { return 0; }
uint16_t drvPreSetVoltage(uint16_t, uint16_t, uint16_t, uint16_t, uint16_t) { return 0; }

}  // extern "C"
