// The capture state machine: capture start, trigger enable and force move a
// device's capture through waiting, capturing and complete, on the simulated
// clock. Every function expects the simulator's lock to be held.
#pragma once

#include <cstdint>

#include "simulator/sim_state.h"

namespace sim {

// How an input looks under the device's current settings.
ChannelPicture CurrentPicture(const Device &device, int channel);
double CurrentSampleRateHz(const Device &device);

// drvCaptureStart: a new capture, trigger disabled; a frame not read is lost.
void StartCapture(Simulator &simulator, Device &device);

// drvTriggerEnabled: arms a started capture; no effect otherwise.
void EnableTrigger(Simulator &simulator, Device &device);

// drvForceTrigger: a started capture, armed or not, completes at once with the
// record that ends now (in instant timing the clock first moves on by one
// record). No effect when no capture waits for a trigger.
void ForceTrigger(Simulator &simulator, Device &device);

// Lets the trigger and the completion happen as the clock says: an armed
// capture triggers on the next crossing (in instant timing the clock moves to
// the end of that record), a triggered one completes after its last sample.
void SettleCapture(Simulator &simulator, Device &device);

// The state drvGetCaptureState reports: 0 waiting, 1 capturing, 2 complete.
uint16_t ReportedCaptureState(const Device &device);

}  // namespace sim
