// The acquisition session: what a scope application does with the SDK, step
// by step, on one device. Each step takes what the one before produced.
//
//   Connect        sdSearchDevice, sdInitLevelRange, sdGetChannelLevel
//   ChooseSettings sdAutoset (unless every setting is given), then the user's
//                  own values, positions and trigger on top
//   Apply          sdSetVoltageAndCoupling, sdSetOffset,
//                  sdSetTriggerAndSampleRate, sdSetFilt, and for triggered
//                  modes sdCaptureStart, sdTriggerEnabled
//   Acquire        sdGetData polled until the frames have come
//   BuildTraces    sdChannelInGND for a grounded channel,
//                  sdSoftFindTriggerPoint and ...Copy, sdChannelDataBuffer,
//                  sdGetDisplayData, and the X-Y points
//   Roll           sdGetScrollData until the roll points have come
//
// Choices made here:
// - A frame has come when sdGetData returns 0: with alternate trigger off the
//   toggle it returns after a readout stays 0, and every other path returns
//   1. Polls are bounded: kMaxPollsPerFrame in instant timing; in real time a
//   poll every millisecond until three record durations plus
//   kRealTimeSlackSeconds have passed.
// - At time bases 0..9 the reconstruction needs a 10240-sample trace with
//   the trigger at hTriggerPos percent of it. With --soft-trigger the long
//   record gets there through sdSoftFindTriggerPoint; without it, through
//   sdSoftFindTriggerPointCopy at the device's own trigger sample
//   (hTriggerPos percent of 32768), which cuts the same window around it.
//   (The search's neighbours lie 40 samples to each side, so it is meant for
//   signals much slower than the sample rate; the device's trigger is not.)
// - A reconstructed trace (time bases 0..9) keeps its trigger sample at
//   hTriggerPos percent of 10240 entries, also where it holds 32768 (0..4),
//   so it is decimated as a 10240-sample record; so is the trace that the
//   software trigger aligned.
// - The X-Y figure's 501 points are spread evenly over each channel's whole
//   calibrated frame: an X-Y figure has no time axis, and the frame holds
//   every sample both channels took together.
// - Roll mode starts no capture: each point reads the device's live signal.
//   Its clock is the simulated device's clock in instant timing (advanced one
//   point interval per call) and the wall clock in real time. Roll buffers
//   start as gaps (code 300), so the trace grows in from the right.
// - The trigger level reaches the simulated device as LevelData word 2 (CH1)
//   or 3 (CH2), measured like the zero levels (the level code is 255 - word),
//   and the slope as bit 0 of triggerSetting; a level beyond the screen is
//   held at its edge. Whether the last frame came by a forced trigger is read
//   from the device's counter of forced captures (the status "Auto" on the
//   screen) rather than guessed.
// - A device that goes away is noticed by a device search (sdSearchDevice):
//   after every roll point (sdGetScrollData takes a point whatever the
//   device answers), after every frame (a readout of a device that went away
//   is not a frame), and every kDeviceCheckPolls polls while a frame is
//   awaited. When the poll bound runs out on a device that still answers,
//   the driver's capture state tells a capture that never completes (state
//   1) from a trigger that never came (state 0).
// - The framing autoset (--autoset fit, measAutoset) replaces sdAutoset's
//   choice: its volts/div and time base, and its zero level and trigger level
//   where the user typed no --chN-pos or --trigger-level. Its outcome per
//   channel (framed, no signal, DC only, clipped, ...) goes to the summary.
// - A channel that autoset finds without a signal stays on the screen at the
//   settings autoset gave it (1 V/div); the summary says so.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <SDKVarnokDLL/sdk_api.h>
#include <SDKVarnokDLL/sdk_measure.h>
#include "screen/scope_tables.h"
#include "varnok-scope/options.h"

namespace scope {

constexpr unsigned kMaxPollsPerFrame = 20000;
constexpr unsigned kDeviceCheckPolls = 100;  // 0.1 s of polls in real time
constexpr double kRealTimeSlackSeconds = 20.0;
constexpr uint16_t kGapCode = 300;         // sdDisplayData leaves such points out
constexpr uint16_t kCalibrationWords = 64;

struct Calibration {
    uint16_t ch1GainWord = 0;
    uint16_t ch2GainWord = 0;
};

struct ChannelSettings {
    bool enabled = false;
    uint16_t voltDiv = 6;
    double voltsPerDiv = 1.0;
    Coupling coupling = Coupling::Dc;
    uint16_t zeroLevel = 128;  // 0 V line at code 255 - zeroLevel
    bool autosetFoundNoSignal = false;
};

// The framing autoset's result, and the trigger level word it left for each
// channel (LevelData words 2 and 3: the middle of the trace).
struct FramingOutcome {
    MeasFrameResult result{};
    std::array<uint16_t, 2> levelWords{};
};

struct Settings {
    std::array<ChannelSettings, 2> channels;
    uint16_t timeDiv = 0;
    TimeBase timeBase{};
    bool autosetRan = false;
    std::optional<FramingOutcome> framing;  // what the framing autoset chose, and why
    ControlData control{};
    TriggerData trigger{};
    LevelData levels{};
    double triggerLevelV = 0.0;     // typed, or the framing autoset's middle of the trace
    uint16_t triggerLevelCode = 0;  // on the trigger channel's scale
    bool triggerLevelClamped = false;  // the level lay beyond the screen
    uint32_t recordLength() const {
        return control.bufferSize == SDK_BUFFER_SIZE_SHORT ? SDK_SHORT_RECORD_SAMPLES
                                                           : SDK_LONG_RECORD_SAMPLES;
    }
};

struct Acquisition {
    std::array<std::vector<uint16_t>, 2> frames;  // calibrated, the record length
    std::array<std::vector<uint16_t>, 2> traces;  // after alignment and reconstruction
    std::array<std::array<uint16_t, SDK_DISPLAY_POINTS>, 2> display{};
    std::array<std::array<uint16_t, SDK_XY_POINTS>, 2> xy{};
    unsigned framesRead = 0;
    unsigned polls = 0;
    bool forced = false;            // the last frame came by a forced trigger
    bool softTriggerApplied = false;
    uint16_t softTriggerIndex = 0;  // the crossing's record index
};

struct RollCapture {
    std::array<std::array<uint16_t, SDK_ROLL_POINTS>, 2> roll{};
    unsigned points = 0;
    double pointIntervalSeconds = 0.0;
};

class Session {
public:
    Session(const ScopeOptions &options, bool showProgress);

    // Puts the user's signals, timing and seed on the simulated device.
    void ConfigureDevice();

    // false with error set: no device, or its calibration could not be read.
    bool Connect(std::string &error);
    const Calibration &calibration() const { return calibration_; }

    bool ChooseSettings(std::string &error);
    const Settings &settings() const { return settings_; }

    void Apply();

    // Sees each frame (its calibrated record in acquisition.frames) or roll
    // point (the newest in word SDK_ROLL_POINTS - 1 of capture.roll) as it
    // comes; false ends the run there, as done rather than as a failure.
    // With a sink, Acquire and Roll show no progress of their own.
    using FrameSink = std::function<bool(const Acquisition &)>;
    using RollSink = std::function<bool(const RollCapture &)>;

    // false with error set: the device went away, its capture never
    // completed, or no trigger came within the poll bound.
    bool Acquire(Acquisition &acquisition, std::string &error, const FrameSink &sink = {});
    void BuildTraces(Acquisition &acquisition);

    // false with error set: the device went away.
    bool Roll(RollCapture &capture, std::string &error, const RollSink &sink = {});

private:
    // sdAutoset, or the framing autoset; false when it could not run.
    bool RunAutoset(ChannelState &found, std::string &error);
    void PlaceTrigger();
    // Switches on the faults planned for after `taken` frames or roll points.
    void StartFaults(unsigned taken);
    bool DeviceAnswers() const;
    std::string DeviceGone(unsigned taken, const char *unit) const;
    std::string NoFrame(unsigned polls) const;
    bool PollOneFrame(std::vector<uint16_t> &ch1, std::vector<uint16_t> &ch2,
                      unsigned framesTaken, unsigned &polls, std::string &error);

    const ScopeOptions &options_;
    bool showProgress_;
    uint16_t device_;
    Calibration calibration_;
    Settings settings_;
};

// The sample of a record that lies on the device's trigger: hTriggerPos
// percent of it, the last sample at 100 %.
uint16_t TriggerSampleOf(uint16_t hTriggerPos, uint32_t recordSamples);

// The zero level that puts a channel's 0 V line positionDiv divisions above
// the centre line (code 127), rounded to the nearest code and kept to 0..255.
uint16_t ZeroLevelForPosition(double positionDiv);

// The code of a voltage on a channel, unrounded.
double VoltsToCode(double volts, uint16_t zeroLevel, double voltsPerDiv);

}  // namespace scope
