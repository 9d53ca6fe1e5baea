// The scope engine on the session library (sdk_session.h) and the simulated
// device: one acquisition thread takes frames (sesAcquire) or roll points
// (sesRoll), has the session build the traces (sesTraces) and measure them
// (sesMeasure), draws them with the SDK's drawing exports on a raster
// surface, and publishes the frame as PNG. Recordings go through the session
// too (sesRecordStart), in its metadata layout.
//
// Choices made here:
// - The engine owns the session and every SDK call: the SDK's module state is
//   not guarded, so no other thread may call the state-sharing exports while
//   an engine runs.
// - The record is the 10240-sample one; both channels are always captured, a
//   channel that is off is not drawn.
// - Frames are paced to at most maxFramesPerSecond. An acquire that finds no
//   frame (normal sweep without a trigger) is bounded and followed by a pause
//   that a settings change or Stop cuts short; meanwhile the screen shows the
//   current settings, "Waiting" in its status bar, no traces, and the last
//   frame's measurements marked stale.
// - Each frame is measured once: the same results give the screen's label
//   row and the pages' measurement JSON.
// - Roll mode takes the points due on the wall clock; in instant timing the
//   session advances the simulated clock one point interval per point, so the
//   trace rolls at the wall clock's pace as far as a step of bounded time
//   can take the points. The status bar shows the rate the points really
//   arrive at.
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
#include <SDKVarnokDLL/sdk_session.h>
#include <SDKVarnokDLL/sdk_surfaces.h>
#include "screen/screen.h"
#include "webview/live_png.h"
#include "webview/live_fft.h"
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
    // Opens the labels' font, resets the simulated device and opens a
    // session on it (device search, calibration); null with error set when that fails (no font:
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
    bool ResetStatistics(std::string &error) override;
    int FramingAutoset(nlohmann::json &out, std::string &error) override;
    nlohmann::json LastAutoset() const override;
    int Record(const RecordRequest *request, nlohmann::json &out, std::string &error) override;
    nlohmann::json RecordingState() const override;

private:
    explicit SdkScopeEngine(const EngineOptions &options);

    // Change with mutex_ held.
    bool ChangeLocked(const nlohmann::json &change, std::string &error);
    void Loop();
    // The simulated inputs and the session's settings, sent to the device.
    void ApplyToDevice(const LiveSettings &settings);
    // One bounded acquire; true when a frame came.
    bool PollFrame(const LiveSettings &settings);
    // Takes the roll points due; true when at least one came.
    bool RollStep(const LiveSettings &settings);
    // The session's traces of the last frame (Y-T, X-Y).
    void BuildTraces();
    // The last frame's or roll's measurements, for the screen and as JSON.
    void MeasureFrame(const LiveSettings &settings);
    // Roll with peak detect: a channel's extremes, Vpp and clipping from the
    // points' envelopes, as the scope command's roll screen gives them.
    void PeakDetect(int channel, const LiveSettings &settings, const SesRecords &records, const std::array<uint16_t, 64> &calibration);
    // The frame's measurements added to each shown channel's statistics.
    void AddToStatistics(const LiveSettings &settings);
    void ResetStatisticsNow();
    // Draws the screen: of the last frame or roll, or (waiting) of the
    // settings alone.
    void Draw(const LiveSettings &settings, bool roll, bool waiting);
    const scope::SpectrumScreen *SpectrumOfFrame(const LiveSettings &settings,
                                                 const SesRecords &records);
    void FillFrame(LiveFrame &frame, uint64_t settingsVersion);
    void Publish(std::shared_ptr<LiveFrame> frame, bool single);
    void SetWaiting(bool waiting);
    void UpdateRollRate(const LiveSettings &settings, unsigned points, bool restarted);
    // Runs task on the acquisition thread between frames (at once when the
    // thread is not running) and waits for it.
    // false when the engine is shutting down (task not run).
    bool OnLoop(const std::function<void()> &task);
    void RunTasks();
    bool HasTasks() const;
    int DoAutoset(const LiveSettings &settings, nlohmann::json &out, std::string &error);
    int StartRecording(const RecordRequest &request, const LiveSettings &settings,
                       nlohmann::json &out, std::string &error);
    // After a frame or roll step: a write error or a limit stops the
    // recording, else its progress is published.
    void CheckRecording();
    // Closes the recording with reason (a write error when failed).
    void StopRecording(const std::string &reason);
    void PublishRecording();

    const EngineOptions options_;
    SesSession *session_ = nullptr;
    SurfRaster *raster_ = nullptr;
    std::unique_ptr<scope::TextRenderer> text_;
    scope::ScreenLayout layout_{};
    LivePngEncoder png_;

    // Touched by the acquisition thread alone (or by TakeOneFrame before it runs).
    SesTraces traces_{};
    SesRollState roll_{};
    SesFrameInfo frameInfo_{};
    std::array<scope::ChannelMeasurement, 2> measured_{};
    // Statistics over the frames since the last change of settings or reset
    // (Y-T and X-Y frames; roll points overlap from step to step, so a roll
    // keeps none).
    std::array<MeasStatistics, 2> statistics_{};
    // CH2 against CH1 over the same frames: delay (s, by the turn of CH1's
    // period nearest the mean) and phase (degrees, by the turn nearest it).
    MeasStatistic delayStatistic_{}, phaseStatistic_{};
    std::vector<uint16_t> frameCodes_;  // a frame's codes for the statistics
    nlohmann::json measurements_;          // of the last frame or roll; null before one
    uint64_t measuredVersion_ = 0;         // the settings version they were taken with
    uint64_t waitingShownVersion_ = 0;     // the version a waiting screen was drawn for
    unsigned rollPoints_ = 0;              // taken since the roll started
    std::chrono::steady_clock::time_point rollWall_{};
    std::chrono::steady_clock::time_point rateMark_{};
    unsigned rateMarkPoints_ = 0;
    double rollRateHz_ = 0.0;
    bool rateMeasured_ = false;
    bool lastForced_ = false;
    uint64_t sequence_ = 0;
    LiveSpectrum spectrum_;  // the spectrum view's average (live_fft.h)
    std::array<std::vector<uint16_t>, 2> spectrumFrames_;  // the frame's codes for it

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

    // The recording: touched by the acquisition thread alone.
    std::unique_ptr<RecordingRun> recording_;
    LiveSettings applied_;
};

}  // namespace webview
