// The two measures autoset judges a frame by: the code span of a sample array
// and the period of its signal in samples. Both only read their array, which
// must hold at least 10240 samples, keep no state and may run on any thread.
#pragma once

#include <cstdint>

namespace sdk {

// Both measures look only at this window: the first and last samples of a
// frame carry the readout's start-up and the reconstruction's edges.
constexpr uint32_t kMeasureWindowFirst = 100;
constexpr uint32_t kMeasureWindowLast = 9899;

// The crossing scan of MeasurePeriod runs over samples 101 to 10239.
constexpr uint32_t kPeriodScanFirst = 101;
constexpr uint32_t kPeriodScanLast = 10239;
// Codes each side of the mid level that a sample must leave before it counts
// as high or low, so that noise about the mid level makes no crossings.
constexpr int kPeriodHysteresis = 6;
// What MeasurePeriod gives when the scan finds no whole period.
constexpr uint16_t kNoPeriod = 10240;

// Largest minus smallest value over samples 100..9899, the largest starting
// from 0 and the smallest from 255 (so the result of codes 0..255 is their span).
uint16_t MeasurePeakToPeak(const uint16_t *samples);

// Distance in samples between two successive falling crossings of the band
// mid +/- 6 (mid = (largest + smallest) / 2 over the window, rounded down),
// with a rising crossing between them; kNoPeriod when the scan of samples
// 101..10239 ends without one.
//
// The band states start the reverse of how sample 0 would be classified: low
// when sample 0 lies above the mid level, high when at or below it. A trace
// that starts high therefore needs a sample above the band before its first
// falling crossing counts, and one that starts low can count a falling
// crossing at sample 101 already.
uint16_t MeasurePeriod(const uint16_t *samples);

}  // namespace sdk
