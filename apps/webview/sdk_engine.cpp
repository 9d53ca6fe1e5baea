#include "webview/sdk_engine.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <future>
#include <optional>
#include <span>

#include <SDKVarnokDLL/dso_simulator.h>
#include <SDKVarnokDLL/sdk_measure.h>
#include <SDKVarnokDLL/sdk_recording.h>
#include "recording/roll_stream.h"
#include "surfaces/png_encoder.h"

namespace webview {
namespace {

using Clock = std::chrono::steady_clock;

constexpr uint16_t kShortBufferSize = 10;  // ControlData.bufferSize of the 10240-sample record
constexpr uint16_t kBothChannels = 2;
constexpr uint16_t kFallingSlopeBit = 1;   // triggerSetting bit 0 on the simulated device
constexpr uint16_t kNeutralLevel = 128;
constexpr uint16_t kCalibrationWords = 64;
constexpr size_t kCh1GainWord = 40;  // sdGetChannelLevel's gain words, kept in the recordings
constexpr size_t kCh2GainWord = 41;
constexpr uint16_t kGapCode = 300;         // sdDisplayData leaves such points out
constexpr double kCentreCode = 127.0;      // the screen's centre line
constexpr double kCodesPerDiv = 32.0;
// In instant timing a capture that can trigger completes at the next poll and
// the auto sweep forces one after at most 251 polls: a step of 300 polls
// without a frame means none comes until the settings change.
constexpr unsigned kInstantPollsPerStep = 300;
constexpr auto kPollStep = std::chrono::milliseconds(50);
constexpr auto kRealTimePollInterval = std::chrono::milliseconds(1);
constexpr auto kIdleWait = std::chrono::milliseconds(100);
// After a poll step without a frame (normal sweep, no trigger): a pause, cut
// short by a change or Stop, so that waiting for a trigger does not spin a core.
constexpr auto kNoFramePauseInstant = std::chrono::milliseconds(200);
constexpr auto kNoFramePauseRealTime = std::chrono::milliseconds(10);
constexpr unsigned kMaxRollPointsPerStep = 5000;
constexpr unsigned kMaxRollSteps = 1000;  // a roll snapshot waits for its first point
// TakeOneFrame's bound: in instant timing a capture that can trigger is
// complete at the next poll, so one poll step decides; in real time the
// record must first be taken.
constexpr auto kSnapshotRealTimeLimit = std::chrono::seconds(5);

uint16_t CouplingWord(Coupling c) {
    switch (c) {
    case Coupling::Dc: return 0;
    case Coupling::Ac: return 1;
    case Coupling::Ground: return 2;
    }
    return 0;
}

uint16_t SweepWord(Sweep s) {
    switch (s) {
    case Sweep::Auto: return 0;
    case Sweep::Normal: return 1;
    case Sweep::Single: return 2;
    }
    return 0;
}

uint16_t ReconstructMode(Reconstruction r) {
    switch (r) {
    case Reconstruction::Hold: return 0;
    case Reconstruction::Linear: return 2;
    case Reconstruction::Sinc: return 1;
    }
    return 1;
}

int32_t SimWave(Waveform w) {
    switch (w) {
    case Waveform::Sine: return SIM_WAVE_SINE;
    case Waveform::Square: return SIM_WAVE_SQUARE;
    case Waveform::Triangle: return SIM_WAVE_TRIANGLE;
    case Waveform::Sawtooth: return SIM_WAVE_SAWTOOTH;
    case Waveform::Pulse: return SIM_WAVE_PULSE;
    case Waveform::Dc: return SIM_WAVE_DC;
    case Waveform::Noise: return SIM_WAVE_NOISE;
    }
    return SIM_WAVE_SINE;
}

// The zero level that puts the 0 V line positionDiv divisions above the
// centre line, rounded to the nearest code and kept to 0..255.
uint16_t ZeroLevelFor(double positionDiv) {
    const double zero = std::round((255.0 - kCentreCode) - positionDiv * kCodesPerDiv);
    return static_cast<uint16_t>(std::clamp(zero, 0.0, 255.0));
}

uint32_t ForcedCaptures(uint16_t device) {
    SimSettings s{};
    simGetSettings(device, &s);
    return s.forcedCaptures;
}

// The live settings in the screen's terms.
scope::DisplayMode ScreenMode(DisplayMode m) {
    switch (m) {
    case DisplayMode::Yt: return scope::DisplayMode::Yt;
    case DisplayMode::Xy: return scope::DisplayMode::Xy;
    case DisplayMode::Roll: return scope::DisplayMode::Roll;
    }
    return scope::DisplayMode::Yt;
}

scope::Sweep ScreenSweep(Sweep s) {
    switch (s) {
    case Sweep::Auto: return scope::Sweep::Auto;
    case Sweep::Normal: return scope::Sweep::Normal;
    case Sweep::Single: return scope::Sweep::Single;
    }
    return scope::Sweep::Auto;
}

scope::Interpolation ScreenInterpolation(Reconstruction r) {
    switch (r) {
    case Reconstruction::Hold: return scope::Interpolation::Hold;
    case Reconstruction::Linear: return scope::Interpolation::Linear;
    case Reconstruction::Sinc: return scope::Interpolation::Sinc;
    }
    return scope::Interpolation::Sinc;
}

scope::Coupling ScreenCoupling(Coupling c) {
    switch (c) {
    case Coupling::Dc: return scope::Coupling::Dc;
    case Coupling::Ac: return scope::Coupling::Ac;
    case Coupling::Ground: return scope::Coupling::Ground;
    }
    return scope::Coupling::Dc;
}

// A recording holds one scale and one time base: a change of these ends it.
bool ChangesRecord(const LiveSettings &a, const LiveSettings &b) {
    if (a.mode != b.mode || a.timeDiv != b.timeDiv ||
        a.trigger.positionPercent != b.trigger.positionPercent) {
        return true;
    }
    for (int ch = 0; ch < 2; ++ch) {
        const ChannelSettings &x = a.channels[ch], &y = b.channels[ch];
        if (x.enabled != y.enabled || x.voltDiv != y.voltDiv || x.positionDiv != y.positionDiv ||
            x.coupling != y.coupling) {
            return true;
        }
    }
    return false;
}

const char *ValueStatusName(int32_t status) {
    switch (status) {
    case MEAS_STATUS_VALID: return "ok";
    case MEAS_STATUS_CLIPPED: return "clipped";
    case MEAS_STATUS_TOO_FEW_PERIODS: return "too few periods";
    case MEAS_STATUS_NO_SIGNAL: return "no signal";
    case MEAS_STATUS_RESOLUTION: return "below resolution";
    case MEAS_STATUS_NOISE: return "noisy";
    }
    return "unknown";
}

nlohmann::json ValueJson(const MeasValue &v, const char *unit) {
    nlohmann::json out{{"status", ValueStatusName(v.status)}, {"unit", unit}};
    // A meaningless number is not sent: the page shows the status instead.
    if (v.status == MEAS_STATUS_VALID || v.status == MEAS_STATUS_CLIPPED) {
        out["value"] = std::isfinite(v.value) ? nlohmann::json(v.value) : nlohmann::json(nullptr);
    } else {
        out["value"] = nullptr;
    }
    return out;
}

const char *const kFormatNames[] = {"csv", "hdf5", "sigrok"};
const int32_t kFormatCodes[] = {REC_FORMAT_CSV, REC_FORMAT_HDF5, REC_FORMAT_SIGROK};
const char *const kFormatExtensions[] = {".csv", ".h5", ".sr"};
constexpr uint32_t kRecordQueueFrames = 64;
constexpr int kMaxNameAttempts = 100;
// A roll recording in sigrok format is held in memory (4-byte volts per point
// and channel) until its one session file is written at the close: its size
// limit is at most this, so that a long recording cannot exhaust the memory.
constexpr uint64_t kMaxSigrokRollBytes = 256ull << 20;
constexpr uint64_t kSigrokBytesPerSample = sizeof(float);

}  // namespace

// One recording in progress.
struct RecordingRun {
    RecRecorder *recorder = nullptr;
    std::string file;    // the name in the record folder
    std::string format;
    double maxSeconds = 0;
    uint64_t maxBytes = 0;
    uint64_t frameNumber = 0;
    Clock::time_point started;
    RecSummary summary{};
    // Roll mode: one stream of points, in blocks.
    bool roll = false;
    rec::RollBlocks blocks;
    // A sigrok stream is written at the close: until then the points held
    // count as its size.
    uint64_t heldBytesPerPoint = 0;

    uint64_t Bytes() const {
        return std::max(summary.bytesWritten, blocks.points() * heldBytesPerPoint);
    }
};

std::unique_ptr<SdkScopeEngine> SdkScopeEngine::Open(const EngineOptions &options,
                                                     std::string &error) {
    if (options.width < 320 || options.width > 4096 || options.height < 240 ||
        options.height > 4096) {
        error = "the screen must be 320..4096 x 240..4096 pixels";
        return nullptr;
    }
    if (!(options.maxFramesPerSecond >= 1.0 && options.maxFramesPerSecond <= 240.0)) {
        error = "the frame rate limit must be 1..240 frames per second";
        return nullptr;
    }
    if (options.device >= SDK_DEVICE_COUNT) {
        error = "the device must be 0..3";
        return nullptr;
    }
    std::unique_ptr<SdkScopeEngine> engine(new SdkScopeEngine(options));
    const std::optional<std::string> font =
        options.fontPath.empty() ? scope::FindDefaultFont() : std::optional(options.fontPath);
    if (!font) {
        error = scope::MissingFontMessage();
        return nullptr;
    }
    engine->text_ = scope::TextRenderer::Open(*font, error);
    if (!engine->text_) return nullptr;
    engine->raster_ = surfRasterCreate(options.width, options.height);
    if (!engine->raster_) {
        error = "out of memory for the screen image";
        return nullptr;
    }
    simReset();
    simSetSeed(options.seed);
    simSetTimingMode(options.realtime ? SIM_TIMING_REAL_TIME : SIM_TIMING_INSTANT, 1.0);
    if (sdSearchDevice(options.device) == 0) {
        error = "no device found: device " + std::to_string(options.device) +
                " does not answer (the simulated scope has device 0 plugged in)";
        return nullptr;
    }
    sdInitLevelRange(options.device);
    uint16_t table[kCalibrationWords] = {};
    if (sdGetChannelLevel(options.device, table, kCalibrationWords) == 0) {
        error = "cannot read the calibration of device " + std::to_string(options.device);
        return nullptr;
    }
    engine->calibration_ = {table[kCh1GainWord], table[kCh2GainWord]};
    return engine;
}

SdkScopeEngine::SdkScopeEngine(const EngineOptions &options)
    : options_(options), layout_(scope::LayoutFor(options.width, options.height)) {
    status_.settingsVersion = settingsVersion_;
    for (auto &f : frames_) f.assign(SDK_FRAME_BUFFER_WORDS, 0);
    rebuilt_.assign(SDK_FRAME_BUFFER_WORDS, 0);
}

SdkScopeEngine::~SdkScopeEngine() {
    Shutdown();
    if (thread_.joinable()) thread_.join();
    if (recording_) StopRecording("the server stopped");
    surfRasterDestroy(raster_);
}

void SdkScopeEngine::Start() {
    {
        std::lock_guard lock(mutex_);
        status_.state = RunState::Running;
        ++status_.statusVersion;
    }
    looping_ = true;
    thread_ = std::thread([this] { Loop(); });
}

LiveSettings SdkScopeEngine::Settings(uint64_t &version) const {
    std::lock_guard lock(mutex_);
    version = settingsVersion_;
    return settings_;
}

bool SdkScopeEngine::Change(const nlohmann::json &change, std::string &error) {
    std::lock_guard lock(mutex_);
    return ChangeLocked(change, error);
}

bool SdkScopeEngine::ChangeLocked(const nlohmann::json &change, std::string &error) {
    LiveSettings updated;
    if (!ApplyChange(settings_, change, updated, error)) return false;
    settings_ = updated;
    ++settingsVersion_;
    status_.settingsVersion = settingsVersion_;
    ++status_.statusVersion;
    changed_.notify_all();
    return true;
}

void SdkScopeEngine::Command(RunCommand command) {
    std::lock_guard lock(mutex_);
    switch (command) {
    case RunCommand::Run: status_.state = RunState::Running; break;
    case RunCommand::Stop: status_.state = RunState::Stopped; break;
    case RunCommand::Single: status_.state = RunState::Single; break;
    }
    ++status_.statusVersion;
    changed_.notify_all();
}

EngineStatus SdkScopeEngine::Status() const {
    std::lock_guard lock(mutex_);
    return status_;
}

std::shared_ptr<const LiveFrame> SdkScopeEngine::Latest() const {
    std::lock_guard lock(mutex_);
    return latest_;
}

void SdkScopeEngine::WaitForUpdate(uint64_t frameAfter, uint64_t statusAfter,
                                   std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, timeout, [&] {
        return shutdown_ || (latest_ && latest_->sequence > frameAfter) ||
               status_.statusVersion > statusAfter;
    });
}

void SdkScopeEngine::Shutdown() {
    std::lock_guard lock(mutex_);
    shutdown_ = true;
    changed_.notify_all();
}

bool SdkScopeEngine::HasTasks() const {
    std::lock_guard lock(mutex_);
    return !tasks_.empty();
}

bool SdkScopeEngine::ShuttingDown() const {
    std::lock_guard lock(mutex_);
    return shutdown_;
}

void SdkScopeEngine::Loop() {
    uint64_t appliedVersion = 0;
    const auto framePeriod = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(1.0 / options_.maxFramesPerSecond));
    auto nextFrame = Clock::now();
    for (;;) {
        LiveSettings settings;
        uint64_t version;
        RunState state;
        {
            std::unique_lock lock(mutex_);
            if (shutdown_) break;
            settings = settings_;
            version = settingsVersion_;
            state = status_.state;
        }
        if (version != appliedVersion) {
            if (recording_ && ChangesRecord(applied_, settings)) {
                StopRecording("the scale, time base, channels or mode changed");
            }
            ApplyToDevice(settings);
            appliedVersion = version;
            applied_ = settings;
        }
        if (HasTasks()) {
            RunTasks();
            continue;
        }
        // The time limit holds also while no frame comes (stopped, or no trigger).
        if (recording_ && Clock::now() - recording_->started >=
                              std::chrono::duration<double>(recording_->maxSeconds)) {
            StopRecording("the time limit was reached");
        }
        if (state == RunState::Stopped) {
            SetWaiting(false);
            std::unique_lock lock(mutex_);
            changed_.wait_for(lock, kIdleWait, [&] {
                return shutdown_ || settingsVersion_ != appliedVersion ||
                       status_.state != RunState::Stopped || !tasks_.empty();
            });
            continue;
        }
        const bool roll = settings.mode == DisplayMode::Roll;
        const bool got = roll ? RollStep(settings) : PollFrame(settings);
        SetWaiting(!got && !roll);
        if (!got) {
            if (!roll) {
                std::unique_lock lock(mutex_);
                changed_.wait_for(lock, options_.realtime ? kNoFramePauseRealTime : kNoFramePauseInstant, [&] {
                    return shutdown_ || settingsVersion_ != appliedVersion ||
                           status_.state == RunState::Stopped || !tasks_.empty();
                });
            }
            continue;
        }
        if (!roll) BuildTraces(settings);
        Draw(settings, roll);
        auto frame = std::make_shared<LiveFrame>();
        FillFrame(*frame, version);
        if (!roll) frame->measurements = Measure(settings);
        const bool single = state == RunState::Single || (!roll && settings.trigger.sweep == Sweep::Single);
        Publish(std::move(frame), single);
        if (recording_ && !roll) RecordFrame(settings);
        // A roll recording takes its points as they come: its progress goes
        // out with each frame.
        if (recording_ && roll) {
            recRecorderProgress(recording_->recorder, &recording_->summary);
            CheckRecordingLimits();
        }
        // Pacing: the next frame is due one period later, never in the past.
        nextFrame = std::max(nextFrame + framePeriod, Clock::now());
        std::unique_lock lock(mutex_);
        changed_.wait_until(lock, nextFrame, [&] {
            return shutdown_ || settingsVersion_ != appliedVersion || !tasks_.empty();
        });
    }
    // Shutting down: tasks still queued run now, so that nobody waits for them.
    RunTasks();
}

void SdkScopeEngine::ApplyToDevice(const LiveSettings &s) {
    const uint16_t device = options_.device;
    DeviceSetup &d = setup_;
    const uint16_t source = static_cast<uint16_t>(s.trigger.source);
    d.control = ControlData{source,
                            kBothChannels,
                            static_cast<uint16_t>(s.timeDiv),
                            static_cast<uint16_t>(s.trigger.positionPercent),
                            kShortBufferSize,
                            0};
    d.trigger = TriggerData{0, 0, 0, SweepWord(s.trigger.sweep),
                            static_cast<uint16_t>(s.trigger.slope == Slope::Falling ? kFallingSlopeBit : 0)};
    for (int ch = 0; ch < 2; ++ch) d.zeroLevels[ch] = ZeroLevelFor(s.channels[ch].positionDiv);
    // The simulated device reads its trigger levels as LevelData words 2 and 3,
    // measured like the zero levels: the trigger code is 255 - word. A level
    // beyond the screen is held at its edge.
    const ChannelSettings &trig = s.channels[s.trigger.source];
    const double code = std::round((255.0 - d.zeroLevels[s.trigger.source]) +
                                   s.trigger.levelV / VoltsPerDiv(trig.voltDiv) * kCodesPerDiv);
    d.triggerCode = static_cast<uint16_t>(std::clamp(code, 0.0, 255.0));
    const uint16_t word = static_cast<uint16_t>(255 - d.triggerCode);
    d.levels = LevelData{d.zeroLevels[0], d.zeroLevels[1],
                         s.trigger.source == 0 ? word : d.zeroLevels[0],
                         s.trigger.source == 1 ? word : d.zeroLevels[1], kNeutralLevel};

    for (int ch = 0; ch < 2; ++ch) {
        const SignalSettings &g = s.signals[ch];
        SimSignal signal{};
        signal.waveform = SimWave(g.waveform);
        signal.frequencyHz = g.frequencyHz;
        signal.amplitudeVpp = g.amplitudeVpp;
        signal.offsetV = g.offsetV;
        signal.dutyCycle = g.dutyCycle;
        signal.noiseVrms = g.noiseVrms;
        simSetSignal(device, ch == 0 ? SIM_CH1 : SIM_CH2, &signal);
    }
    const uint16_t v1 = static_cast<uint16_t>(s.channels[0].voltDiv);
    const uint16_t v2 = static_cast<uint16_t>(s.channels[1].voltDiv);
    sdSetVoltageAndCoupling(device, v1, v2, CouplingWord(s.channels[0].coupling),
                            CouplingWord(s.channels[1].coupling), source);
    sdSetOffset(device, &d.levels, v1, v2, source, 0);
    sdSetTriggerAndSampleRate(device, d.trigger.triggerSetting, &d.control, d.trigger.filt2);
    sdSetFilt(device, &d.trigger);
    rollStarted_ = false;
    if (s.mode != DisplayMode::Roll) {
        sdCaptureStart(device);
        sdTriggerEnabled(device);
    }
}

bool SdkScopeEngine::PollFrame(const LiveSettings &s) {
    const uint16_t device = options_.device;
    const uint32_t forcedBefore = ForcedCaptures(device);
    const auto deadline = Clock::now() + kPollStep;
    for (unsigned poll = 0;; ++poll) {
        const bool outOfTime = options_.realtime ? Clock::now() >= deadline
                                                 : poll >= kInstantPollsPerStep;
        if (outOfTime) return false;
        // With alternate trigger off, sdGetData returns 0 just after a readout.
        const uint16_t result = sdGetData(device, static_cast<uint16_t>(s.channels[0].voltDiv),
                                          static_cast<uint16_t>(s.channels[1].voltDiv),
                                          frames_[0].data(), frames_[1].data(), &setup_.control,
                                          &setup_.trigger, &setup_.levels, 0, 1);
        if (result == 0) break;
        if (options_.realtime) std::this_thread::sleep_for(kRealTimePollInterval);
    }
    lastForced_ = ForcedCaptures(device) != forcedBefore;
    return true;
}

bool SdkScopeEngine::RollStep(const LiveSettings &s) {
    const uint16_t device = options_.device;
    const uint32_t ground1 = s.channels[0].coupling == Coupling::Ground;
    const uint32_t ground2 = s.channels[1].coupling == Coupling::Ground;
    const double interval = 0.02 * SecondsPerDiv(s.timeDiv);
    auto take = [&] {
        rollTiming_.now = simGetClock();
        const double before = rollTiming_.lastTime;
        sdGetScrollData(device, &setup_.control, &setup_.levels, &rollTiming_, 0, 0,
                        frames_[0].data(), frames_[1].data(), roll_[0].data(), roll_[1].data(), 0,
                        ground1, ground2);
        const bool point = rollTiming_.lastTime != before;
        if (point && recording_ && recording_->roll) RecordRollPoint();
        return point;
    };
    if (!rollStarted_) {
        for (auto &r : roll_) r.fill(kGapCode);
        rollTiming_ = RollTiming{};
        rollTiming_.divTime = SecondsPerDiv(s.timeDiv);
        take();  // starts the roll clock
        rollStarted_ = true;
        rollPoints_ = 0;
        rollWall_ = Clock::now();
    }
    // In instant timing the simulated clock moves only when told: feed it one
    // point interval at a time up to the wall clock's progress.
    const auto now = Clock::now();
    double due = std::chrono::duration<double>(now - rollWall_).count();
    rollWall_ = now;
    unsigned points = 0;
    if (options_.realtime) {
        while (points < kMaxRollPointsPerStep && take()) ++points;
    } else {
        // A step is also bounded in time, so that a change, a task or Stop
        // waits at most kPollStep; the points it did not take are dropped,
        // not skipped: the simulated clock moves only by the points taken, so
        // the stream stays evenly spaced (the roll then runs behind the wall
        // clock, as it does when the point rate is above what a step takes).
        const auto stepEnd = now + kPollStep;
        due = std::min(due, interval * kMaxRollPointsPerStep);
        for (; due >= interval && points < kMaxRollPointsPerStep; due -= interval) {
            if (Clock::now() >= stepEnd) {
                due = 0;
                break;
            }
            simAdvanceClock(interval);
            if (take()) ++points;
        }
        if (due > 0) simAdvanceClock(due);
    }
    rollPoints_ += points;
    lastForced_ = false;
    std::this_thread::sleep_for(std::chrono::milliseconds(points == 0 ? 1 : 0));
    return points > 0;
}

void SdkScopeEngine::BuildTraces(const LiveSettings &s) {
    for (int ch = 0; ch < 2; ++ch) {
        if (s.channels[ch].coupling == Coupling::Ground) {
            sdChannelInGND(setup_.zeroLevels[ch], frames_[ch].data());
        }
    }
    // A reconstructed trace keeps the trigger sample where the frame had it,
    // at hTriggerPos percent of 10240 entries: decimated as that record.
    ControlData display = setup_.control;
    display.bufferSize = kShortBufferSize;
    if (s.mode == DisplayMode::Xy) {
        const uint32_t n = SDK_SHORT_RECORD_SAMPLES;
        for (uint32_t k = 0; k < SDK_XY_POINTS; ++k) {
            const uint32_t index = 2 + k * (n - 3) / (SDK_XY_POINTS - 1);
            xy_[0][k] = frames_[0][index];
            xy_[1][k] = frames_[1][index];
        }
        return;
    }
    for (int ch = 0; ch < 2; ++ch) {
        if (!s.channels[ch].enabled) continue;
        sdChannelDataBuffer(&setup_.control, ReconstructMode(s.reconstruction), rebuilt_.data(),
                            frames_[ch].data());
        sdGetDisplayData(&display, display_[ch].data(), rebuilt_.data());
    }
}

void SdkScopeEngine::Draw(const LiveSettings &s, bool roll) {
    scope::ScreenContent c;
    c.mode = ScreenMode(s.mode);
    c.sweep = ScreenSweep(s.trigger.sweep);
    c.drawStyle = s.drawStyle == DrawStyle::Vector ? scope::DrawStyle::Vector : scope::DrawStyle::Dot;
    c.interpolation = ScreenInterpolation(s.reconstruction);
    c.longRecord = false;
    c.control = setup_.control;
    c.triggerChannel = s.trigger.source;
    c.slope = s.trigger.slope == Slope::Falling ? scope::Slope::Falling : scope::Slope::Rising;
    c.triggerLevelV = s.trigger.levelV;
    c.triggerLevelCode = setup_.triggerCode;
    c.forced = lastForced_;
    c.rollPoints = rollPoints_;
    // Measured as the scope command measures: the calibrated frame from its
    // third sample (the first two copy it) at the table's sample rate, or the
    // roll points taken, one per point interval.
    const scope::TimeBase timeBase = scope::TimeBaseOf(setup_.control.timeDiv);
    for (int ch = 0; ch < 2; ++ch) {
        const ChannelSettings &channel = s.channels[ch];
        c.channels[ch] = scope::ScreenChannel{channel.enabled, static_cast<uint16_t>(channel.voltDiv),
                                              ScreenCoupling(channel.coupling), setup_.zeroLevels[ch]};
        c.display[ch] = display_[ch].data();
        c.roll[ch] = roll_[ch].data();
        c.xy[ch] = xy_[ch].data();
        if (!channel.enabled) continue;
        const double voltsPerDiv = scope::kVoltsPerDiv[static_cast<size_t>(channel.voltDiv)];
        if (roll) {
            const size_t taken = std::min<size_t>(rollPoints_, roll_[ch].size());
            c.measured[ch] = scope::MeasureChannel(
                std::span<const uint16_t>(roll_[ch].data() + roll_[ch].size() - taken, taken),
                setup_.zeroLevels[ch], calibration_[ch], voltsPerDiv, 0.02 * timeBase.secondsPerDiv);
        } else {
            c.measured[ch] = scope::MeasureChannel(
                std::span<const uint16_t>(frames_[ch].data(), SDK_SHORT_RECORD_SAMPLES),
                setup_.zeroLevels[ch], calibration_[ch], voltsPerDiv, 1.0 / timeBase.sampleRateHz);
        }
    }
    scope::ComposeScreen(raster_, *text_, layout_, c);
}

void SdkScopeEngine::FillFrame(LiveFrame &frame, uint64_t settingsVersion) {
    frame.sequence = ++sequence_;
    frame.settingsVersion = settingsVersion;
    frame.width = options_.width;
    frame.height = options_.height;
    frame.plotLeft = layout_.plotLeft;
    frame.plotTop = layout_.plotTop;
    frame.plotWidth = layout_.plotWidth;
    frame.plotHeight = layout_.plotHeight;
    frame.forced = lastForced_;
    // An image libpng could not encode goes out empty, as no picture: the
    // encoder leaves the bytes as they were on failure.
    frame.png.clear();
    surf::EncodePng(surfRasterPixels(raster_), surfRasterWidth(raster_), surfRasterHeight(raster_),
                    static_cast<size_t>(surfRasterStride(raster_)), surf::PngCompression::Fast,
                    frame.png);
}

void SdkScopeEngine::Publish(std::shared_ptr<LiveFrame> frame, bool single) {
    std::lock_guard lock(mutex_);
    latest_ = std::move(frame);
    ++status_.frames;
    if (single && status_.state != RunState::Stopped) {
        status_.state = RunState::Stopped;
        ++status_.statusVersion;
    }
    changed_.notify_all();
}

void SdkScopeEngine::SetWaiting(bool waiting) {
    std::lock_guard lock(mutex_);
    if (status_.waitingForTrigger == waiting) return;
    status_.waitingForTrigger = waiting;
    ++status_.statusVersion;
    changed_.notify_all();
}

bool SdkScopeEngine::TakeOneFrame(const LiveSettings &settings, LiveFrame &frame,
                                  std::string &error) {
    ApplyToDevice(settings);
    const bool roll = settings.mode == DisplayMode::Roll;
    const auto deadline = Clock::now() + kSnapshotRealTimeLimit;
    for (unsigned step = 0; step == 0 || (options_.realtime && Clock::now() < deadline) ||
                            (roll && step < kMaxRollSteps);
         ++step) {
        if (roll ? RollStep(settings) : PollFrame(settings)) {
            if (!roll) BuildTraces(settings);
            Draw(settings, roll);
            FillFrame(frame, 0);
            return true;
        }
    }
    error = "no frame: the trigger did not fire; try sweep auto or another trigger level";
    return false;
}

bool SdkScopeEngine::OnLoop(const std::function<void()> &task) {
    if (!looping_) {
        task();
        return true;
    }
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    {
        std::lock_guard lock(mutex_);
        if (shutdown_) return false;
        tasks_.push_back([task, done] {
            task();
            done->set_value();
        });
        changed_.notify_all();
    }
    finished.wait();
    return true;
}

void SdkScopeEngine::RunTasks() {
    for (;;) {
        std::function<void()> task;
        {
            std::lock_guard lock(mutex_);
            if (tasks_.empty()) return;
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        task();
    }
}

nlohmann::json SdkScopeEngine::Measure(const LiveSettings &s) const {
    double interval = 0;
    if (measSampleInterval(&setup_.control, &interval, nullptr) != MEAS_OK) return nullptr;
    nlohmann::json out = nlohmann::json::object();
    std::array<MeasTrace, 2> traces{};
    for (int ch = 0; ch < 2; ++ch) {
        MeasTrace &t = traces[ch];
        // From the third sample, as the screen and the scope command measure:
        // the first two are copies of it after a readout.
        t.samples = frames_[ch].data() + scope::kFirstMeasuredSample;
        t.count = SDK_SHORT_RECORD_SAMPLES - scope::kFirstMeasuredSample;
        t.zeroLevel = setup_.zeroLevels[ch];
        t.gainWord = calibration_[ch];
        t.voltsPerDiv = VoltsPerDiv(s.channels[ch].voltDiv);
        t.sampleInterval = interval;
        if (!s.channels[ch].enabled) continue;
        MeasResults results{};
        nlohmann::json values = nlohmann::json::object();
        if (measWaveform(&t, nullptr, &results) == MEAS_OK) {
            for (int32_t q = 0; q < MEAS_QUANTITY_COUNT; ++q) {
                values[measQuantityName(q)] = ValueJson(results.values[q], measQuantityUnit(q));
            }
        }
        out[ch == 0 ? "ch1" : "ch2"] = std::move(values);
    }
    if (s.channels[0].enabled && s.channels[1].enabled) {
        MeasValue delay{}, phase{};
        if (measPhase(&traces[0], &traces[1], nullptr, &delay, &phase) == MEAS_OK) {
            out["phase"] = {{"delay", ValueJson(delay, "s")}, {"phase", ValueJson(phase, "°")}};
        }
    }
    return out;
}

bool SdkScopeEngine::Measurements(nlohmann::json &out, std::string &error) const {
    (void)error;
    const std::shared_ptr<const LiveFrame> frame = Latest();
    out = nlohmann::json::object();
    out["seq"] = frame ? frame->sequence : 0;
    out["settingsVersion"] = frame ? frame->settingsVersion : 0;
    out["values"] = frame && !frame->measurements.is_null() ? frame->measurements
                                                            : nlohmann::json::object();
    return true;
}

int SdkScopeEngine::FramingAutoset(nlohmann::json &out, std::string &error) {
    int status = 500;
    const bool ran = OnLoop([&] {
        uint64_t version = 0;
        const LiveSettings settings = Settings(version);
        status = DoAutoset(settings, out, error);
    });
    if (!ran) {
        error = "the scope is shutting down";
        return 503;
    }
    return status;
}

int SdkScopeEngine::DoAutoset(const LiveSettings &s, nlohmann::json &out, std::string &error) {
    if (s.mode == DisplayMode::Roll) {
        error = "the framing autoset works on triggered frames: leave roll mode first";
        return 409;
    }
    if (recording_) {
        error = "a recording is running: stop it before the autoset changes the scale";
        return 409;
    }
    ApplyToDevice(s);  // the device as the settings say, whatever ran before
    ControlData control = setup_.control;
    ChannelState channels{0, static_cast<uint16_t>(s.channels[0].voltDiv),
                          static_cast<uint16_t>(s.channels[1].voltDiv),
                          static_cast<uint16_t>(s.timeDiv),
                          static_cast<uint16_t>(s.timeDiv),
                          static_cast<uint16_t>(s.channels[0].coupling == Coupling::Ground ? SDK_GROUND_ON : SDK_GROUND_OFF),
                          static_cast<uint16_t>(s.channels[1].coupling == Coupling::Ground ? SDK_GROUND_ON : SDK_GROUND_OFF),
                          static_cast<uint16_t>(s.channels[0].enabled ? SDK_CHANNEL_ON : SDK_CHANNEL_OFF),
                          static_cast<uint16_t>(s.channels[1].enabled ? SDK_CHANNEL_ON : SDK_CHANNEL_OFF)};
    LevelData levels = setup_.levels;
    MeasFrameOptions options{};
    measDefaultFrameOptions(&options);
    for (int ch = 0; ch < 2; ++ch) {
        options.coupling[ch] = s.channels[ch].coupling == Coupling::Ac ? 1 : 0;
    }
    MeasFrameResult result{};
    const int32_t rc = measAutosetCalibrated(options_.device, &control, &channels, &setup_.trigger,
                                             &levels, 0, &options, calibration_.data(), &result);
    if (rc != MEAS_OK) {
        ApplyToDevice(s);
        error = std::string("the framing autoset failed: ") + measStatusText(rc);
        return 500;
    }
    // The choice as a settings change, checked like a page's: the position
    // is the inverse of ZeroLevelFor, the trigger level read back from the
    // trigger channel's level word.
    nlohmann::json change;
    nlohmann::json why = nlohmann::json::object();
    for (int ch = 0; ch < 2; ++ch) {
        const MeasFrameChannel &c = result.channel[ch];
        const char *key = ch == 0 ? "ch1" : "ch2";
        why[key] = {{"outcome", measFrameText(c.outcome)},
                    {"voltDiv", c.voltDiv},
                    {"timeDiv", c.timeDiv},
                    {"peakToPeak", c.peakToPeak},
                    {"mean", c.mean},
                    {"frequency", c.frequency},
                    {"divisionsTall", c.divisionsTall},
                    {"periodsOnScreen", c.periodsOnScreen}};
        if (!s.channels[ch].enabled || c.outcome == MEAS_FRAME_DISABLED) continue;
        const double position = std::clamp(
            (255.0 - kCentreCode - static_cast<double>(c.zeroLevel)) / kCodesPerDiv,
            -kMaxPositionDiv, kMaxPositionDiv);
        change["channels"][key] = {{"voltDiv", std::min<int>(c.voltDiv, kLastVoltDiv)},
                                   {"position", position}};
    }
    const int source = result.triggerSource == 1 ? 1 : 0;
    const uint16_t zero = source == 0 ? result.channel[0].zeroLevel : result.channel[1].zeroLevel;
    const uint16_t word = source == 0 ? levels.level2 : levels.level3;
    const int sourceVoltDiv = std::min<int>(result.channel[source].voltDiv, kLastVoltDiv);
    const double code = 255.0 - word;
    const double level = std::clamp((code - (255.0 - zero)) / kCodesPerDiv * VoltsPerDiv(sourceVoltDiv),
                                    -kMaxTriggerLevelV, kMaxTriggerLevelV);
    change["timeDiv"] = std::min<int>(result.timeDiv, kLastTimeDiv);
    change["trigger"] = {{"source", source == 0 ? "ch1" : "ch2"}, {"level", level}};
    nlohmann::json chosen = {{"channels", why},
                             {"timeDiv", result.timeDiv},
                             {"triggerSource", source == 0 ? "ch1" : "ch2"},
                             {"triggerLevel", level},
                             {"captures", result.captures}};
    std::string refused;
    {
        // The change and its explanation under one lock: every page's stream
        // sees them together, with the version the change made.
        std::lock_guard lock(mutex_);
        if (ChangeLocked(change, refused)) {
            lastAutoset_ = {{"seq", ++autosetSequence_},
                            {"settingsVersion", settingsVersion_},
                            {"settings", ToJson(settings_)},
                            {"autoset", chosen}};
            out = std::move(chosen);
            return 200;
        }
    }
    ApplyToDevice(s);
    error = "the framing autoset chose settings the live view cannot show: " + refused;
    return 500;
}

nlohmann::json SdkScopeEngine::LastAutoset() const {
    std::lock_guard lock(mutex_);
    // Only while the settings are still those it chose.
    if (lastAutoset_.is_null() || lastAutoset_["settingsVersion"].get<uint64_t>() != settingsVersion_) {
        return nullptr;
    }
    return lastAutoset_;
}

int SdkScopeEngine::Record(const RecordRequest *request, nlohmann::json &out, std::string &error) {
    int status = 500;
    const bool ran = OnLoop([&] {
        if (request) {
            uint64_t version = 0;
            const LiveSettings settings = Settings(version);
            status = StartRecording(*request, settings, out, error);
            return;
        }
        if (!recording_) {
            error = "no recording is running";
            status = 409;
            return;
        }
        StopRecording("stopped by a page");
        std::lock_guard lock(mutex_);
        out = recordingState_;
        if (out.contains("error")) {
            error = out["error"].get<std::string>();
            status = 500;
        } else {
            status = 200;
        }
    });
    if (!ran) {
        error = "the scope is shutting down";
        return 503;
    }
    return status;
}

int SdkScopeEngine::StartRecording(const RecordRequest &request, const LiveSettings &s,
                                   nlohmann::json &out, std::string &error) {
    if (recording_) {
        error = "a recording is running already: " + recording_->file;
        return 409;
    }
    if (!s.channels[0].enabled && !s.channels[1].enabled) {
        error = "both channels are off: nothing to record";
        return 409;
    }
    size_t f = 0;
    while (f < 3 && request.format != kFormatNames[f]) ++f;
    if (f == 3) {
        error = "unknown format: csv, hdf5 or sigrok";
        return 400;
    }
    const bool roll = s.mode == DisplayMode::Roll;
    RecRun run{};
    run.format = kFormatCodes[f];
    if (roll) {
        // The stream goes on from the points on screen: the roll is not
        // restarted (a settings change not applied yet restarts it anyway).
        rec::SetRollStream(run, SecondsPerDiv(s.timeDiv));
    } else {
        ApplyToDevice(s);
        double interval = 0;
        measSampleInterval(&setup_.control, &interval, nullptr);
        run.layout = REC_LAYOUT_FRAMES;
        run.sampleIntervalSeconds = interval;
        run.samplesPerFrame = SDK_SHORT_RECORD_SAMPLES;
    }
    applied_ = s;
    for (int ch = 0; ch < 2; ++ch) {
        RecChannel &c = run.channels[ch];
        c.enabled = s.channels[ch].enabled ? 1 : 0;
        std::snprintf(c.name, sizeof c.name, "CH%d", ch + 1);
        c.voltsPerCode = VoltsPerDiv(s.channels[ch].voltDiv) / kCodesPerDiv;
        c.zeroCode = 255.0 - ZeroLevelFor(s.channels[ch].positionDiv);
    }
    run.queueFrames = kRecordQueueFrames;
    run.calibration = calibration_.data();
    run.calibrationCount = calibration_.size();
    const std::string settingsText = ToJson(s).dump();
    const RecMetadataItem metadata[] = {{"settings", settingsText.c_str()},
                                        {"source", "varnok-scope serve"}};
    run.metadata = metadata;
    run.metadataCount = 2;

    // The name is made here: the date and time, a counter when that is taken.
    // No file is replaced (the recorder refuses an existing one).
    char stamp[32];
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
#if defined(_WIN32)
    gmtime_s(&utc, &now);
#else
    gmtime_r(&now, &utc);
#endif
    std::strftime(stamp, sizeof stamp, "varnok-%Y%m%d-%H%M%S", &utc);
    auto run_ = std::make_unique<RecordingRun>();
    RecStatus st{};
    int rc = REC_ERR_EXISTS;
    for (int attempt = 1; attempt <= kMaxNameAttempts && rc == REC_ERR_EXISTS; ++attempt) {
        std::string name = stamp;
        if (attempt > 1) name += "-" + std::to_string(attempt);
        name += kFormatExtensions[f];
        const std::string path = (std::filesystem::path(options_.recordDir) / name).string();
        rc = recRecorderOpen(path.c_str(), &run, &run_->recorder, &st);
        if (rc == REC_OK) {
            // A sigrok frame recording is a file per frame; a stream is one file.
            run_->file = f == 2 && !roll ? name.substr(0, name.size() - 3) + "-NNNNNN.sr" : name;
        }
    }
    if (rc != REC_OK) {
        error = std::string("cannot start the recording: ") + st.message;
        return 500;
    }
    run_->format = kFormatNames[f];
    run_->maxSeconds = request.maxSeconds;
    run_->maxBytes = request.maxBytes;
    run_->started = Clock::now();
    run_->roll = roll;
    if (roll) {
        run_->blocks.Start(run_->recorder, {s.channels[0].enabled, s.channels[1].enabled},
                           run_->started);
        if (kFormatCodes[f] == REC_FORMAT_SIGROK) {
            const uint64_t channels = (s.channels[0].enabled ? 1 : 0) + (s.channels[1].enabled ? 1 : 0);
            run_->heldBytesPerPoint = channels * kSigrokBytesPerSample;
            run_->maxBytes = std::min(run_->maxBytes, kMaxSigrokRollBytes);
        }
    }
    recording_ = std::move(run_);
    PublishRecording();
    std::lock_guard lock(mutex_);
    out = recordingState_;
    return 200;
}

void SdkScopeEngine::RecordFrame(const LiveSettings &s) {
    RecordingRun &r = *recording_;
    RecStatus st{};
    const uint32_t n = SDK_SHORT_RECORD_SAMPLES;
    const uint32_t trigger = std::min<uint32_t>(n - 1, static_cast<uint32_t>(
                                                           static_cast<uint64_t>(s.trigger.positionPercent) * n / 100));
    const int rc = recRecorderSubmitNow(r.recorder, ++r.frameNumber, trigger, n,
                                        s.channels[0].enabled ? frames_[0].data() : nullptr,
                                        s.channels[1].enabled ? frames_[1].data() : nullptr, &st);
    recRecorderProgress(r.recorder, &r.summary);
    if (rc != REC_OK && rc != REC_ERR_MISSED) {
        StopRecording(std::string("write error: ") + st.message);
        return;
    }
    CheckRecordingLimits();
}

void SdkScopeEngine::RecordRollPoint() {
    RecordingRun &r = *recording_;
    RecStatus st{};
    const uint64_t blocksBefore = r.blocks.blocks();
    const int rc = r.blocks.Take(roll_[0][SDK_ROLL_POINTS - 1], roll_[1][SDK_ROLL_POINTS - 1], &st);
    if (rc != REC_OK && rc != REC_ERR_MISSED) {
        StopRecording(std::string("write error: ") + st.message);
        return;
    }
    // The files grow a block at a time, a sigrok stream's held points one
    // point at a time: the size limit is checked as they grow.
    if (r.blocks.blocks() != blocksBefore) {
        recRecorderProgress(r.recorder, &r.summary);
        CheckRecordingLimits();
    } else if (r.heldBytesPerPoint != 0 && r.Bytes() >= r.maxBytes) {
        StopRecording("the size limit was reached");
    }
}

void SdkScopeEngine::CheckRecordingLimits() {
    const RecordingRun &r = *recording_;
    const double elapsed = std::chrono::duration<double>(Clock::now() - r.started).count();
    if (r.Bytes() >= r.maxBytes) {
        StopRecording("the size limit was reached");
    } else if (elapsed >= r.maxSeconds) {
        StopRecording("the time limit was reached");
    } else {
        PublishRecording();
    }
}

void SdkScopeEngine::StopRecording(const std::string &reason) {
    if (!recording_) return;
    RecStatus st{};
    if (recording_->roll) {
        // The last, partial block; after a write error the close reports it.
        RecStatus flushed{};
        recording_->blocks.Flush(&flushed);
    }
    RecSummary summary = recording_->summary;
    const int rc = recRecorderClose(recording_->recorder, &summary, &st);
    recording_->recorder = nullptr;
    recording_->summary = summary;
    std::string closeError;
    if (rc != REC_OK) closeError = st.message;
    nlohmann::json state{{"active", false},
                         {"file", recording_->file},
                         {"format", recording_->format},
                         {"written", summary.framesWritten},
                         {"missed", summary.framesMissed},
                         {"bytes", summary.bytesWritten},
                         {"stopReason", reason}};
    if (recording_->roll) {
        state["mode"] = "roll";
        state["points"] = recording_->blocks.points();
    }
    if (!closeError.empty()) state["error"] = closeError;
    else if (reason.rfind("write error", 0) == 0) state["error"] = reason;
    recording_.reset();
    std::lock_guard lock(mutex_);
    recordingState_ = std::move(state);
    ++status_.statusVersion;
    changed_.notify_all();
}

void SdkScopeEngine::PublishRecording() {
    const RecordingRun &r = *recording_;
    nlohmann::json state{{"active", true},
                         {"file", r.file},
                         {"format", r.format},
                         {"written", r.summary.framesWritten},
                         {"missed", r.summary.framesMissed},
                         {"bytes", r.Bytes()},
                         {"maxSeconds", r.maxSeconds},
                         {"maxBytes", r.maxBytes}};
    if (r.roll) {
        state["mode"] = "roll";
        state["points"] = r.blocks.points();
    }
    std::lock_guard lock(mutex_);
    const bool started = recordingState_.is_null() || !recordingState_.value("active", false);
    recordingState_ = std::move(state);
    if (started) ++status_.statusVersion;
    changed_.notify_all();
}

nlohmann::json SdkScopeEngine::RecordingState() const {
    std::lock_guard lock(mutex_);
    return recordingState_;
}

}  // namespace webview
