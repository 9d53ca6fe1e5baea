// A driver whose every answer comes from the fuzzer's input: results,
// capture states, read parameters, the device variant, calibration bytes and
// frames. The harnesses of acquisition, device control and autoset install it
// as the SDK's driver in place of the simulated device.
//
// It also holds the SDK to what the driver interface promises the driver:
// bufferSize shows the driver's record code (0 or 3) while a record-taking
// operation runs, a read parameter never arrives with 255 in its low 16 bits,
// and every record handed over is read whole. The driver writes exactly the
// words the interface gives it (the record length of the code, or `length`
// calibration words), so a buffer that is too small is caught.
#pragma once

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>

#include "driver/driver_table.h"

namespace fuzz {

// Installs the fuzzing driver as the SDK's driver, its answers coming from
// `input`; once it runs dry every answer is 0 (capture state "not triggered
// yet", failure results, empty frames). nullptr detaches the input: the driver
// stays installed and answers 0 throughout.
void SetDriverInput(FuzzedDataProvider *input);

// The fuzzing driver's table, for a variant that wraps some of its operations.
const sdk::DriverTable &FuzzDriver();

// What the driver saw since the last ResetDriverLog().
struct DriverLog {
    uint32_t framesRead = 0;            // drvReadData calls
    uint32_t recordLengthRead = 0;      // words per channel of the last frame
    uint16_t lastChannelLevelResult = 1;
};
const DriverLog &Log();
void ResetDriverLog();

}  // namespace fuzz
