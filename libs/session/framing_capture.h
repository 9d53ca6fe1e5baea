// Captures for the framing autoset, through the SDK's exports only: the
// settings go out as sdAutoset sends them, the trigger is forced, and the
// frame is read with sdGetData.
#pragma once

#include <cstdint>
#include <vector>

#include <SDKVarnokDLL/sdk_measure.h>

namespace ses {

struct ChannelSetting {
    uint16_t voltDiv = 6;
    uint16_t zeroLevel = 128;
};

class FrameCapture {
public:
    FrameCapture(uint16_t device, const ControlData &control, const TriggerData &trigger,
                 uint32_t offsetArg, const uint16_t coupling[2]);

    // Takes one frame of both channels at these settings; false when no frame
    // came within the poll limit.
    bool Take(const ChannelSetting setting[2], uint16_t timeDiv);

    // Sends the final settings and leaves a capture started and armed.
    void Apply(const ChannelSetting setting[2], const ControlData &control, LevelData &levels);

    const uint16_t *Samples(int channel) const { return buffers_[channel].data(); }
    uint32_t Count() const { return count_; }
    double SampleInterval() const { return sampleInterval_; }
    uint32_t Captures() const { return captures_; }

private:
    uint16_t device_;
    ControlData control_;
    TriggerData trigger_;
    uint32_t offsetArg_;
    uint16_t coupling_[2];
    uint32_t count_;
    double sampleInterval_ = 0.0;
    uint32_t captures_ = 0;
    std::vector<uint16_t> buffers_[2];
};

}  // namespace ses
