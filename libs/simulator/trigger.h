// The trigger comparator: on which input, at which level and slope the device
// triggers, and when a signal next crosses that level.
#pragma once

#include <optional>

#include "simulator/sim_state.h"

namespace sim {

// Trigger source words: 0 CH1, 1 CH2; any other source has nothing on it.
// Bit 0 of triggerSetting selects the falling slope.
constexpr uint16_t kFallingSlopeBit = 0x1;

struct TriggerCondition {
    bool hasSource = false;
    SimSignal signal{};
    uint16_t coupling = 0;
    double levelVolts = 0.0;
    bool falling = false;
};

// The condition the device's current settings describe. The level word is
// measured like the zero levels: trigger code 255 - level2 (CH1) or 255 -
// level3 (CH2) on the source channel's scale.
TriggerCondition CurrentTriggerCondition(const Device &device);

// The first instant at or after `from` at which the source signal (without
// its added noise) crosses the level in the chosen direction, or nothing if
// it never does. The instant returned lies on the far side of the level.
std::optional<double> FindTriggerTime(const TriggerCondition &condition, double from);

}  // namespace sim
