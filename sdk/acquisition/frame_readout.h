// Reads one frame of both channels from the driver and corrects it with the
// device's gains about each channel's 0 V line; the one place a captured frame
// enters the SDK. Used by the acquisition cycle, roll mode and autoset.
#pragma once

#include <cstdint>

#include <SDKVarnokDLL/sdk_api.h>

namespace sdk {

// The low 16 bits of drvReadData's result are 0 when the read delivered no frame.
constexpr bool ReadSucceeded(uint16_t readResult) { return readResult != 0; }

// ch1Buffer, ch2Buffer: the record length (10240 when control->bufferSize is
// 10, else 32768), written; nothing past it is touched, and no other storage
// is used. Samples 1..n-1 are corrected (CorrectSample in sample_correction.h)
// and clamped to 0..255, then sample 1 is copied into sample 0. With
// control->altTrigger non-zero only the channel the frame was triggered on is
// corrected: CH1 for triggerSource 1, CH2 for 0, neither otherwise. A device
// above 3 corrects with gains of 1.0. control->bufferSize is shown to the
// driver as its code and restored on every path. Returns the low 16 bits of
// drvReadData's result. A result of 0 is a failed read (the device answered
// nothing, or went away): no frame was delivered, and the buffers are left
// exactly as the driver left them, neither corrected, clamped nor given the
// copy into sample 0. Shares module state (reads the gains).
uint16_t ReadFrameCalibrated(uint16_t device, uint16_t *ch1Buffer, uint16_t *ch2Buffer,
                             ControlData *control, LevelData *levels, uint32_t captureState,
                             uint32_t readParam1, uint32_t readParam2);

}  // namespace sdk
