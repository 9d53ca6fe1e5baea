// The SDK's one way to the driver: a table of the sixteen driver operations.
//
// Its entries start as the driver library's own imports (by ordinal on
// Windows), so the shipped library calls DSOVarnokUSB exactly as before. Tests,
// fuzzers and benchmarks put a table of their own in its place through
// InstallDriver, an internal hook that never leaves the library: the shared
// library exports the sd... functions and nothing else.
//
// Inside the SDK a step that is a driver operation goes through Driver()
// (Driver().drvCaptureStart(device)); a step that is one of the SDK's own
// exports calls the export (sdCaptureStart(device)), which in turn goes
// through the table. Either way the driver sees one call per step.
//
// Stand-ins are structs of static functions (DriverTableOf); a variant of one
// (a driver that fails on purpose) derives from it and redefines only what
// changes. A table can also be wrapped as it is: copy it, replace the entries
// whose behaviour changes with functions that may forward to the saved ones,
// and install the copy. InstallDriver hands back the table it replaced.
#pragma once

#include <cstdint>

#include <SDKVarnokDLL/sdk_api.h>
#include "driver/dso_driver.h"

namespace sdk {

struct DriverTable {
    uint16_t(DRV_CALL *drvForceTrigger)(uint16_t device);
    uint16_t(DRV_CALL *drvGetCaptureState)(uint16_t device, uint32_t *captureState);
    uint16_t(DRV_CALL *drvSetTriggerAndRate)(uint16_t device, uint16_t triggerSetting,
                                             ControlData *control);
    uint16_t(DRV_CALL *drvSetVoltageAndCoupling)(uint16_t device, uint16_t ch1VoltDiv,
                                                 uint16_t ch2VoltDiv, uint16_t ch1Coupling,
                                                 uint16_t ch2Coupling, uint16_t triggerSource);
    uint16_t(DRV_CALL *drvSetOffset)(uint16_t device, LevelData *levels, uint16_t ch1VoltDiv,
                                     uint16_t ch2VoltDiv, uint16_t triggerSource,
                                     uint32_t offsetArg);
    uint16_t(DRV_CALL *drvCaptureStart)(uint16_t device);
    uint16_t(DRV_CALL *drvTriggerEnabled)(uint16_t device);
    uint16_t(DRV_CALL *drvSearchDevice)(uint16_t device);
    uint16_t(DRV_CALL *drvReadChannelLevel)(uint16_t device, uint16_t *buffer, uint16_t length);
    uint16_t(DRV_CALL *drvSetFilt)(uint16_t device, uint16_t filt0, uint16_t filt1, uint16_t filt2);
    uint16_t(DRV_CALL *drvGetReadParams)(uint16_t device, uint32_t *readParam1,
                                         uint32_t *readParam2);
    uint16_t(DRV_CALL *drvReadData)(uint16_t device, uint16_t *ch1Buffer, uint16_t *ch2Buffer,
                                    ControlData *control, LevelData *levels, uint32_t captureState,
                                    uint32_t readParam1, uint32_t readParam2);
    uint16_t(DRV_CALL *drvSetTriggerAndRateEx)(uint16_t device, uint16_t triggerSetting,
                                               ControlData *control, uint16_t filt2,
                                               uint16_t extra1, uint16_t extra2, uint16_t extra3,
                                               uint16_t extra4);
    uint16_t(DRV_CALL *drvInitLevelRange)(uint16_t device);
    uint16_t(DRV_CALL *drvGetDeviceVariant)(uint16_t device);
    uint16_t(DRV_CALL *drvPreSetVoltage)(uint16_t device, uint16_t reserved1, uint16_t reserved2,
                                         uint16_t ch1VoltDiv, uint16_t ch2VoltDiv);
};

// The table of a driver written as a struct of static functions named after
// the operations (Ops::ReadData for drvReadData). A struct derived from
// another driver's redefines only the operations that behave differently.
template <class Ops>
constexpr DriverTable DriverTableOf() {
    return {
        .drvForceTrigger = &Ops::ForceTrigger,
        .drvGetCaptureState = &Ops::GetCaptureState,
        .drvSetTriggerAndRate = &Ops::SetTriggerAndRate,
        .drvSetVoltageAndCoupling = &Ops::SetVoltageAndCoupling,
        .drvSetOffset = &Ops::SetOffset,
        .drvCaptureStart = &Ops::CaptureStart,
        .drvTriggerEnabled = &Ops::TriggerEnabled,
        .drvSearchDevice = &Ops::SearchDevice,
        .drvReadChannelLevel = &Ops::ReadChannelLevel,
        .drvSetFilt = &Ops::SetFilt,
        .drvGetReadParams = &Ops::GetReadParams,
        .drvReadData = &Ops::ReadData,
        .drvSetTriggerAndRateEx = &Ops::SetTriggerAndRateEx,
        .drvInitLevelRange = &Ops::InitLevelRange,
        .drvGetDeviceVariant = &Ops::GetDeviceVariant,
        .drvPreSetVoltage = &Ops::PreSetVoltage,
    };
}

// The driver library's own operations.
const DriverTable &LibraryDriver();

// The table in use; never null.
extern const DriverTable *gActiveDriver;
inline const DriverTable &Driver() { return *gActiveDriver; }

// Puts `table` in use (nullptr: the driver library's own) and returns the
// table it replaces. The table must outlive its use; every entry must be set.
// Not thread-safe: call it while no other SDK call runs.
const DriverTable *InstallDriver(const DriverTable *table);

}  // namespace sdk
