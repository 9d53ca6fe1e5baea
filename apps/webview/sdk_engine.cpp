#include "webview/sdk_engine.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <future>
#include <optional>

#include <SDKVarnokDLL/dso_simulator.h>
#include <SDKVarnokDLL/sdk_measure.h>
#include <SDKVarnokDLL/sdk_recording.h>

#include "screen/scope_tables.h"
#include "varnok-scope/outputs.h"

namespace webview {
namespace {

using Clock = std::chrono::steady_clock;

// A bounded acquire: in instant timing a few milliseconds of polls (below);
// on the wall clock the record's own duration and this slack.
constexpr double kRealTimeAcquireSlackSeconds = 0.1;
constexpr double kInstantAutoAcquireSeconds = 0.25;
constexpr double kInstantTriggeredAcquireSeconds = 0.005;
constexpr auto kPollStep = std::chrono::milliseconds(50);
constexpr auto kIdleWait = std::chrono::milliseconds(100);
// After an acquire without a frame (normal sweep, no trigger): a pause, cut
// short by a change or Stop, so that waiting for a trigger does not spin a core.
constexpr auto kNoFramePauseInstant = std::chrono::milliseconds(200);
constexpr auto kNoFramePauseRealTime = std::chrono::milliseconds(10);
constexpr unsigned kMaxRollPointsPerStep = 5000;
// A roll point costs a whole frame's readout (about 0.1 ms of the simulated
// device's): a step spends at most this share of the frame period taking
// points, about what a Y-T frame's acquisition, traces and measurements take,
// so that a roll costs about what Y-T does at the same frame rate (its screen
// of a band, a signal faster than the points, costs more to draw and encode
// than a Y-T trace). Points beyond it are dropped (the trace then runs
// behind the wall clock, and the status bar shows the rate the points really
// come at). A roll recording is not held to it.
constexpr double kRollPointBudgetShare = 0.02;
constexpr unsigned kMaxRollSteps = 1000;     // a roll snapshot waits for its first point
// The roll's point rate as the status bar shows it: measured over this
// window, to three significant digits.
constexpr auto kRollRateWindow = std::chrono::milliseconds(500);
constexpr auto kFirstRollRateWindow = std::chrono::milliseconds(100);
// TakeOneFrame's bound: in instant timing a capture that can trigger is
// complete at the next poll, so one acquire decides; in real time the
// record must first be taken.
constexpr auto kSnapshotRealTimeLimit = std::chrono::seconds(5);

// A recording holds the settings it was opened with (the session refuses a
// change while one is open): a change of any of the session's settings ends
// it. The simulated inputs and the draw style are no part of it.
bool ChangesRecord(const LiveSettings &a, const LiveSettings &b) {
    const SesSettings x = SessionSettings(a), y = SessionSettings(b);
    return std::memcmp(&x, &y, sizeof x) != 0;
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

nlohmann::json ValueJson(const SesValue &v, const char *unit) {
    nlohmann::json out{{"status", ValueStatusName(v.status)}, {"unit", unit}};
    // A meaningless number is not sent: the page shows the status instead.
    if (v.status == MEAS_STATUS_VALID || v.status == MEAS_STATUS_CLIPPED) {
        out["value"] = std::isfinite(v.value) ? nlohmann::json(v.value) : nlohmann::json(nullptr);
    } else {
        out["value"] = nullptr;
    }
    return out;
}

// The screen's form of the session's measurement, as scope::MeasureChannel
// gives it.
scope::ChannelMeasurement ScreenMeasurement(const SesMeasurement &m) {
    scope::ChannelMeasurement out;
    out.minCode = m.minCode;
    out.maxCode = m.maxCode;
    out.vpp = m.vpp;
    out.clipped = m.clipped != 0;
    for (int q = 0; q < MEAS_QUANTITY_COUNT; ++q) {
        out.all.values[q] = MeasValue{m.values[q].value, m.values[q].status, 0};
    }
    if (scope::Usable(out.all.values[MEAS_FREQUENCY])) {
        out.frequencyHz = out.all.values[MEAS_FREQUENCY].value;
    }
    return out;
}

// Nothing measured: every quantity says no signal.
scope::ChannelMeasurement NothingMeasured() {
    scope::ChannelMeasurement out;
    for (MeasValue &value : out.all.values) value = MeasValue{0.0, MEAS_STATUS_NO_SIGNAL, 0};
    return out;
}

constexpr uint32_t kRecordQueueFrames = 64;
constexpr int kMaxNameAttempts = 100;
// A roll recording in sigrok format is held in memory (4-byte volts per point
// and channel) until its one session file is written at the close: its size
// limit is at most this, so that a long recording cannot exhaust the memory.
constexpr uint64_t kMaxSigrokRollBytes = 256ull << 20;
constexpr uint64_t kSigrokBytesPerSample = sizeof(float);
// The calibration words of the channels' gains (x 10000): CH1's, then CH2's.
constexpr size_t kGainCalibrationWord = 40;

}  // namespace

// One recording in progress.
struct RecordingRun {
    std::string file;    // the name in the record folder
    int32_t format = SES_FORMAT_CSV;
    double maxSeconds = 0;
    uint64_t maxBytes = 0;
    Clock::time_point started;
    SesRecordSummary summary = [] {
        SesRecordSummary empty{};
        empty.size = sizeof empty;
        return empty;
    }();
    bool roll = false;
    // A sigrok stream is written at the close: until then the points held
    // count as its size.
    uint64_t heldBytesPerPoint = 0;

    uint64_t Bytes() const {
        return std::max(summary.bytesWritten, summary.pointsTaken * heldBytesPerPoint);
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
    const SesOpenOptions open{sizeof(SesOpenOptions), options.device, 0,
                              options.realtime ? SES_TIMING_WALL : SES_TIMING_DEVICE, 0};
    SesStatus status{};
    if (sesOpen(&open, &engine->session_, &status) != SES_OK) {
        error = status.message;
        if (status.code == SES_ERR_NO_DEVICE) error += " (the simulated scope has device 0 plugged in)";
        return nullptr;
    }
    return engine;
}

SdkScopeEngine::SdkScopeEngine(const EngineOptions &options)
    : options_(options), layout_(scope::LayoutFor(options.width, options.height)) {
    status_.settingsVersion = settingsVersion_;
    traces_.size = sizeof traces_;
    roll_.size = sizeof roll_;
    frameInfo_.size = sizeof frameInfo_;
}

SdkScopeEngine::~SdkScopeEngine() {
    Shutdown();
    if (thread_.joinable()) thread_.join();
    if (recording_) StopRecording("the server stopped");
    sesClose(session_, nullptr);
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
                StopRecording("the scale, time base, trigger, channels or mode changed");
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
        const bool roll = settings.mode == SES_MODE_ROLL;
        const bool got = roll ? RollStep(settings) : PollFrame(settings);
        SetWaiting(!got && !roll);
        if (!got) {
            if (!roll) {
                // The screen of the settings as they are now, once per
                // version: "Waiting", and no frame's traces.
                if (waitingShownVersion_ != version) {
                    waitingShownVersion_ = version;
                    Draw(settings, false, true);
                    auto frame = std::make_shared<LiveFrame>();
                    FillFrame(*frame, version);
                    frame->forced = false;
                    frame->measurements = measurements_;
                    if (frame->measurements.is_object()) frame->measurements["stale"] = true;
                    Publish(std::move(frame), false);
                }
                std::unique_lock lock(mutex_);
                changed_.wait_for(lock, options_.realtime ? kNoFramePauseRealTime : kNoFramePauseInstant, [&] {
                    return shutdown_ || settingsVersion_ != appliedVersion ||
                           status_.state == RunState::Stopped || !tasks_.empty();
                });
            } else {
                // No point due yet (or none the recording has room for):
                // the next look is a frame period later.
                if (recording_) CheckRecording();
                nextFrame = std::max(nextFrame + framePeriod, Clock::now());
                std::unique_lock lock(mutex_);
                changed_.wait_until(lock, nextFrame, [&] {
                    return shutdown_ || settingsVersion_ != appliedVersion || !tasks_.empty();
                });
            }
            continue;
        }
        waitingShownVersion_ = 0;
        if (!roll) BuildTraces();
        MeasureFrame(settings);
        measuredVersion_ = version;
        Draw(settings, roll, false);
        auto frame = std::make_shared<LiveFrame>();
        FillFrame(*frame, version);
        frame->measurements = measurements_;
        if (!roll) frame->spectrum = spectrum_.FrameJson(layout_);  // live_fft.h
        const bool single = state == RunState::Single || (!roll && settings.trigger.sweep == SES_SWEEP_SINGLE);
        Publish(std::move(frame), single);
        if (recording_) CheckRecording();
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
    for (int ch = 0; ch < 2; ++ch) {
        const SimSignal signal = scope::ToSimSignal(s.signals[ch]);
        simSetSignal(options_.device, ch == 0 ? SIM_CH1 : SIM_CH2, &signal);
    }
    const SesSettings settings = SessionSettings(s);
    SesStatus status{};
    // The live settings are checked as the session checks them, so a refusal
    // here is a recording still open; it is closed first by the callers.
    sesSetSettings(session_, &settings, &status);
    sesApply(session_, &status);
    rollPoints_ = 0;
    ResetStatisticsNow();
}

void SdkScopeEngine::ResetStatisticsNow() {
    for (MeasStatistics &s : statistics_) measStatisticsReset(&s);
    delayStatistic_ = MeasStatistic{};
    phaseStatistic_ = MeasStatistic{};
}

bool SdkScopeEngine::ResetStatistics(std::string &error) {
    if (!OnLoop([this] { ResetStatisticsNow(); })) {
        error = "the server is stopping";
        return false;
    }
    return true;
}

void SdkScopeEngine::AddToStatistics(const LiveSettings &s) {
    SesRecords records{};
    records.size = sizeof records;
    sesGetSettings(session_, nullptr, &records);
    std::array<uint16_t, 64> calibration{};
    sesCalibration(session_, calibration.data());
    const uint32_t length = frameInfo_.recordLength;
    if (length <= scope::kFirstMeasuredSample + 1 || length > SDK_FRAME_BUFFER_WORDS) return;
    for (int ch = 0; ch < 2; ++ch) {
        if (!s.channels[ch].enabled) continue;
        frameCodes_.resize(SDK_FRAME_BUFFER_WORDS);
        if (sesFrameCodes(session_, ch, frameCodes_.data(),
                          static_cast<uint32_t>(frameCodes_.size())) != SES_OK) {
            continue;
        }
        // Measured as sesMeasure measures the frame: from kFirstMeasuredSample on.
        const MeasTrace trace{frameCodes_.data() + scope::kFirstMeasuredSample,
                              static_cast<uint32_t>(length - scope::kFirstMeasuredSample),
                              records.zeroLevel[ch],
                              calibration[kGainCalibrationWord + static_cast<size_t>(ch)],
                              frameInfo_.settings.channels[ch].voltsPerDiv,
                              frameInfo_.sampleIntervalSeconds};
        if (measStatisticsAdd(&statistics_[ch], &trace, nullptr, nullptr) == MEAS_ERROR_MISMATCH) {
            // Settings the record was not started with: it starts again.
            measStatisticsReset(&statistics_[ch]);
            measStatisticsAdd(&statistics_[ch], &trace, nullptr, nullptr);
        }
    }
}

bool SdkScopeEngine::PollFrame(const LiveSettings &s) {
    // Instant timing: a capture that can trigger completes at the next poll,
    // and the auto sweep forces one within 251 polls; a bound of a few
    // milliseconds decides (longer in auto sweep, which must not be taken
    // for waiting on a loaded machine).
    double timeout = s.trigger.sweep == SES_SWEEP_AUTO ? kInstantAutoAcquireSeconds
                                                       : kInstantTriggeredAcquireSeconds;
    if (options_.realtime) {
        SesRecords records{};
        records.size = sizeof records;
        sesGetSettings(session_, nullptr, &records);
        timeout = SDK_SHORT_RECORD_SAMPLES / records.sampleRateHz + kRealTimeAcquireSlackSeconds;
    }
    SesStatus status{};
    // A frame whose recording failed is still a frame: the recording's
    // check stops the recording.
    const int32_t rc = sesAcquire(session_, timeout, &status);
    if (rc != SES_OK && rc != SES_ERR_RECORDING) return false;
    sesFrameInfo(session_, &frameInfo_);
    lastForced_ = frameInfo_.forced != 0;
    return true;
}

bool SdkScopeEngine::RollStep(const LiveSettings &s) {
    const double interval = 0.02 * SecondsPerDiv(s.timeDiv);
    const bool restarted = rollPoints_ == 0;
    const auto now = Clock::now();
    if (restarted) rollWall_ = now;
    // The points due on the wall clock since the roll started, at most a
    // step's worth; a step is also bounded in time (the point budget, and
    // kPollStep for a change, a task or Stop). Points not taken are dropped, not
    // skipped: the stream stays evenly spaced and runs behind the wall clock
    // when the point rate is above what a step takes.
    const double elapsed = std::chrono::duration<double>(now - rollWall_).count();
    const double dueTotal = std::floor(elapsed / interval) + 1.0;  // the first point at once
    unsigned due = dueTotal > rollPoints_
                       ? static_cast<unsigned>(std::min<double>(dueTotal - rollPoints_, kMaxRollPointsPerStep))
                       : 0u;
    // A sigrok stream held in memory takes no point beyond its size limit.
    if (recording_ && recording_->roll && recording_->heldBytesPerPoint != 0) {
        const uint64_t held = recording_->Bytes();
        const uint64_t room = held < recording_->maxBytes
                                  ? (recording_->maxBytes - held + recording_->heldBytesPerPoint - 1) /
                                        recording_->heldBytesPerPoint
                                  : 0;
        due = static_cast<unsigned>(std::min<uint64_t>(due, room));
    }
    const auto budget = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(
        kRollPointBudgetShare / options_.maxFramesPerSecond));
    // A roll recording is what the points are for: it takes them as fast as
    // the device gives them, within kPollStep.
    const bool recordingRoll = recording_ && recording_->roll;
    const auto stepEnd = now + (recordingRoll ? Clock::duration(kPollStep)
                                              : std::min<Clock::duration>(kPollStep, budget));
    unsigned points = 0;
    SesStatus status{};
    while (points < due && Clock::now() < stepEnd) {
        const uint32_t before = roll_.pointsTaken;
        const int32_t rc = sesRoll(session_, 1, &status);
        sesRollInfo(session_, &roll_);
        // A point taken counts also when its recording failed (the
        // recording's check stops it); any other failure ends the step.
        points += roll_.pointsTaken >= before ? roll_.pointsTaken - before : roll_.pointsTaken;
        if (rc != SES_OK) {
            due = points;
            break;
        }
    }
    if (points < due) {
        // Behind: the wall clock's origin moves so that the dropped points
        // are not asked for again.
        rollWall_ += std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double>((due - points) * interval));
    }
    rollPoints_ += points;
    if (recording_ && recording_->roll) recording_->summary.pointsTaken += points;
    lastForced_ = false;
    UpdateRollRate(s, points, restarted);
    return points > 0;
}

void SdkScopeEngine::UpdateRollRate(const LiveSettings &s, unsigned points, bool restarted) {
    const auto now = Clock::now();
    if (restarted) {
        // Until a first, shorter window has passed: the rate the time base
        // asks for. The window starts after the roll's first points.
        rateMark_ = now;
        rateMarkPoints_ = 0;
        rateMeasured_ = false;
        rollRateHz_ = 1.0 / (0.02 * SecondsPerDiv(s.timeDiv));
    } else {
        rateMarkPoints_ += points;
    }
    const double window = std::chrono::duration<double>(now - rateMark_).count();
    if (now - rateMark_ >= (rateMeasured_ ? kRollRateWindow : kFirstRollRateWindow)) {
        rateMeasured_ = true;
        const double rate = rateMarkPoints_ / window;
        const double scale = rate > 0 ? std::pow(10.0, std::floor(std::log10(rate)) - 2.0) : 1.0;
        rollRateHz_ = std::round(rate / scale) * scale;
        rateMark_ = now;
        rateMarkPoints_ = 0;
    }
    std::lock_guard lock(mutex_);
    if (status_.rollPointRateHz != rollRateHz_) {
        status_.rollPointRateHz = rollRateHz_;
        ++status_.statusVersion;
        changed_.notify_all();
    }
}

void SdkScopeEngine::BuildTraces() {
    SesStatus status{};
    sesTraces(session_, &traces_, &status);
}

void SdkScopeEngine::MeasureFrame(const LiveSettings &s) {
    const bool roll = s.mode == SES_MODE_ROLL;
    SesRecords records{};
    records.size = sizeof records;
    std::array<uint16_t, 64> calibration{};
    if (roll) {
        sesGetSettings(session_, nullptr, &records);
        sesCalibration(session_, calibration.data());
    }
    nlohmann::json out = nlohmann::json::object();
    nlohmann::json rollJson = nlohmann::json::object();
    for (int ch = 0; ch < 2; ++ch) {
        measured_[ch] = NothingMeasured();
        if (!s.channels[ch].enabled) continue;
        const char *name = ch == 0 ? "ch1" : "ch2";
        SesMeasurement m{};
        m.size = sizeof m;
        SesStatus status{};
        nlohmann::json values = nlohmann::json::object();
        if (sesMeasure(session_, ch, &m, &status) == SES_OK) {
            measured_[ch] = ScreenMeasurement(m);
            for (int32_t q = 0; q < MEAS_QUANTITY_COUNT; ++q) {
                values[measQuantityName(q)] = ValueJson(m.values[q], measQuantityUnit(q));
            }
            if (roll) {
                PeakDetect(ch, s, records, calibration);
                const scope::ChannelMeasurement &e = measured_[ch];
                // The screen's Vpp: the envelope's, a bound when clipped.
                values[measQuantityName(MEAS_PEAK_TO_PEAK)] = {
                    {"status", e.clipped ? "clipped" : "ok"},
                    {"unit", measQuantityUnit(MEAS_PEAK_TO_PEAK)},
                    {"value", e.vpp}};
                rollJson[name] = {{"aliased", roll_.pointsAlias[ch] != 0},
                                  {"envelopeSamples", roll_.envelopeSamples}};
            }
        }
        out[name] = std::move(values);
    }
    if (s.channels[0].enabled && s.channels[1].enabled && !roll) {
        SesValue delay{}, phase{};
        SesStatus status{};
        if (sesMeasurePhase(session_, &delay, &phase, &status) == SES_OK) {
            out["phase"] = {{"delay", ValueJson(delay, "s")}, {"phase", ValueJson(phase, "°")}};
            const MeasValue delayValue{delay.value, delay.status, 0};
            const MeasValue phaseValue{phase.value, phase.status, 0};
            // The delay repeats with CH1's period as the phase with 360 degrees.
            const MeasValue &period = measured_[0].all.values[MEAS_PERIOD];
            measStatisticAdd(&delayStatistic_, &delayValue,
                             period.status == MEAS_STATUS_VALID ? period.value : 0.0);
            measStatisticAdd(&phaseStatistic_, &phaseValue, 360.0);
            out["phase"]["statistics"] = {
                {"delay", scope::StatisticJson(delayStatistic_, true, "s")},
                {"phase", scope::StatisticJson(phaseStatistic_, true, "°")}};
        }
    }
    if (roll) {
        out["roll"] = std::move(rollJson);
    } else {
        AddToStatistics(s);
        nlohmann::json statistics = nlohmann::json::object();
        for (int ch = 0; ch < 2; ++ch) {
            if (!s.channels[ch].enabled) continue;
            statistics[ch == 0 ? "ch1" : "ch2"] = scope::StatisticsJson(statistics_[ch]);
        }
        out["statistics"] = std::move(statistics);
    }
    out["stale"] = false;
    measurements_ = std::move(out);
}

void SdkScopeEngine::PeakDetect(int ch, const LiveSettings &s, const SesRecords &records,
                                const std::array<uint16_t, 64> &calibration) {
    scope::ChannelMeasurement &m = measured_[ch];
    const size_t taken = std::min<size_t>(roll_.pointsTaken, SES_ROLL_POINTS);
    if (taken <= scope::kFirstMeasuredSample + 1) return;
    // The points measured: the newest `taken`, from kFirstMeasuredSample on.
    const size_t first = SES_ROLL_POINTS - taken + scope::kFirstMeasuredSample;
    const uint16_t *lo =
        std::min_element(roll_.minimum[ch] + first, roll_.minimum[ch] + SES_ROLL_POINTS);
    const uint16_t *hi =
        std::max_element(roll_.maximum[ch] + first, roll_.maximum[ch] + SES_ROLL_POINTS);
    if (*lo > 255 || *hi > 255) return;  // gaps: no envelope was kept
    m.minCode = *lo;
    m.maxCode = *hi;
    m.vpp = (static_cast<double>(*hi) - *lo) / scope::kCodesPerDiv * VoltsPerDiv(s.channels[ch].voltDiv);
    int32_t lowRail = 0, highRail = 255;
    measChannelRails(records.zeroLevel[ch], calibration[kGainCalibrationWord + static_cast<size_t>(ch)],
                     &lowRail, &highRail);
    m.clipped = m.clipped || *lo <= lowRail || *hi >= highRail;
    // sesMeasure has marked the aliased points' values; their frequency is
    // no number of the signal's either.
    if (roll_.pointsAlias[ch]) m.frequencyHz.reset();
}

// The spectrum of the session's last frame: its calibrated codes, zero
// levels and gain words (calibration words 40/41) at the frame's sample rate.
const scope::SpectrumScreen *SdkScopeEngine::SpectrumOfFrame(const LiveSettings &s,
                                                             const SesRecords &records) {
    std::array<uint16_t, 64> calibration{};
    sesCalibration(session_, calibration.data());
    const std::array<uint16_t, 2> gainWords{calibration[40], calibration[41]};
    const std::array<uint16_t, 2> zeroLevels{records.zeroLevel[0], records.zeroLevel[1]};
    for (int ch = 0; ch < 2; ++ch) {
        spectrumFrames_[ch].resize(SDK_FRAME_BUFFER_WORDS);
        if (sesFrameCodes(session_, ch, spectrumFrames_[ch].data(),
                          static_cast<uint32_t>(spectrumFrames_[ch].size())) != SES_OK) {
            return nullptr;
        }
    }
    const double sampleRateHz = frameInfo_.sampleIntervalSeconds > 0.0
                                    ? 1.0 / frameInfo_.sampleIntervalSeconds
                                    : 0.0;
    return spectrum_.Update(s, spectrumFrames_, frameInfo_.recordLength, zeroLevels, gainWords,
                            sampleRateHz);
}

void SdkScopeEngine::Draw(const LiveSettings &s, bool roll, bool waiting) {
    SesRecords records{};
    records.size = sizeof records;
    sesGetSettings(session_, nullptr, &records);
    scope::ScreenContent c;
    c.mode = static_cast<scope::DisplayMode>(s.mode);
    c.sweep = static_cast<scope::Sweep>(s.trigger.sweep);
    c.drawStyle = static_cast<scope::DrawStyle>(s.drawStyle);
    c.interpolation = static_cast<scope::Interpolation>(s.reconstruction);
    c.longRecord = false;
    c.control = records.control;
    c.triggerChannel = s.trigger.source;
    c.slope = static_cast<scope::Slope>(s.trigger.slope);
    c.triggerLevelV = s.trigger.levelV;
    c.triggerLevelCode = records.triggerLevelCode;
    c.forced = !waiting && lastForced_;
    c.waiting = waiting;
    c.rollPoints = rollPoints_;
    if (roll) c.rollPointRateHz = rollRateHz_;
    for (int ch = 0; ch < 2; ++ch) {
        const ChannelSettings &channel = s.channels[ch];
        c.channels[ch] = scope::ScreenChannel{channel.enabled, records.voltDiv[ch],
                                              static_cast<scope::Coupling>(channel.coupling),
                                              records.zeroLevel[ch]};
        if (!waiting) {
            c.display[ch] = traces_.display[ch];
            c.roll[ch] = roll_.codes[ch];
            c.rollEnvelope[ch] = roll_.display[ch];
            c.xy[ch] = traces_.xy[ch];
        }
        c.measured[ch] = waiting ? NothingMeasured() : measured_[ch];
    }
    // The spectrum view (live_fft.h): in place of the traces or below them.
    if (s.spectrum.view == scope::SpectrumView::Off || roll) {
        spectrum_.Update(s, spectrumFrames_, 0, {}, {}, 0.0);  // ends the view and its average
    } else if (!waiting) {
        c.spectrum = SpectrumOfFrame(s, records);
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
    // The live stream's encoder: the pixels of the scope command's PNG at a
    // fraction of zlib's cost. An image it cannot encode goes out empty, as
    // no picture.
    png_.Encode(surfRasterPixels(raster_), surfRasterWidth(raster_), surfRasterHeight(raster_),
                static_cast<size_t>(surfRasterStride(raster_)), frame.png);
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
    const bool roll = settings.mode == SES_MODE_ROLL;
    const auto deadline = Clock::now() + kSnapshotRealTimeLimit;
    for (unsigned step = 0; step == 0 || (options_.realtime && Clock::now() < deadline) ||
                            (roll && step < kMaxRollSteps);
         ++step) {
        if (roll ? RollStep(settings) : PollFrame(settings)) {
            if (!roll) BuildTraces();
            MeasureFrame(settings);
            Draw(settings, roll, false);
            FillFrame(frame, 0);
            frame.measurements = measurements_;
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

bool SdkScopeEngine::Measurements(nlohmann::json &out, std::string &error) const {
    (void)error;
    std::shared_ptr<const LiveFrame> frame;
    uint64_t current = 0;
    {
        std::lock_guard lock(mutex_);
        frame = latest_;
        current = settingsVersion_;
    }
    const bool measured = frame && frame->measurements.is_object();
    out = nlohmann::json::object();
    out["seq"] = frame ? frame->sequence : 0;
    out["settingsVersion"] = frame ? frame->settingsVersion : 0;
    // Of an earlier frame than the settings: the image is waiting, or the
    // settings changed after it.
    out["stale"] = measured && (frame->measurements.value("stale", false) ||
                                frame->settingsVersion != current);
    nlohmann::json values = measured ? frame->measurements : nlohmann::json::object();
    values.erase("stale");
    out["values"] = std::move(values);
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
    if (s.mode == SES_MODE_ROLL) {
        error = "the framing autoset works on triggered frames: leave roll mode first";
        return 409;
    }
    if (recording_) {
        error = "a recording is running: stop it before the autoset changes the scale";
        return 409;
    }
    ApplyToDevice(s);  // the device as the settings say, whatever ran before
    SesAutosetResult result{};
    result.size = sizeof result;
    SesStatus status{};
    if (sesAutoset(session_, SES_AUTOSET_FIT, 0, &result, &status) != SES_OK) {
        ApplyToDevice(s);
        error = std::string("the framing autoset failed: ") + status.message;
        return 500;
    }
    // The session's choice as a settings change, checked like a page's.
    SesSettings chosen{};
    chosen.size = sizeof chosen;
    SesRecords records{};
    records.size = sizeof records;
    sesGetSettings(session_, &chosen, &records);
    nlohmann::json change;
    nlohmann::json why = nlohmann::json::object();
    for (int ch = 0; ch < 2; ++ch) {
        const char *key = ch == 0 ? "ch1" : "ch2";
        // Under the scope command's keys (its --json summary's "framing").
        why[key] = scope::FramingJson(scope::FramingChannelOf(result.channel[ch]));
        if (!s.channels[ch].enabled) continue;
        change["channels"][key] = {
            {"voltDiv", records.voltDiv[ch]},
            {"position", std::clamp(chosen.channels[ch].positionDiv, -kMaxPositionDiv, kMaxPositionDiv)}};
    }
    const double level = std::clamp(chosen.triggerLevelV, -kMaxTriggerLevelV, kMaxTriggerLevelV);
    const std::string source = ChoiceOf(SES_SETTING_TRIGGER_SOURCE, chosen.triggerSource).jsonName;
    change["timeDiv"] = records.timeDiv;
    change["trigger"] = {{"source", source}, {"level", level}};
    nlohmann::json explained = {{"channels", why},
                                {"timeDivIndex", records.timeDiv},
                                {"triggerSource", source},
                                {"triggerLevelV", level},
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
                            {"autoset", explained}};
            out = std::move(explained);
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
    SesChoice format{};
    if (sesFindChoice(SES_SETTING_RECORD_FORMAT, nullptr, request.format, &format, nullptr) != SES_OK) {
        error = "unknown format: csv, hdf5 or sigrok";
        return 400;
    }
    const bool roll = s.mode == SES_MODE_ROLL;
    // A frame recording starts from the device as the settings say; a roll
    // stream goes on from the points on screen (the settings are the
    // session's already).
    if (!roll) ApplyToDevice(s);
    applied_ = s;
    const std::string settingsText = ToJson(s).dump();
    const SesMetadataItem metadata[] = {{"settings", settingsText.c_str()},
                                        {"source", "varnok-scope serve"}};
    SesRecordOptions options{};
    options.size = sizeof options;
    options.format = request.format;
    options.queueFrames = kRecordQueueFrames;
    options.extra = metadata;
    options.extraCount = 2;

    // The name is made here: the date and time, a counter when that is taken.
    // No file is replaced (the recording refuses an existing one).
    char stamp[32];
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
#if defined(_WIN32)
    gmtime_s(&utc, &now);
#else
    gmtime_r(&now, &utc);
#endif
    std::strftime(stamp, sizeof stamp, "varnok-%Y%m%d-%H%M%S", &utc);
    auto run = std::make_unique<RecordingRun>();
    SesStatus status{};
    int32_t rc = SES_ERR_RECORDING;
    status.detail = REC_ERR_EXISTS;
    // The file's extension is the format's token: .sr, .h5, .csv.
    const std::string extension = std::string(".") + format.token;
    for (int attempt = 1; attempt <= kMaxNameAttempts && rc != SES_OK && status.detail == REC_ERR_EXISTS;
         ++attempt) {
        std::string name = stamp;
        if (attempt > 1) name += "-" + std::to_string(attempt);
        name += extension;
        const std::string path = (std::filesystem::path(options_.recordDir) / name).string();
        status = SesStatus{};
        rc = sesRecordStart(session_, path.c_str(), &options, &status);
        if (rc == SES_OK) {
            // A sigrok frame recording is a file per frame; a stream is one file.
            run->file = request.format == SES_FORMAT_SIGROK && !roll
                            ? name.substr(0, name.size() - extension.size()) + "-NNNNNN.sr"
                            : name;
        }
    }
    if (rc != SES_OK) {
        error = std::string("cannot start the recording: ") + status.message;
        return 500;
    }
    run->format = request.format;
    run->maxSeconds = request.maxSeconds;
    run->maxBytes = request.maxBytes;
    run->started = Clock::now();
    run->roll = roll;
    if (roll && request.format == SES_FORMAT_SIGROK) {
        const uint64_t channels = (s.channels[0].enabled ? 1 : 0) + (s.channels[1].enabled ? 1 : 0);
        run->heldBytesPerPoint = channels * kSigrokBytesPerSample;
        run->maxBytes = std::min(run->maxBytes, kMaxSigrokRollBytes);
    }
    recording_ = std::move(run);
    PublishRecording();
    std::lock_guard lock(mutex_);
    out = recordingState_;
    return 200;
}

void SdkScopeEngine::CheckRecording() {
    RecordingRun &r = *recording_;
    sesRecordProgress(session_, &r.summary);
    if (r.summary.failed) {
        // The close reports the write error that stopped it.
        StopRecording("write error");
        return;
    }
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
    SesRecordSummary summary = recording_->summary;
    SesStatus status{};
    const int32_t rc = sesRecordStop(session_, &summary, &status);
    std::string closeError;
    if (rc != SES_OK) closeError = status.message;
    std::string why = reason;
    if (reason == "write error") why = "write error: " + closeError;
    nlohmann::json state{{"active", false},
                         {"file", recording_->file},
                         {"format", ChoiceOf(SES_SETTING_RECORD_FORMAT, recording_->format).jsonName},
                         {"written", summary.framesWritten},
                         {"missed", summary.framesMissed},
                         {"bytes", summary.bytesWritten},
                         {"stopReason", why}};
    if (recording_->roll) {
        state["mode"] = "roll";
        state["points"] = summary.pointsTaken;
    }
    if (!closeError.empty()) state["error"] = closeError;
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
                         {"format", ChoiceOf(SES_SETTING_RECORD_FORMAT, r.format).jsonName},
                         {"written", r.summary.framesWritten},
                         {"missed", r.summary.framesMissed},
                         {"bytes", r.Bytes()},
                         {"maxSeconds", r.maxSeconds},
                         {"maxBytes", r.maxBytes}};
    if (r.roll) {
        state["mode"] = "roll";
        state["points"] = r.summary.pointsTaken;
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
