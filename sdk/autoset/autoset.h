// Autoset: chooses a volts/div index and a time base for each enabled channel
// by capturing frames through the SDK's own entry points and measuring them
// (signal_measures.h). The export sdAutoset is declared in sdk_api.h; this
// header names the settings and thresholds it works with.
//
// Choices made here:
// - The time-base search never takes a channel's index below 0: a step that
//   would go below 0 leaves the index at 0. The index reported in ChannelState
//   is therefore always 0..24, and every capture of the search uses the index
//   + 1, capped at 19.
// - The four sample arrays (two raw frames of 32780 words, two traces of 32768,
//   about 256 KiB) live in one zero-filled heap block taken with nothrow
//   allocation at the start of the call and released when it returns: the
//   storage belongs to the call, stays off the caller's (possibly small)
//   stack, and costs nothing next to the call's 50 ms waits. Should that block
//   not be had, sdAutoset returns 0 before it touches a record or the device.
#pragma once

#include <cstdint>

#include <SDKVarnokDLL/sdk_api.h>

namespace sdk {

// Starting values of the call.
constexpr uint16_t kAutosetStartLevel = 128;     // every LevelData word
constexpr uint16_t kAutosetStartVoltDiv = 6;     // both channels
constexpr uint16_t kAutosetStartTimeDiv = 8;     // both channels
constexpr uint16_t kAutosetCaptureChannels = 2;  // both channels captured

// Trigger sources while a channel is searched.
constexpr uint16_t kCh1TriggerSource = 0;
constexpr uint16_t kCh2TriggerSource = 1;

// A channel's set-up before its volts/div search.
constexpr uint16_t kSetupTimeDiv = 10;
constexpr uint16_t kSetupVoltDiv = 6;  // sent for both channels

// Volts/div search: from index 8 down to 0, two passes per index at time base
// index + 1 and index + 10.
constexpr uint16_t kFirstVoltDiv = 8;
constexpr uint16_t kFirstPassTimeOffset = 1;
constexpr uint16_t kSecondPassTimeOffset = 10;
constexpr uint16_t kPeakToPeakEnough = 64;  // a span above this ends the search
constexpr uint16_t kNoSignalAverage = 20;   // an average below this at index 0: no signal
constexpr uint16_t kNoSignalVoltDiv = 6;
constexpr uint16_t kNoSignalTimeDiv = 12;

// Every capture.
constexpr uint16_t kCaptureCoupling = 1;  // both channels
constexpr uint16_t kCaptureWaitMs = 50;   // after forcing the trigger
constexpr uint16_t kGroundFillLevel = 127;

// Time-base search: five passes from index 8, each moving the index by the
// pass's step when the period lies outside 2000..5000 trace samples.
constexpr uint16_t kFirstSearchTimeDiv = 8;
constexpr int kTimeSearchPasses = 5;
constexpr uint16_t kCh1TimeSteps[kTimeSearchPasses] = {8, 4, 2, 1, 1};
constexpr uint16_t kCh2TimeSteps[kTimeSearchPasses] = {7, 4, 3, 1, 1};
constexpr uint16_t kPeriodTooLong = 5000;   // above: a slower time base
constexpr uint16_t kPeriodTooShort = 2000;  // below: a faster one
constexpr uint16_t kCaptureTimeDivCap = 19;
constexpr uint16_t kTraceReconstructMode = 1;  // sin(x)/x

// Positions left in LevelData on return.
constexpr uint16_t kFinalCh1ZeroLevel = 64;
constexpr uint16_t kFinalCh2ZeroLevel = 192;
constexpr uint16_t kFinalLevel2 = 64;
constexpr uint16_t kFinalLevel3 = 192;
constexpr uint16_t kFinalLevel4 = 128;

}  // namespace sdk
