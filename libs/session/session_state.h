// The state of one session, gathered in one place with its initial values,
// and the steps of the session, one file each:
//   settings.cpp   check the settings and derive the SDK's records
//   device.cpp     open, apply the records, notice a device that went away
//   acquire.cpp    poll sdGetData for a frame, or tell why none came
//   roll.cpp       roll points on the session's clock
//   traces.cpp     the screen's traces of a frame
//   autoset.cpp    the framing autoset or the SDK's, into the settings
//   measure.cpp    the measurement library on a frame or the roll points
//   recording.cpp  frames and roll points through the recording library
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <SDKVarnokDLL/sdk_api.h>
#include <SDKVarnokDLL/sdk_session.h>

namespace ses {

// What a call reports: a SES_ code, a detail code and a message.
struct Outcome {
    int32_t code = SES_OK;
    int32_t detail = 0;
    std::string message;

    static Outcome Ok() { return {}; }
    bool ok() const { return code == SES_OK; }
};
Outcome Fail(int32_t code, std::string message, int32_t detail = 0);

constexpr uint32_t kMaxPollsPerFrame = 20000;    // instant timing
constexpr uint32_t kDeviceCheckPolls = 100;      // 0.1 s of polls in real time
constexpr double kRealTimeSlackSeconds = 20.0;
constexpr uint16_t kGapCode = 300;               // sdDisplayData leaves such points out
constexpr uint16_t kNeutralLevel = 128;
constexpr uint32_t kMaxFailedRollReadouts = 100;
constexpr uint32_t kMaxRollPointsPerCall = 1000000000;

// ---- settings.cpp -------------------------------------------------------

// The settings of a caller's struct, of whatever size it has (at least the
// first version's); fields it lacks keep the defaults.
Outcome ReadSettings(const SesSettings *given, SesSettings &out);
void DefaultSettings(SesSettings &settings);
Outcome CheckSettings(const SesSettings &settings);
// The records of checked settings: the one place where the SDK's words come
// from. zeroLevels: where not null, replace the positions' zero levels (the
// framing autoset's words).
SesRecords DeriveRecords(const SesSettings &settings);

// The zero level that puts a 0 V line positionDiv divisions above the centre
// line, rounded to the nearest code and kept to 0..255; and back.
uint16_t ZeroLevelForPosition(double positionDiv);
double PositionOfZeroLevel(uint16_t zeroLevel);
uint16_t VoltDivIndexOf(double voltsPerDiv);  // of a value of the series
uint16_t TimeDivIndexOf(double secondsPerDiv);
uint32_t RecordSamples(const ControlData &control);
// The sample of a record on the device's trigger: hTriggerPos percent of it,
// the last sample at 100 %.
uint32_t TriggerSampleOf(uint16_t hTriggerPos, uint32_t recordSamples);

// ---- the session --------------------------------------------------------

struct Recording;  // recording.cpp

struct FrameState {
    bool valid = false;
    std::array<std::vector<uint16_t>, 2> codes;  // calibrated, SDK_FRAME_BUFFER_WORDS each
    SesRecords records{};                        // the records it was taken with
    SesSettings settings{};
    uint32_t recordLength = 0;
    uint32_t triggerIndex = 0;
    bool forced = false;
    uint64_t number = 0;
    int64_t utcNanoseconds = 0;
    double monotonicSeconds = 0.0;
    uint32_t polls = 0;
    // sesTraces
    bool tracesBuilt = false;
    std::array<std::vector<uint16_t>, 2> traces;
    uint32_t traceEntries = 0;
    bool softTriggerApplied = false;
    uint16_t softTriggerIndex = 0;
    std::array<std::array<uint16_t, SDK_DISPLAY_POINTS>, 2> display{};
    std::array<std::array<uint16_t, SDK_XY_POINTS>, 2> xy{};
};

struct RollState {
    bool running = false;  // the roll clock started on the current settings
    RollTiming timing{};
    std::array<std::array<uint16_t, SDK_ROLL_POINTS>, 2> codes{};
    // Peak detect: each point's least and largest sample over its interval.
    std::array<std::array<uint16_t, SDK_ROLL_POINTS>, 2> minimum{};
    std::array<std::array<uint16_t, SDK_ROLL_POINTS>, 2> maximum{};
    uint32_t envelopeSamples = 1;  // frame samples from the newest back one point interval
    std::array<std::vector<uint16_t>, 2> scratch;  // sdGetScrollData's frame buffers
    uint32_t points = 0;
    uint32_t failedReadouts = 0;
    double pointIntervalSeconds = 0.0;
    std::chrono::steady_clock::time_point wallStart{};
};

}  // namespace ses

struct SesSession {
    uint16_t device = 0;
    int32_t timing = SES_TIMING_WALL;
    std::array<uint16_t, SES_CALIBRATION_WORDS> calibration{};
    std::chrono::steady_clock::time_point opened{};

    SesSettings settings{};
    SesRecords records{};          // of settings
    bool applied = false;          // records sent to the device
    bool armed = false;            // a capture started and its trigger enabled
    uint64_t framesTaken = 0;

    ses::FrameState frame;
    ses::RollState roll;
    bool lastWasRoll = false;      // what sesMeasure measures

    bool autosetRan = false;
    SesAutosetResult autoset{};

    std::unique_ptr<ses::Recording> recording;

    SesSession();
    ~SesSession();
};

namespace ses {

// ---- device.cpp -----------------------------------------------------------
Outcome Open(SesSession &s, uint16_t device, int32_t timing);
// Sends the records to the device; in a triggered mode starts and arms a
// capture.
void Apply(SesSession &s);
bool DeviceAnswers(const SesSession &s);
std::string DeviceGone(const SesSession &s, uint64_t taken, const char *unit);

// ---- acquire.cpp / roll.cpp / traces.cpp -------------------------------------
Outcome Acquire(SesSession &s, double timeoutSeconds);
Outcome Roll(SesSession &s, uint32_t points);
// The screen's roll trace of a channel: 250 (min, max) pairs, two points'
// envelopes a column, gaps (300) where no point is.
void RollDisplay(const RollState &roll, int channel, uint16_t *display);
// Whether a channel's roll points cannot hold its signal: its points'
// envelopes span on average more than half of their whole range.
bool PointsAlias(const RollState &roll, int channel);
Outcome BuildTraces(SesSession &s);

// ---- autoset.cpp ---------------------------------------------------------------
Outcome Autoset(SesSession &s, int32_t kind, uint32_t flags);

// ---- measure.cpp -----------------------------------------------------------------
Outcome Measure(const SesSession &s, int32_t channel, SesMeasurement &out);
Outcome MeasurePhase(const SesSession &s, SesValue &delay, SesValue &phase);

// ---- recording.cpp -------------------------------------------------------------
Outcome RecordStart(SesSession &s, const char *path, const SesRecordOptions &options);
Outcome RecordFrame(SesSession &s);      // the frame just taken
Outcome RecordRollPoint(SesSession &s);  // the point just taken
Outcome RecordStop(SesSession &s, SesRecordSummary *summary);
Outcome RecordProgress(const SesSession &s, SesRecordSummary &summary);
void DestroyRecording(std::unique_ptr<Recording> &recording);

}  // namespace ses
