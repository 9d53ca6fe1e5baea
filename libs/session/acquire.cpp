// One frame: sdGetData polled until it comes, with the reason when it does not.
//
// A frame has come when sdGetData returns 0: with alternate trigger off the
// toggle it returns after a readout stays 0, and every other path returns 1.
// Polls are bounded: kMaxPollsPerFrame in the device's instant timing (and
// the timeout, when one is given); on the wall clock a poll every
// millisecond until the timeout. A device that goes
// away is noticed by a device search every kDeviceCheckPolls polls and after
// the frame (a readout of a device that went away is not a frame). When the
// bound runs out on a device that still answers, the driver's capture state
// tells a capture that never completes (state 1) from a trigger that never
// came (state 0).
#include <chrono>
#include <thread>

#include "session/choices.h"
#include "session/device_link.h"
#include "session/session_state.h"

namespace ses {
namespace {

constexpr auto kWallPollInterval = std::chrono::milliseconds(1);

double Seconds(std::chrono::steady_clock::duration duration) {
    return std::chrono::duration<double>(duration).count();
}

// Why the poll bound ran out on a device that still answers.
Outcome NoFrame(const SesSession &s, uint32_t polls) {
    const uint32_t state = Link().captureState(s.device);
    const std::string within = " within " + std::to_string(polls) + " polls";
    if (state == 1) {
        return Fail(SES_ERR_CAPTURE_STUCK,
                    "capture never completes: the device reports a capture under way (state 1)" +
                        within + "; the trigger came but the frame did not");
    }
    if (state != 0) {
        return Fail(SES_ERR_READ_FAILED, "no frame: the device reports a complete frame (state " +
                                             std::to_string(state) + ") that could not be read" +
                                             within);
    }
    const SesSettings &st = s.settings;
    const int source = st.triggerSource;
    const std::string message = "no trigger: CH" + std::to_string(source + 1) + " did not cross " +
                          FormatSetting(st.triggerLevelV, "V") + " " +
                          RowOf(SES_SETTING_SLOPE, st.slope)->jsonName + within + " at " +
                          RowOf(SES_SETTING_VOLTS_PER_DIV, s.records.voltDiv[source])->label +
                          "/div in " + RowOf(SES_SETTING_SWEEP, st.sweep)->jsonName + " sweep";
    return Fail(SES_ERR_NO_TRIGGER, message);
}

Outcome PollOneFrame(SesSession &s, double timeoutSeconds, uint32_t &polls) {
    SesRecords &r = s.records;
    std::array<std::vector<uint16_t>, 2> &codes = s.frame.codes;
    const double recordSeconds = RecordSamples(r.control) / r.sampleRateHz;
    const double deadline =
        timeoutSeconds > 0.0 ? timeoutSeconds : 3.0 * recordSeconds + kRealTimeSlackSeconds;
    const bool wall = s.timing == SES_TIMING_WALL;
    const auto start = std::chrono::steady_clock::now();
    for (uint32_t poll = 0;; ++poll) {
        // In instant timing a timeout the caller gave bounds the wall time
        // too: a live view decides in a few milliseconds that no trigger comes.
        const bool outOfTime =
            wall ? Seconds(std::chrono::steady_clock::now() - start) > deadline
                 : poll >= kMaxPollsPerFrame ||
                       (timeoutSeconds > 0.0 &&
                        Seconds(std::chrono::steady_clock::now() - start) > timeoutSeconds);
        if (outOfTime || (poll > 0 && poll % kDeviceCheckPolls == 0)) {
            if (!DeviceAnswers(s)) {
                return Fail(SES_ERR_DEVICE_GONE, DeviceGone(s, s.framesTaken, "frame"));
            }
            if (outOfTime) return NoFrame(s, poll);
        }
        ++polls;
        const uint16_t result =
            sdGetData(s.device, r.voltDiv[0], r.voltDiv[1], codes[0].data(), codes[1].data(),
                      &r.control, &r.trigger, &r.levels, 0, SDK_SINGLE_ARM_ON);
        if (result == 0) {
            // A readout that met a device that had gone is no frame.
            if (!DeviceAnswers(s)) {
                return Fail(SES_ERR_DEVICE_GONE, DeviceGone(s, s.framesTaken, "frame"));
            }
            return Outcome::Ok();
        }
        if (wall) std::this_thread::sleep_for(kWallPollInterval);
    }
}

int64_t UtcNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace

Outcome Acquire(SesSession &s, double timeoutSeconds) {
    if (s.settings.displayMode == SES_MODE_ROLL) {
        return Fail(SES_ERR_STATE, "acquire takes frames in the yt and xy display modes; in roll "
                                   "mode take roll points");
    }
    if (!(timeoutSeconds >= 0.0)) {
        return Fail(SES_ERR_ARGUMENT, "timeout: accepted 0 (the default) or more seconds");
    }
    // A roll, new settings or an error leaves no capture armed: arm one.
    if (!s.applied || !s.armed) Apply(s);
    s.roll.running = false;
    FrameState &f = s.frame;
    f.valid = false;
    f.tracesBuilt = false;
    for (auto &codes : f.codes) codes.resize(SDK_FRAME_BUFFER_WORDS, 0);

    const uint32_t forcedBefore = Link().forcedCaptures(s.device);
    uint32_t polls = 0;
    const Outcome polled = PollOneFrame(s, timeoutSeconds, polls);
    if (!polled.ok()) {
        s.armed = false;
        return polled;
    }
    ++s.framesTaken;
    f.valid = true;
    f.records = s.records;
    f.settings = s.settings;
    f.recordLength = RecordSamples(s.records.control);
    f.triggerIndex = TriggerSampleOf(s.records.control.hTriggerPos, f.recordLength);
    f.forced = Link().forcedCaptures(s.device) != forcedBefore;
    f.number = s.framesTaken;
    f.utcNanoseconds = UtcNanoseconds();
    f.monotonicSeconds = Seconds(std::chrono::steady_clock::now() - s.opened);
    f.polls = polls;
    s.lastWasRoll = false;
    return RecordFrame(s);
}

}  // namespace ses
