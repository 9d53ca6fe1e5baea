// The scope engine over the SDK's exports and the simulated device: one
// acquisition thread polls sdGetData (or sdGetScrollData in roll mode),
// rebuilds and decimates the traces, draws the graticule and traces with the
// SDK's drawing exports on a raster surface, and publishes the frame as PNG.
//
// Choices made here:
// - The engine owns the device and every SDK call: the SDK's module state is
//   not guarded, so no other thread may call the state-sharing exports while
//   an engine runs.
// - The record is the 10240-sample one (bufferSize 10); both channels are
//   always captured, a channel that is off is not drawn.
// - Frames are paced to at most maxFramesPerSecond; a poll step that finds no
//   frame (normal sweep without a trigger) is bounded and followed by a pause
//   that a settings change or Stop cuts short.
// - Roll mode feeds the simulated clock point by point when the device runs
//   in instant timing, so the trace rolls at the wall clock's pace (as far as
//   a step of bounded time can take the points).
// - A roll recording is one stream, taken point by point as sdGetScrollData
//   gives them and written in blocks, as the scope command's record does.
// - The picture is the scope command's screen (varnok_screen's
//   ComposeScreen): status bar, the SDK's graticule and traces, label rows
//   with the frame's measurements, 0 V and trigger markers, laid out for the
//   engine's width and height in the command's font. The page shows it as it
//   is and draws only its cursors over the plot area.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <SDKVarnokDLL/sdk_api.h>
#include <SDKVarnokDLL/sdk_surfaces.h>
#include "screen/screen.h"
#include "webview/live_spectrum.h"
#include "webview/scope_engine.h"

namespace webview {

struct EngineOptions {
    uint16_t device = 0;
    int width = 800;
    int height = 600;
    bool realtime = false;  // the simulated device's real-time timing
    double maxFramesPerSecond = 60.0;
    uint64_t seed = 1;
    std::string recordDir = ".";  // where recordings are made
    std::string fontPath;         // the labels' font; empty: the scope command's default
};

struct RecordingRun;

class SdkScopeEngine final : public ScopeEngine {
public:
    // Opens the labels' font, resets the simulated device, finds it and
    // reads its calibration; null with error set when that fails (no font:
    // the scope command's MissingFontMessage) or the options are out of range.
    static std::unique_ptr<SdkScopeEngine> Open(const EngineOptions &options, std::string &error);
    ~SdkScopeEngine() override;

    // Starts the acquisition thread in the Running state.
    void Start();

    // Without the thread: applies settings, takes one frame and draws it.
    // false with error set when no frame comes within the poll bound.
    bool TakeOneFrame(const LiveSettings &settings, LiveFrame &frame, std::string &error);

    LiveSettings Settings(uint64_t &version) const override;
    bool Change(const nlohmann::json &change, std::string &error) override;
    void Command(RunCommand command) override;
    EngineStatus Status() const override;
    std::shared_ptr<const LiveFrame> Latest() const override;
    void WaitForUpdate(uint64_t frameAfter, uint64_t statusAfter,
                       std::chrono::milliseconds timeout) const override;
    void Shutdown() override;
    bool ShuttingDown() const override;

    bool Measurements(nlohmann::json &out, std::string &error) const override;
    int FramingAutoset(nlohmann::json &out, std::string &error) override;
    nlohmann::json LastAutoset() const override;
    int Record(const RecordRequest *request, nlohmann::json &out, std::string &error) override;
    nlohmann::json RecordingState() const override;

private:
    explicit SdkScopeEngine(const EngineOptions &options);

    struct DeviceSetup {
        ControlData control{};
        TriggerData trigger{};
        LevelData levels{};
        std::array<uint16_t, 2> zeroLevels{};
        uint16_t triggerCode = 0;  // the trigger level on its channel's scale, held to 0..255
    };

    // Change with mutex_ held.
    bool ChangeLocked(const nlohmann::json &change, std::string &error);
    void Loop();
    void ApplyToDevice(const LiveSettings &settings);
    // One bounded poll for a frame; true when one was read.
    bool PollFrame(const LiveSettings &settings);
    // Takes the roll points due; true when at least one came.
    bool RollStep(const LiveSettings &settings);
    void BuildTraces(const LiveSettings &settings);
    void Draw(const LiveSettings &settings, bool roll);
    void FillFrame(LiveFrame &frame, uint64_t settingsVersion);
    void Publish(std::shared_ptr<LiveFrame> frame, bool single);
    void SetWaiting(bool waiting);
    // Runs task on the acquisition thread between frames (at once when the
    // thread is not running) and waits for it.
    // false when the engine is shutting down (task not run).
    bool OnLoop(const std::function<void()> &task);
    void RunTasks();
    bool HasTasks() const;
    nlohmann::json Measure(const LiveSettings &settings) const;
    int DoAutoset(const LiveSettings &settings, nlohmann::json &out, std::string &error);
    int StartRecording(const RecordRequest &request, const LiveSettings &settings,
                       nlohmann::json &out, std::string &error);
    void RecordFrame(const LiveSettings &settings);
    // The newest roll point (word SDK_ROLL_POINTS - 1 of roll_) to a roll recording.
    void RecordRollPoint();
    // Stops the recording at its size or time limit, else publishes its progress.
    void CheckRecordingLimits();
    // Closes the recording with reason (a write error when failed).
    void StopRecording(const std::string &reason);
    void PublishRecording();

    const EngineOptions options_;
    SurfRaster *raster_ = nullptr;
    std::unique_ptr<scope::TextRenderer> text_;
    scope::ScreenLayout layout_{};

    // Touched by the acquisition thread alone (or by TakeOneFrame before it runs).
    DeviceSetup setup_;
    std::array<std::vector<uint16_t>, 2> frames_;
    std::vector<uint16_t> rebuilt_;
    std::array<std::array<uint16_t, SDK_DISPLAY_POINTS>, 2> display_{};
    std::array<std::array<uint16_t, SDK_XY_POINTS>, 2> xy_{};
    std::array<std::array<uint16_t, SDK_ROLL_POINTS>, 2> roll_{};
    RollTiming rollTiming_{};
    bool rollStarted_ = false;
    unsigned rollPoints_ = 0;  // taken since the roll started
    std::chrono::steady_clock::time_point rollWall_{};
    bool lastForced_ = false;
    uint64_t sequence_ = 0;
    LiveSpectrum spectrum_;  // the spectrum view's average (live_spectrum.h)

    // Shared with the server's threads, under mutex_.
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    LiveSettings settings_;
    uint64_t settingsVersion_ = 1;
    EngineStatus status_;
    std::shared_ptr<const LiveFrame> latest_;
    bool shutdown_ = false;
    std::deque<std::function<void()>> tasks_;
    nlohmann::json recordingState_;  // null until the first recording
    nlohmann::json lastAutoset_;     // null until the first autoset
    uint64_t autosetSequence_ = 0;
    std::thread thread_;
    std::atomic<bool> looping_{false};

    std::array<uint16_t, 2> calibration_{};  // the gain words, kept in the recordings

    // The recording: touched by the acquisition thread alone.
    std::unique_ptr<RecordingRun> recording_;
    LiveSettings applied_;
};

}  // namespace webview
