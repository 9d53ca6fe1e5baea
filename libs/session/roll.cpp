// Roll mode: no capture is started; each point reads the device's live signal
// (sdGetScrollData) once 1/50 division has passed on the session's clock: the
// simulated device's clock in its instant timing (advanced one point interval
// per point, so that the points sample a signal that moves), the wall clock
// otherwise. Roll buffers start as gaps (code 300), so the trace grows in from
// the right. sdGetScrollData takes a point whatever the device answers, so
// the device is searched after every point.
//
// Peak detect: sdGetScrollData reads a whole frame for each point and keeps
// its first sample. The device's live frame holds its newest samples first,
// so the frame's samples from the first back one point interval (20 samples
// at the roll time bases, 1000 samples a division) are what the device saw
// since the last point: their least and largest are the point's envelope.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <thread>

#include <SDKVarnokDLL/sdk_measure.h>

#include "session/device_link.h"
#include "session/session_state.h"

namespace ses {
namespace {

constexpr auto kWallRollNap = std::chrono::microseconds(500);

double Seconds(std::chrono::steady_clock::duration duration) {
    return std::chrono::duration<double>(duration).count();
}

double Now(const SesSession &s) {
    return s.timing == SES_TIMING_WALL
               ? Seconds(std::chrono::steady_clock::now() - s.roll.wallStart)
               : Link().clock();
}

void Take(SesSession &s) {
    RollState &roll = s.roll;
    SesRecords &r = s.records;
    roll.timing.now = Now(s);
    const uint32_t ground1 = s.settings.channels[0].coupling == SES_COUPLING_GND ? SDK_GROUND_ON
                                                                                 : SDK_GROUND_OFF;
    const uint32_t ground2 = s.settings.channels[1].coupling == SES_COUPLING_GND ? SDK_GROUND_ON
                                                                                 : SDK_GROUND_OFF;
    sdGetScrollData(s.device, &r.control, &r.levels, &roll.timing, 0, 0, roll.scratch[0].data(),
                    roll.scratch[1].data(), roll.codes[0].data(), roll.codes[1].data(), 0,
                    ground1, ground2);
}

// The frame samples that one point interval spans, the newest included, as
// far as the record reaches.
uint32_t EnvelopeSamples(const SesSession &s, double pointInterval) {
    double frameInterval = 0.0;
    if (measSampleInterval(&s.records.control, &frameInterval, nullptr) != MEAS_OK ||
        !(frameInterval > 0.0)) {
        return 1;
    }
    const double span = std::floor(pointInterval / frameInterval + 0.5);
    const double most = RecordSamples(s.records.control);
    return static_cast<uint32_t>(std::clamp(span + 1.0, 1.0, most));
}

// The newest point's envelope, beside its roll word: the frame's samples
// over the point's interval; a grounded channel's roll word.
void PushEnvelope(SesSession &s) {
    RollState &roll = s.roll;
    constexpr size_t kNewest = SDK_ROLL_POINTS - 1;
    for (int ch = 0; ch < 2; ++ch) {
        auto &lo = roll.minimum[ch];
        auto &hi = roll.maximum[ch];
        std::copy(lo.begin() + 1, lo.end(), lo.begin());
        std::copy(hi.begin() + 1, hi.end(), hi.begin());
        const uint16_t point = roll.codes[ch][kNewest];
        if (s.settings.channels[ch].coupling == SES_COUPLING_GND) {
            lo[kNewest] = hi[kNewest] = point;
            continue;
        }
        const uint16_t *frame = roll.scratch[ch].data();
        const auto [least, most] = std::minmax_element(frame, frame + roll.envelopeSamples);
        lo[kNewest] = std::min(*least, point);
        hi[kNewest] = std::max(*most, point);
    }
}

// A new roll: gaps, the clock started by a first call.
void Start(SesSession &s) {
    RollState &roll = s.roll;
    for (auto &codes : roll.codes) codes.fill(kGapCode);
    for (auto &codes : roll.minimum) codes.fill(kGapCode);
    for (auto &codes : roll.maximum) codes.fill(kGapCode);
    for (auto &scratch : roll.scratch) scratch.assign(SDK_FRAME_BUFFER_WORDS, 0);
    roll.timing = RollTiming{};
    roll.timing.divTime = s.records.secondsPerDiv;
    roll.pointIntervalSeconds = 0.02 * roll.timing.divTime;  // sdGetScrollData's step
    roll.envelopeSamples = EnvelopeSamples(s, roll.pointIntervalSeconds);
    roll.points = 0;
    roll.failedReadouts = 0;
    roll.wallStart = std::chrono::steady_clock::now();
    Take(s);  // starts the roll clock
    roll.running = true;
}

}  // namespace

Outcome Roll(SesSession &s, uint32_t points) {
    if (s.settings.displayMode != SES_MODE_ROLL) {
        return Fail(SES_ERR_STATE, "roll points are taken in the roll display mode; in yt and xy "
                                   "acquire frames");
    }
    if (points == 0 || points > kMaxRollPointsPerCall) {
        return Fail(SES_ERR_ARGUMENT, "points " + std::to_string(points) +
                                          " is not accepted; accepted: 1 .. 1000000000");
    }
    if (!s.applied) {
        Apply(s);
        s.roll.running = false;
    }
    // Roll mode starts no capture: a later triggered acquire arms its own.
    s.armed = false;
    s.lastWasRoll = true;
    if (!s.roll.running) Start(s);
    RollState &roll = s.roll;
    if (points > UINT32_MAX - roll.points) {
        return Fail(SES_ERR_STATE, "the roll has taken " + std::to_string(roll.points) +
                                       " points, as many as it counts; new settings start a "
                                       "new roll");
    }
    const uint32_t target = roll.points + points;
    while (roll.points < target) {
        if (s.timing == SES_TIMING_WALL) {
            std::this_thread::sleep_for(kWallRollNap);
        } else {
            Link().advanceClock(roll.pointIntervalSeconds);
        }
        const double before = roll.timing.lastTime;
        Take(s);
        const bool due = roll.timing.divTime * 0.02 + before < roll.timing.now;
        if (roll.timing.lastTime == before && due) {
            // A point was due and the SDK took none: its readout failed.
            if (!DeviceAnswers(s)) {
                return Fail(SES_ERR_DEVICE_GONE, DeviceGone(s, roll.points, "roll point"));
            }
            if (++roll.failedReadouts > kMaxFailedRollReadouts) {
                return Fail(SES_ERR_READ_FAILED,
                            "readout failed: device " + std::to_string(s.device) +
                                " answers a device search, but " +
                                std::to_string(kMaxFailedRollReadouts) +
                                " readouts in a row failed, after " +
                                std::to_string(roll.points) + " roll points");
            }
            continue;
        }
        if (roll.timing.lastTime != before) {
            roll.failedReadouts = 0;
            // A point is taken only from a frame that was read; the device may
            // have gone since.
            if (!DeviceAnswers(s)) {
                return Fail(SES_ERR_DEVICE_GONE, DeviceGone(s, roll.points, "roll point"));
            }
            ++roll.points;
            PushEnvelope(s);
            const Outcome recorded = RecordRollPoint(s);
            if (!recorded.ok()) return recorded;
        }
    }
    return Outcome::Ok();
}

bool PointsAlias(const RollState &roll, int channel) {
    // A sine sampled 4 times a period spans half its swing between points.
    constexpr double kAliasShare = 0.5;
    constexpr int kMinimumRangeCodes = 3;  // below, no signal to alias
    const auto &lo = roll.minimum[channel];
    const auto &hi = roll.maximum[channel];
    const size_t taken = std::min<size_t>(roll.points, lo.size());
    int least = 255, most = 0;
    double widths = 0.0;
    size_t counted = 0;
    for (size_t p = lo.size() - taken; p < lo.size(); ++p) {
        if (lo[p] == kGapCode) continue;
        least = std::min<int>(least, lo[p]);
        most = std::max<int>(most, hi[p]);
        widths += hi[p] - lo[p];
        ++counted;
    }
    if (counted == 0 || most - least < kMinimumRangeCodes) return false;
    return widths / static_cast<double>(counted) > kAliasShare * (most - least);
}

void RollDisplay(const RollState &roll, int channel, uint16_t *display) {
    const auto &lo = roll.minimum[channel];
    const auto &hi = roll.maximum[channel];
    // Columns of two points, over words 1..500 (sdDisplayData's 500 of 501).
    for (size_t column = 0; column < SDK_DISPLAY_POINTS / 2; ++column) {
        uint16_t least = kGapCode, most = kGapCode;
        bool any = false;
        for (size_t p = 1 + 2 * column; p <= 2 + 2 * column; ++p) {
            if (lo[p] == kGapCode) continue;
            least = any ? std::min(least, lo[p]) : lo[p];
            most = any ? std::max(most, hi[p]) : hi[p];
            any = true;
        }
        display[2 * column] = least;
        display[2 * column + 1] = most;
    }
}

}  // namespace ses
