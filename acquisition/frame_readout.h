// Reads one frame of both channels from the driver and corrects it with the
// device's gains about each channel's 0 V line; the one place a captured frame
// enters the SDK. Used by the acquisition cycle, roll mode and autoset.
#pragma once

#include <cstdint>

#include "sdk/sdk_api.h"

namespace sdk {

// ch1Buffer, ch2Buffer: the record length (10240 when control->bufferSize is
// 10, else 32768), written. control->bufferSize is shown to the driver as its
// code and restored. Returns the low 16 bits of drvReadData's result.
uint16_t ReadFrameCalibrated(uint16_t device, uint16_t *ch1Buffer, uint16_t *ch2Buffer,
                             ControlData *control, LevelData *levels, uint32_t captureState,
                             uint32_t readParam1, uint32_t readParam2);

}  // namespace sdk
