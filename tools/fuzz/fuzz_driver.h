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
    uint32_t readsFailed = 0;           // of them, those that answered 0
    bool lastReadFailed = false;
    uint32_t recordLengthRead = 0;      // words per channel of the last frame
    uint64_t lastReadWords = 0;         // FrameWords of the buffers as the last read left them
    uint16_t lastChannelLevelResult = 1;
    uint32_t sleeps = 0;                // waits the SDK asked the platform for
};
const DriverLog &Log();
void ResetDriverLog();

// Faults that real drivers show, drawn from the input: drvReadData fails
// without writing, breaks off after part of the record (mostly reported as a
// failure, sometimes as success), or fails after writing the whole record;
// the device goes away (from then on every operation answers 0, writes 0
// through its out-parameters and touches no buffer); the capture never
// completes (every later state query answers 1). Replug() ends both.
void Replug();

// A digest of both channels' first n words, to tell whether anything wrote
// to the buffers after the driver did.
uint64_t FrameWords(const uint16_t *ch1, const uint16_t *ch2, uint32_t n);

// Called by the stub sleep.
void NoteSleep();

}  // namespace fuzz
