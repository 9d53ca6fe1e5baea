// Deliberately plain scalar renderings of the SDK's hot algorithms, one
// sample at a time: the benchmarks' baselines. The processing ones are the
// test oracles of tests/oracles/, the readout uses the plain per-sample
// arithmetic of sdk/acquisition/sample_correction.h; all are compiled here without
// vectorisation, with their scratch storage kept between calls, so that a
// ratio measures the fast forms' arithmetic and not an allocator.
#pragma once

#include <cstdint>

#include <SDKVarnokDLL/sdk_api.h>

namespace baseline {

// The readout through the driver: drvReadData, the correction of samples
// 1..n-1 (both channels, or the triggered one in alternate mode), the clamp,
// and sample 1 into sample 0. gain1, gain2: the device's gains.
uint16_t ReadFrameCalibrated(uint16_t device, uint16_t *ch1, uint16_t *ch2, ControlData *control,
                             LevelData *levels, float gain1, float gain2);

// sdChannelDataBuffer with its own coefficient table, rebuilt whenever the
// factor changes.
uint16_t ChannelDataBuffer(const ControlData *control, uint16_t reconstructMode,
                           uint16_t *destination, const uint16_t *source);

// sdSoftFindTriggerPoint, with its own scratch window.
uint16_t SoftFindTriggerPoint(uint16_t hTriggerPos, int32_t level, uint16_t slope,
                              uint16_t *record);

// sdGetDisplayData: the window copied out of the record, then the groups.
uint16_t GetDisplayData(const ControlData *control, uint16_t *displayPoints,
                        const uint16_t *record);

// The three drawing exports, call for call, on the same kind of surface.
uint16_t DrawGrid(SdkDeviceContext dc, const PanelRect *panel);
uint16_t DrawTrace(SdkDeviceContext dc, const PanelRect *panel, uint16_t drawMode,
                   const uint16_t *samples, const PenColor *color);
uint16_t DrawXY(SdkDeviceContext dc, const PanelRect *panel, uint16_t drawMode, const uint16_t *x,
                const uint16_t *y);

}  // namespace baseline
