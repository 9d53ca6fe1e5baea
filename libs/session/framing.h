// The framing autoset: the SDK's own search gives a first volts/div, then the
// measurement library's view of captures of the session's own frames each
// channel: its height, its position with the DC offset, and the time base
// that shows a few periods.
#pragma once

#include <cstdint>

#include <SDKVarnokDLL/sdk_measure.h>

namespace ses {

// Frames the enabled channels of the records given and sends the chosen
// settings to the device (a capture started and armed), as sesFramingAutoset
// documents it. preferredSource (0 CH1, 1 CH2): the channel whose time base
// and trigger win when both frame themselves; the other one's when only it
// does. Throws std::bad_alloc.
int32_t FramingAutoset(uint16_t device, ControlData &control, ChannelState &channels,
                       const TriggerData &trigger, LevelData &levels, uint32_t offsetArg,
                       const MeasFrameOptions &options, const uint16_t gainWords[2],
                       int preferredSource, MeasFrameResult &result);

// The channel whose time base and trigger the screen takes, of the outcomes
// of both (enabled[ch] false: the channel is off): the preferred channel where
// it framed itself (a regular period, MEAS_FRAME_FRAMED or OFF_CENTRE), else
// the other where it did; where neither did, the preferred channel where it
// found a signal, else the other where it did; -1 where neither found one.
int CommonTimeBaseChannel(const int32_t outcome[2], const bool enabled[2], int preferred);

}  // namespace ses
