// The seam between the live view's server and a running scope: the server
// knows only this interface. An engine acquires on a thread of its own, never
// waits for a page, and hands out the latest drawn frame; pages that are slow
// or gone only miss frames.
//
// Settings changes are checked when they arrive and applied between frames,
// one change at a time; every accepted change raises the settings version,
// which every page's push stream carries so that the others see it.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "webview/live_settings.h"

namespace webview {

// One drawn screen as a page receives it.
struct LiveFrame {
    uint64_t sequence = 0;         // 1, 2, ... in the order drawn
    uint64_t settingsVersion = 0;  // the settings it was taken with
    int width = 0, height = 0;
    // The plot area (10 x 8 divisions) inside the image, for the page's
    // markers and cursors.
    int plotLeft = 0, plotTop = 0, plotWidth = 0, plotHeight = 0;
    bool forced = false;  // the auto sweep forced the trigger
    // Each shown channel's measurements ("ch1", "ch2", and "phase" when both
    // are shown), with "stale": true when they are of an earlier frame than
    // this image's settings (a screen waiting for a trigger); null when
    // nothing was measured yet. Y-T and X-Y frames add "statistics": each
    // shown channel's statistics over the frames since the last change or
    // reset, in the scope command's JSON shape (StatisticsJson); roll adds
    // "roll": each shown channel's {"aliased": the points cannot hold the
    // signal (every value then "below resolution"), "envelopeSamples"}, and
    // its "vpp" is the points' envelope's (peak detect).
    nlohmann::json measurements;
    // The spectrum's figures and peaks when one is shown (live_fft.h), else null.
    nlohmann::json spectrum;
    std::string png;      // the image, as the screenshot file holds it
};

// A recording's start: the format and its bounds. The file's name is the
// engine's own, in the folder the server was given.
struct RecordRequest {
    int32_t format = SES_FORMAT_CSV;  // SES_FORMAT_...
    double maxSeconds = 60.0;     // 0 < maxSeconds <= kMaxRecordSeconds
    uint64_t maxBytes = 1ull << 30;  // kMinRecordBytes .. kMaxRecordBytes
};
constexpr double kMaxRecordSeconds = 24.0 * 3600.0;
constexpr uint64_t kMinRecordBytes = 64 * 1024;
constexpr uint64_t kMaxRecordBytes = 1ull << 40;

enum class RunState { Running, Stopped, Single };  // Single: armed for one frame

enum class RunCommand { Run, Stop, Single };

struct EngineStatus {
    RunState state = RunState::Stopped;
    uint64_t settingsVersion = 0;
    uint64_t frames = 0;
    bool waitingForTrigger = false;  // polls without a frame since the last one
    double rollPointRateHz = 0.0;    // roll mode: the rate points really arrive at
    uint64_t statusVersion = 0;      // raised whenever one of the above changes
};

class ScopeEngine {
public:
    virtual ~ScopeEngine() = default;

    virtual LiveSettings Settings(uint64_t &version) const = 0;
    // Checks change (a partial settings object) and queues it for the next
    // frame; false with error set, and nothing changed, when it is refused.
    virtual bool Change(const nlohmann::json &change, std::string &error) = 0;
    virtual void Command(RunCommand command) = 0;
    virtual EngineStatus Status() const = 0;
    virtual std::shared_ptr<const LiveFrame> Latest() const = 0;

    // Waits until a frame newer than frameAfter, a status newer than
    // statusAfter, Shutdown, or the timeout; returns at once if one is there.
    virtual void WaitForUpdate(uint64_t frameAfter, uint64_t statusAfter,
                               std::chrono::milliseconds timeout) const = 0;
    // Wakes every waiter for good; no frames follow.
    virtual void Shutdown() = 0;
    virtual bool ShuttingDown() const = 0;

    // Hooks for the measurement and recording libraries. Until an engine
    // supplies them they answer false (or 501) with error saying what is
    // missing, which the server reports as 501.

    // The latest frame's measurements (see LiveFrame::measurements).
    // {"seq", "settingsVersion" of the frame measured, "stale": whether the
    // settings changed since, "values"}.
    virtual bool Measurements(nlohmann::json &out, std::string &error) const {
        (void)out;
        error = "measurements are not available in this build";
        return false;
    }
    // Empties every channel's statistics over frames (the frames'
    // measurements' "statistics"); a change of settings does so too.
    // false with error set when it cannot (the server answers 501).
    virtual bool ResetStatistics(std::string &error) {
        error = "statistics are not available in this build";
        return false;
    }
    // Runs the framing autoset between frames; out says what it chose and why.
    // Returns the HTTP status: 200, 409 when it cannot run now, 501.
    virtual int FramingAutoset(nlohmann::json &out, std::string &error) {
        (void)out;
        error = "the framing autoset is not available in this build";
        return 501;
    }
    // The last autoset's result while the settings are still those it chose:
    // {"seq": 1, 2, ... per autoset, "settingsVersion", "settings", "autoset":
    // FramingAutoset's out}; null otherwise.
    virtual nlohmann::json LastAutoset() const { return nullptr; }
    // Starts (request set) or stops (request null) a recording; out is the
    // recording's state afterwards. Returns the HTTP status: 200, 409 when
    // one runs already or none runs, 500 when the file cannot be made, 501.
    virtual int Record(const RecordRequest *request, nlohmann::json &out, std::string &error) {
        (void)request;
        (void)out;
        error = "recording is not available in this build";
        return 501;
    }
    // The recording's state: {"active": bool, "file", "format", "written",
    // "missed", "bytes", "stopReason", "error"}, in roll mode also "mode":
    // "roll" and "points"; null without recording.
    virtual nlohmann::json RecordingState() const { return nullptr; }
};

}  // namespace webview
