// The table of time bases: time per division and sampling rate per index.
//
// Choice made here: rows 6, 7, 8 and 9 give 4e-7, 1e-6, 2e-6 and 4e-6 s/div
// and row 15 gives 4e-4 s/div, the places the 1-2-4 series has for them (row
// 15 then spans 1000 samples per division like its neighbours).
#pragma once

#include <cstdint>

namespace sdk {

inline constexpr uint16_t kTimeBaseCount = 25;  // indices 0..24
inline constexpr uint16_t kLastFastTimeBase = 9;

// Rows 0..9 report the fast rate instead (250, or 125 with both channels on).
struct TimeBaseRow {
    double timePerDiv;  // seconds
    double rate;        // MS/s
};
inline constexpr TimeBaseRow kTimeBaseRows[kTimeBaseCount] = {
    {4e-9, 0},   {1e-8, 0},    {2e-8, 0},     {4e-8, 0},   {1e-7, 0},
    {2e-7, 0},   {4e-7, 0},    {1e-6, 0},     {2e-6, 0},   {4e-6, 0},
    {1e-5, 100}, {2e-5, 50},   {4e-5, 25},    {1e-4, 10},  {2e-4, 5},
    {4e-4, 2.5}, {1e-3, 1},    {2e-3, 0.5},   {4e-3, 0.25}, {0.01, 0.1},
    {0.02, 0.05}, {0.04, 0.025}, {0.1, 0.01}, {0.2, 0.005}, {0.4, 0.0025},
};

// Indices above 24.
inline constexpr double kDefaultTimePerDiv = 1.0;
inline constexpr double kDefaultRate = 20;

inline constexpr double kFullRate = 250;
inline constexpr double kSharedRate = 125;      // both channels share the converter
inline constexpr uint16_t kFullRateSelector = 2;

}  // namespace sdk
