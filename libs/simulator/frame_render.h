// Turns a picture of the inputs into the raw words drvReadData delivers: the
// signal on the channel's scale about its 0 V line, carrying the channel's
// gain error, rounded and clamped like a converter's codes.
#pragma once

#include <cstdint>

#include "simulator/signal_model.h"
#include "simulator/sim_state.h"

namespace sim {

// When each sample of a run was taken: sample k (k below firstIndex counting
// as firstIndex) at origin + step x (k - anchor).
struct SampleTimes {
    double origin;
    double step;
    int64_t anchor;
    uint32_t firstIndex;
};

// Writes n raw words of one input into out. zeroLevel: LevelData's word for
// the channel; its 0 V line is code 255 - zeroLevel.
void RenderChannel(const ChannelPicture &picture, uint16_t zeroLevel, const NoiseKey &key,
                   const SampleTimes &times, uint16_t *out, uint32_t n);

// The same words, each sample through FrontEndVolts and RandomVolts: the
// plain form RenderChannel is checked against.
void RenderChannelPlain(const ChannelPicture &picture, uint16_t zeroLevel, const NoiseKey &key,
                        const SampleTimes &times, uint16_t *out, uint32_t n);

}  // namespace sim
