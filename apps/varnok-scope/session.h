// The scope command's run on the session library (sdk_session.h), step by
// step, on one device:
//
//   ConfigureDevice  the user's signals, timing, seed on the simulated device
//   Connect          sesOpen
//   ChooseSettings   the command line as the session's settings; sesAutoset
//                    (unless every setting is given), then the user's own
//                    values, positions and trigger on top
//   Apply            sesApply
//   Acquire          sesAcquire for each frame; the planned faults between
//   BuildTraces      sesTraces
//   Roll             sesRoll one point at a time; the planned faults between
//
// The session holds every step of the acquisition; this side turns options
// into settings and the session's results into what the screen, the
// summary and the files read.
//
// Choices made here:
// - Roll mode never runs autoset: it starts from 500 mV/div and 100 ms/div.
// - The framing autoset (--autoset fit) moves a channel's 0 V line where no
//   --chN-pos was typed, and the trigger level where no --trigger-level was.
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
#include <SDKVarnokDLL/sdk_session.h>
#include "screen/scope_tables.h"
#include "varnok-scope/options.h"

namespace scope {

constexpr uint16_t kGapCode = 300;  // sdDisplayData leaves such points out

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
    int triggerChannel = 0;         // 0 CH1, 1 CH2: typed, or the channel autoset framed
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
    uint32_t triggerIndex = 0;      // the sample on the device's trigger
    bool forced = false;            // the last frame came by a forced trigger
    bool softTriggerApplied = false;
    uint16_t softTriggerIndex = 0;  // the crossing's record index
};

struct RollCapture {
    std::array<std::array<uint16_t, SDK_ROLL_POINTS>, 2> roll{};
    // Peak detect: each point's least and largest sample over its interval,
    // the screen's roll trace of 250 (min, max) pairs of them, and whether
    // the points alias the signal (sesRollInfo).
    std::array<std::array<uint16_t, SDK_ROLL_POINTS>, 2> minimum{}, maximum{};
    std::array<std::array<uint16_t, SDK_DISPLAY_POINTS>, 2> envelope{};
    std::array<bool, 2> pointsAlias{};
    unsigned points = 0;
    double pointIntervalSeconds = 0.0;
};

class Session {
public:
    Session(const ScopeOptions &options, bool showProgress);
    ~Session();
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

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
    // Sees each frame as a sink does, the progress shown as without one.
    using FrameObserver = std::function<void(const Acquisition &)>;

    // false with error set: the device went away, its capture never
    // completed, or no trigger came within the poll bound.
    bool Acquire(Acquisition &acquisition, std::string &error, const FrameSink &sink = {},
                 const FrameObserver &observer = {});
    void BuildTraces(Acquisition &acquisition);

    // false with error set: the device went away.
    bool Roll(RollCapture &capture, std::string &error, const RollSink &sink = {});

    // The session, for what records through it.
    SesSession *handle() const { return session_; }

private:
    // Switches on the faults planned for after `taken` frames or roll points.
    void StartFaults(unsigned taken);
    // The session's message, with the command's hint where it has one.
    std::string Explain(const SesStatus &status) const;

    const ScopeOptions &options_;
    bool showProgress_;
    SesSession *session_ = nullptr;
    Calibration calibration_;
    Settings settings_;
};

// The zero level that puts a channel's 0 V line positionDiv divisions above
// the centre line (code 127), as the session derives it (kept to 0..255).
uint16_t ZeroLevelForPosition(double positionDiv);

// The session's framing autoset report of a channel in the measurement
// library's form, as the summary and the live view give it.
MeasFrameChannel FramingChannelOf(const SesAutosetChannel &c);

}  // namespace scope
