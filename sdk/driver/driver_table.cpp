#include "driver/driver_table.h"

namespace sdk {
namespace {

// The imports themselves: a call through the table is the same indirect call
// that the import slot (Windows) or the procedure linkage table makes anyway.
const DriverTable kLibraryDriver = {
    .drvForceTrigger = &::drvForceTrigger,
    .drvGetCaptureState = &::drvGetCaptureState,
    .drvSetTriggerAndRate = &::drvSetTriggerAndRate,
    .drvSetVoltageAndCoupling = &::drvSetVoltageAndCoupling,
    .drvSetOffset = &::drvSetOffset,
    .drvCaptureStart = &::drvCaptureStart,
    .drvTriggerEnabled = &::drvTriggerEnabled,
    .drvSearchDevice = &::drvSearchDevice,
    .drvReadChannelLevel = &::drvReadChannelLevel,
    .drvSetFilt = &::drvSetFilt,
    .drvGetReadParams = &::drvGetReadParams,
    .drvReadData = &::drvReadData,
    .drvSetTriggerAndRateEx = &::drvSetTriggerAndRateEx,
    .drvInitLevelRange = &::drvInitLevelRange,
    .drvGetDeviceVariant = &::drvGetDeviceVariant,
    .drvPreSetVoltage = &::drvPreSetVoltage,
};

}  // namespace

const DriverTable *gActiveDriver = &kLibraryDriver;

const DriverTable &LibraryDriver() { return kLibraryDriver; }

const DriverTable *InstallDriver(const DriverTable *table) {
    const DriverTable *previous = gActiveDriver;
    gActiveDriver = table != nullptr ? table : &kLibraryDriver;
    return previous;
}

}  // namespace sdk
