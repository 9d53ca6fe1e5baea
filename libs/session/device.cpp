// Opening the device, sending it the records, and noticing that it went away.
#include <string>

#include "session/device_link.h"
#include "session/session_state.h"

namespace ses {

// Arguments are checked before the device is touched, and the first failure ends the call. The
// start time is set only when every step has succeeded.
Outcome Open(SesSession &s, uint16_t device, int32_t timing) {
    if (device >= SDK_DEVICE_COUNT) {
        // The range in the text is typed by hand and must follow SDK_DEVICE_COUNT.
        return Fail(SES_ERR_ARGUMENT, "device " + std::to_string(device) +
                                          " is not accepted; accepted: 0 .. 3");
    }
    if (timing != SES_TIMING_WALL && timing != SES_TIMING_DEVICE) {
        return Fail(SES_ERR_ARGUMENT, "timing " + std::to_string(timing) +
                                          " is not accepted; accepted: 0 (wall), 1 (device)");
    }
    if (timing == SES_TIMING_DEVICE && Link().hasDeviceClock != nullptr &&
        !Link().hasDeviceClock()) {
        return Fail(SES_ERR_UNSUPPORTED,
                    "timing 1 (device) needs the simulated device's clock, which this driver "
                    "library does not have; accepted here: 0 (wall)");
    }
    // Stored before the search, so a failed open still leaves the new device and timing in the
    // session.
    s.device = device;
    s.timing = timing;
    if (sdSearchDevice(device) == 0) {
        return Fail(SES_ERR_NO_DEVICE,
                    "no device found: device " + std::to_string(device) + " does not answer");
    }
    sdInitLevelRange(device);
    // The SDK writes into the session's own array, which must hold at least SES_CALIBRATION_WORDS
    // words.
    if (sdGetChannelLevel(device, s.calibration.data(), SES_CALIBRATION_WORDS) == 0) {
        return Fail(SES_ERR_CALIBRATION,
                    "cannot read the calibration of device " + std::to_string(device));
    }
    s.opened = std::chrono::steady_clock::now();
    return Outcome::Ok();
}

// Sends the whole set of records, whichever of them changed. The offsets go out with the same
// volts/div pair as the voltage call, so both describe one front-end setting.
void Apply(SesSession &s) {
    SesRecords &r = s.records;
    const uint16_t v1 = r.voltDiv[0];
    const uint16_t v2 = r.voltDiv[1];
    sdSetVoltageAndCoupling(s.device, v1, v2, r.coupling[0], r.coupling[1],
                            r.control.triggerSource);
    sdSetOffset(s.device, &r.levels, v1, v2, r.control.triggerSource, 0);
    sdSetTriggerAndSampleRate(s.device, r.trigger.triggerSetting, &r.control, r.trigger.filt2);
    sdSetFilt(s.device, &r.trigger);
    s.applied = true;
    // Cleared first, so that roll mode, which skips the capture start below, leaves the session
    // unarmed.
    s.armed = false;
    if (s.settings.displayMode != SES_MODE_ROLL) {
        sdCaptureStart(s.device);
        sdTriggerEnabled(s.device);
        s.armed = true;
    }
}

// Runs a new device search on each call instead of reading a stored state.
bool DeviceAnswers(const SesSession &s) { return sdSearchDevice(s.device) != 0; }

// The unit must be a singular noun that takes an "s". With "frame", 0 gives "before the first
// frame", 1 "after 1 frame" and 3 "after 3 frames".
std::string DeviceGone(const SesSession &s, uint64_t taken, const char *unit) {
    const std::string when = taken == 0 ? std::string("before the first ") + unit
                                        : "after " + std::to_string(taken) + " " + unit +
                                              (taken == 1 ? "" : "s");
    return "device gone: device " + std::to_string(s.device) +
           " no longer answers a device search, " + when + "; is it still plugged in?";
}

}  // namespace ses
