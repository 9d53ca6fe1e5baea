/*
 * Turns a channel record into display points in two steps: pick a window width from the time base
 * and record length, then slide that window so the trigger keeps its relative position. The group
 * reduction itself is left to DecimateGroups, which reads straight from the record. No state is
 * kept between calls.
 */
#include "processing/decimate.h"

#include <algorithm>
#include <iterator>

#include <SDKVarnokDLL/sdk_api.h>
#include "core/records.h"
#include "processing/decimate_fast.h"

namespace sdk {
namespace {

constexpr uint16_t kFullTriggerPos = 100;
constexpr double kShortSamplesPerPercent = 102.4;  // record samples per percent: 10240 / 100
constexpr double kLongSamplesPerPercent = 327.68;  // 32768 / 100
constexpr double kPercentOfScreen = 100;
constexpr double kGroupPerPercent = 0.4;           // 100 percent / 250 groups

constexpr double kStandardWindow = 100;    // 10000 samples on screen
constexpr double kShortWindowAt23 = 97.5;  // 9750 samples, short record at time base 23
// Long record, time bases 13..24.
constexpr uint16_t kFirstWideTimeBase = 13;
constexpr double kLongWindows[] = {250, 200, 200, 250, 200, 200, 250, 200, 200, 250, 200, 195};
// Follows the table's length, 13 + 12 - 1 = 24, so the lookup below cannot index past the table.
constexpr uint16_t kLastWideTimeBase = kFirstWideTimeBase + std::size(kLongWindows) - 1;
constexpr uint16_t kShortSpecialTimeBase = 23;

constexpr DecimationWindow MakeWindow(double w) {
    return {w, static_cast<int32_t>(kPercentOfScreen * w),
            static_cast<int32_t>(kGroupPerPercent * w)};
}

// The groups tile every window with nothing left over.
constexpr bool GroupsTile(double w) {
    return MakeWindow(w).samples == kDisplayPairs * MakeWindow(w).groupSamples;
}
// A width whose group size loses a fraction stops the build: 196 would give 19600 samples but
// groups of 78, covering only 19500.
static_assert(GroupsTile(kStandardWindow) && GroupsTile(kShortWindowAt23) && GroupsTile(250) &&
              GroupsTile(200) && GroupsTile(195));

// Turns a sample count into the index of its last sample, 10240 into 10239, while 0 stays 0 rather
// than going negative.
int32_t StepBack(int32_t index) { return index >= 1 ? index - 1 : index; }

}  // namespace

DecimationWindow ChooseDecimationWindow(uint16_t timeDiv, uint16_t bufferSize) {
    if (IsShortRecord(bufferSize)) {
        return MakeWindow(timeDiv == kShortSpecialTimeBase ? kShortWindowAt23 : kStandardWindow);
    }
    if (timeDiv >= kFirstWideTimeBase && timeDiv <= kLastWideTimeBase) {
        return MakeWindow(kLongWindows[timeDiv - kFirstWideTimeBase]);
    }
    return MakeWindow(kStandardWindow);
}

uint16_t DecimateForDisplay(uint16_t timeDiv, uint16_t hTriggerPos, uint16_t *displayPoints,
                            const uint16_t *record, uint16_t bufferSize) {
    const DecimationWindow window = ChooseDecimationWindow(timeDiv, bufferSize);
    // Without the cap the window could leave the record: 200 on a short record would start it at
    // 480 and end it past sample 10239.
    const uint16_t pos = std::min(hTriggerPos, kFullTriggerPos);
    const double perPercent =
        IsShortRecord(bufferSize) ? kShortSamplesPerPercent : kLongSamplesPerPercent;
    // Short record, standard window, position 50: 5120 in the record and 5000 in the window, so
    // the window starts at 5119 - 4999 = 120.
    const int32_t triggerInRecord = static_cast<int32_t>(pos * perPercent);
    const int32_t triggerInWindow = static_cast<int32_t>(pos * window.samplesPerPercent);
    // Window index P' holds record index T', so the window starts at T' - P'.
    const uint16_t *windowStart = record + (StepBack(triggerInRecord) - StepBack(triggerInWindow));

    DecimateGroups(windowStart, window.groupSamples, kDisplayPairs, displayPoints);
    return 1;
}

}  // namespace sdk

extern "C" {

// Needs the caller's bufferSize, not the driver's record code: the short code 0 would be taken for
// a long record.
SDK_API uint16_t SDK_CALL sdGetDisplayData(const ControlData *control, uint16_t *displayPoints,
                                           const uint16_t *record) {
    return sdk::DecimateForDisplay(control->timeDiv, control->hTriggerPos, displayPoints, record,
                                   control->bufferSize);
}

}  // extern "C"
