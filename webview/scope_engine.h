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

#include "live_settings.h"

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
    std::string png;      // the image, as the screenshot file holds it
    std::string pngBase64;
};

enum class RunState { Running, Stopped, Single };  // Single: armed for one frame

enum class RunCommand { Run, Stop, Single };

struct EngineStatus {
    RunState state = RunState::Stopped;
    uint64_t settingsVersion = 0;
    uint64_t frames = 0;
    bool waitingForTrigger = false;  // polls without a frame since the last one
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
    // supplies them they answer false with error saying what is missing,
    // which the server reports as 501.
    virtual bool Measurements(nlohmann::json &out, std::string &error) const {
        (void)out;
        error = "measurements are not available in this build";
        return false;
    }
    virtual bool FramingAutoset(std::string &error) {
        error = "the framing autoset is not available in this build";
        return false;
    }
    virtual bool Record(const std::string &format, bool start, std::string &error) {
        (void)format;
        (void)start;
        error = "recording is not available in this build";
        return false;
    }
};

}  // namespace webview
