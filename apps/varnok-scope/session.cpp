#include "varnok-scope/session.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include <SDKVarnokDLL/dso_simulator.h>
#include "driver/dso_driver.h"
#include "screen/quantities.h"
#include "varnok-scope/option_choices.h"
#include "varnok-scope/progress.h"

namespace scope {
namespace {

constexpr uint16_t kNoSignalTimeDiv = 12;       // what autoset reports without a signal
constexpr uint16_t kUnsetVoltDiv = 6;           // 1 V/div when nothing chose one
constexpr uint16_t kNeutralLevel = 128;
constexpr auto kRealTimePollInterval = std::chrono::milliseconds(1);
constexpr auto kRealTimeRollNap = std::chrono::microseconds(500);
// Readouts in a row that may fail, with the device still answering a search,
// before roll mode gives up.
constexpr uint32_t kMaxFailedRollReadouts = 100;

uint16_t GroundFlag(Coupling coupling) {
    return coupling == Coupling::Ground ? SDK_GROUND_ON : SDK_GROUND_OFF;
}

uint16_t ChannelFlag(bool enabled) { return enabled ? SDK_CHANNEL_ON : SDK_CHANNEL_OFF; }

uint32_t ForcedCaptures(uint16_t device) {
    SimSettings settings{};
    simGetSettings(device, &settings);
    return settings.forcedCaptures;
}

double Seconds(std::chrono::steady_clock::duration duration) {
    return std::chrono::duration<double>(duration).count();
}

}  // namespace

uint16_t TriggerSampleOf(uint16_t hTriggerPos, uint32_t recordSamples) {
    const uint32_t index = static_cast<uint32_t>(hTriggerPos) * recordSamples / 100u;
    return static_cast<uint16_t>(std::min(index, recordSamples - 1));
}

uint16_t ZeroLevelForPosition(double positionDiv) {
    const double zero = std::round((255.0 - kCentreCode) - positionDiv * kCodesPerDiv);
    return static_cast<uint16_t>(std::clamp(zero, 0.0, 255.0));
}

double VoltsToCode(double volts, uint16_t zeroLevel, double voltsPerDiv) {
    return (255.0 - zeroLevel) + volts / voltsPerDiv * kCodesPerDiv;
}

Session::Session(const ScopeOptions &options, bool showProgress)
    : options_(options), showProgress_(showProgress), device_(options.device) {}

void Session::ConfigureDevice() {
    simReset();
    simSetSeed(options_.seed);
    simSetTimingMode(options_.realtime ? SIM_TIMING_REAL_TIME : SIM_TIMING_INSTANT, 1.0);
    for (int ch = 0; ch < 2; ++ch) {
        const SimSignal signal = ToSimSignal(options_.channels[ch].signal);
        simSetSignal(device_, ch == 0 ? SIM_CH1 : SIM_CH2, &signal);
    }
}

bool Session::Connect(std::string &error) {
    if (sdSearchDevice(device_) == 0) {
        error = "no device found: device " + std::to_string(device_) +
                " does not answer (the simulated scope has device 0 plugged in)";
        return false;
    }
    sdInitLevelRange(device_);
    uint16_t table[kCalibrationWords] = {};
    if (sdGetChannelLevel(device_, table, kCalibrationWords) == 0) {
        error = "cannot read the calibration of device " + std::to_string(device_);
        return false;
    }
    calibration_ = Calibration{table[40], table[41]};
    return true;
}

bool Session::ChooseSettings(std::string &error) {
    Settings &s = settings_;
    s.control = ControlData{TriggerSourceChoice(options_.triggerChannel).word,
                            SDK_CAPTURE_BOTH,
                            kNoSignalTimeDiv,
                            options_.triggerPosPercent,
                            RecordChoice(options_.longRecord).word,
                            SDK_ALT_TRIGGER_OFF};
    // The simulated device takes the slope as bit 0 of the trigger word.
    s.trigger = TriggerData{0, 0, 0, ChoiceOf(options_.sweep).word, ChoiceOf(options_.slope).word};
    s.levels = LevelData{kNeutralLevel, kNeutralLevel, kNeutralLevel, kNeutralLevel,
                         kNeutralLevel};

    const bool roll = options_.mode == DisplayMode::Roll;
    ChannelState found{};
    found.ch1VoltDiv = found.ch2VoltDiv = roll ? kRollVoltDiv : kUnsetVoltDiv;
    found.ch1TimeDiv = found.ch2TimeDiv = roll ? kRollTimeDiv : kNoSignalTimeDiv;
    found.ch1Enabled = found.ch2Enabled = SDK_CHANNEL_ON;
    s.autosetRan = options_.NeedsAutoset();
    if (s.autosetRan && !RunAutoset(found, error)) return false;

    const uint16_t foundVoltDiv[2] = {found.ch1VoltDiv, found.ch2VoltDiv};
    const uint16_t foundTimeDiv[2] = {found.ch1TimeDiv, found.ch2TimeDiv};
    const bool foundSignal[2] = {found.ch1Enabled != 0, found.ch2Enabled != 0};
    for (int ch = 0; ch < 2; ++ch) {
        const ChannelOptions &wanted = options_.channels[ch];
        ChannelSettings &channel = s.channels[ch];
        channel.enabled = wanted.enabled;
        // The front end counts an index above its table as its last entry.
        channel.voltDiv = std::min<uint16_t>(wanted.voltDiv.value_or(foundVoltDiv[ch]),
                                             kVoltsPerDiv.size() - 1);
        channel.voltsPerDiv = kVoltsPerDiv[channel.voltDiv];
        channel.coupling = wanted.coupling;
        channel.zeroLevel = ZeroLevelForPosition(wanted.positionDiv);
        if (s.framing && !wanted.positionGiven && wanted.enabled && foundSignal[ch]) {
            channel.zeroLevel = s.framing->result.channel[ch].zeroLevel;
        }
        channel.autosetFoundNoSignal = s.autosetRan && wanted.enabled && !foundSignal[ch];
    }

    // The trigger channel's time base, else the other channel's, when autoset found a signal.
    const int first = options_.triggerChannel;
    const int second = 1 - first;
    uint16_t timeDiv = foundTimeDiv[first];
    if (!(s.channels[first].enabled && foundSignal[first]) && s.channels[second].enabled &&
        foundSignal[second]) {
        timeDiv = foundTimeDiv[second];
    }
    s.timeDiv = options_.timeDiv.value_or(std::min<uint16_t>(timeDiv, kLastTimeDiv));
    s.timeBase = TimeBaseOf(s.timeDiv);
    s.control.timeDiv = s.timeDiv;
    s.levels.ch1ZeroLevel = s.channels[0].zeroLevel;
    s.levels.ch2ZeroLevel = s.channels[1].zeroLevel;
    s.triggerLevelV = options_.triggerLevelV;
    if (s.framing && !options_.triggerLevelGiven) {
        // The framing autoset puts each framed channel's level word (2 for
        // CH1, 3 for CH2) on the middle of its trace, at its own zero level.
        const int ch = options_.triggerChannel;
        const MeasFrameChannel &framed = s.framing->result.channel[ch];
        const bool hasMiddle = framed.outcome == MEAS_FRAME_FRAMED ||
                               framed.outcome == MEAS_FRAME_OFF_CENTRE ||
                               framed.outcome == MEAS_FRAME_NO_PERIOD;
        if (hasMiddle && s.channels[ch].enabled) {
            const uint16_t word = s.framing->levelWords[ch];
            const double volts = (255.0 - word - (255.0 - framed.zeroLevel)) / kCodesPerDiv *
                                 kVoltsPerDiv[framed.voltDiv];
            s.triggerLevelV = std::clamp(volts, -kMaxTriggerLevelV, kMaxTriggerLevelV);
        }
    }
    PlaceTrigger();
    return true;
}

bool Session::RunAutoset(ChannelState &found, std::string &error) {
    Settings &s = settings_;
    const ChannelOptions &ch1 = options_.channels[0];
    const ChannelOptions &ch2 = options_.channels[1];
    found.ch1Ground = GroundFlag(ch1.coupling);
    found.ch2Ground = GroundFlag(ch2.coupling);
    found.ch1Enabled = ChannelFlag(ch1.enabled);
    found.ch2Enabled = ChannelFlag(ch2.enabled);
    ControlData control = s.control;
    LevelData levels = s.levels;
    Spinner spinner(showProgress_, "autoset");
    if (options_.autoset == AutosetMode::Sdk) {
        if (sdAutoset(device_, &control, &found, &s.trigger, &levels, 0) == 0) {
            error = "autoset could not run: out of memory";
            return false;
        }
        return true;
    }
    MeasFrameOptions frameOptions{};
    measDefaultFrameOptions(&frameOptions);
    for (int ch = 0; ch < 2; ++ch) {
        frameOptions.coupling[ch] = options_.channels[ch].coupling == Coupling::Ac ? 1 : 0;
    }
    FramingOutcome framing{};
    const int32_t done = measAutoset(device_, &control, &found, &s.trigger, &levels, 0,
                                     &frameOptions, &framing.result);
    if (done != MEAS_OK) {
        error = std::string("the framing autoset could not run: ") + measStatusText(done);
        return false;
    }
    framing.levelWords[0] = levels.level2;
    framing.levelWords[1] = levels.level3;
    s.framing = framing;
    return true;
}

void Session::PlaceTrigger() {
    Settings &s = settings_;
    const ChannelSettings &source = s.channels[options_.triggerChannel];
    const double code = std::round(VoltsToCode(s.triggerLevelV, source.zeroLevel,
                                               source.voltsPerDiv));
    s.triggerLevelClamped = code < 0.0 || code > 255.0;
    s.triggerLevelCode = static_cast<uint16_t>(std::clamp(code, 0.0, 255.0));
    // The simulated device reads its trigger levels as LevelData words 2 and 3,
    // measured like the zero levels: the trigger code is 255 - word.
    const uint16_t word = static_cast<uint16_t>(255 - s.triggerLevelCode);
    s.levels.level2 = options_.triggerChannel == 0 ? word : s.levels.ch1ZeroLevel;
    s.levels.level3 = options_.triggerChannel == 1 ? word : s.levels.ch2ZeroLevel;
    s.levels.level4 = kNeutralLevel;
}

void Session::Apply() {
    Settings &s = settings_;
    const uint16_t v1 = s.channels[0].voltDiv;
    const uint16_t v2 = s.channels[1].voltDiv;
    sdSetVoltageAndCoupling(device_, v1, v2, ChoiceOf(s.channels[0].coupling).word,
                            ChoiceOf(s.channels[1].coupling).word, s.control.triggerSource);
    sdSetOffset(device_, &s.levels, v1, v2, s.control.triggerSource, 0);
    sdSetTriggerAndSampleRate(device_, s.trigger.triggerSetting, &s.control, s.trigger.filt2);
    sdSetFilt(device_, &s.trigger);
    if (options_.mode != DisplayMode::Roll) {
        sdCaptureStart(device_);
        sdTriggerEnabled(device_);
    }
}

void Session::StartFaults(unsigned taken) {
    for (const FaultPlan &plan : options_.faults) {
        if (plan.after == taken) simSetFault(device_, ChoiceOf(plan.fault).word, 1);
    }
}

bool Session::DeviceAnswers() const { return sdSearchDevice(device_) != 0; }

std::string Session::DeviceGone(unsigned taken, const char *unit) const {
    const std::string when = taken == 0 ? std::string("before the first ") + unit
                                        : "after " + std::to_string(taken) + " " + unit +
                                              (taken == 1 ? "" : "s");
    return "device gone: device " + std::to_string(device_) +
           " no longer answers a device search, " + when + "; is it still plugged in?";
}

// Why the poll bound ran out on a device that still answers, as the
// driver's capture state shows it.
std::string Session::NoFrame(unsigned polls) const {
    uint32_t state = 0;
    const uint16_t answer = drvGetCaptureState(device_, &state) & 0xFFFFu;
    const std::string within = " within " + std::to_string(polls) + " polls";
    if (answer == DRV_CAPTURE_RUNNING) {
        return "capture never completes: the device reports a capture under way (state 1)" +
               within + "; the trigger came but the frame did not";
    }
    if (answer != DRV_CAPTURE_WAITING) {
        return "no frame: the device reports a complete frame (state " + std::to_string(answer) +
               ") that could not be read" + within;
    }
    const ChannelSettings &source = settings_.channels[options_.triggerChannel];
    std::string message = "no trigger: CH" + std::to_string(options_.triggerChannel + 1) +
                          " did not cross " + FormatSetting(settings_.triggerLevelV, "V") + " " +
                          std::string(ChoiceOf(options_.slope).name) + within + " at " +
                          VoltsPerDivLabel(source.voltDiv) + "/div in " +
                          std::string(ChoiceOf(options_.sweep).name) + " sweep";
    message += options_.sweep == Sweep::Auto ? "; try another --trigger-level"
                                             : "; try --sweep auto or another --trigger-level";
    return message;
}

bool Session::PollOneFrame(std::vector<uint16_t> &ch1, std::vector<uint16_t> &ch2,
                           unsigned framesTaken, unsigned &polls, std::string &error) {
    Settings &s = settings_;
    const double recordSeconds = s.recordLength() / s.timeBase.sampleRateHz;
    const double deadline = 3.0 * recordSeconds + kRealTimeSlackSeconds;
    const auto start = std::chrono::steady_clock::now();
    for (unsigned poll = 0;; ++poll) {
        const bool outOfTime = options_.realtime
                                   ? Seconds(std::chrono::steady_clock::now() - start) > deadline
                                   : poll >= kMaxPollsPerFrame;
        if (outOfTime || (poll > 0 && poll % kDeviceCheckPolls == 0)) {
            if (!DeviceAnswers()) {
                error = DeviceGone(framesTaken, "frame");
                return false;
            }
            if (outOfTime) {
                error = NoFrame(poll);
                return false;
            }
        }
        ++polls;
        const uint16_t result = sdGetData(device_, s.channels[0].voltDiv, s.channels[1].voltDiv,
                                          ch1.data(), ch2.data(), &s.control, &s.trigger,
                                          &s.levels, 0, 1);
        if (result == 0) {
            // A readout that met a device that had gone is no frame.
            if (!DeviceAnswers()) {
                error = DeviceGone(framesTaken, "frame");
                return false;
            }
            return true;
        }
        if (options_.realtime) std::this_thread::sleep_for(kRealTimePollInterval);
    }
}

bool Session::Acquire(Acquisition &acquisition, std::string &error, const FrameSink &sink) {
    for (auto &frame : acquisition.frames) frame.assign(SDK_FRAME_BUFFER_WORDS, 0);
    Progress progress(showProgress_ && !sink && (options_.frames > 1 || options_.realtime));
    for (unsigned frame = 1; frame <= options_.frames; ++frame) {
        progress.Count("frame", frame - 1, options_.frames);
        StartFaults(frame - 1);
        const uint32_t forcedBefore = ForcedCaptures(device_);
        if (!PollOneFrame(acquisition.frames[0], acquisition.frames[1], frame - 1,
                          acquisition.polls, error)) {
            return false;
        }
        acquisition.forced = ForcedCaptures(device_) != forcedBefore;
        acquisition.framesRead = frame;
        if (sink && !sink(acquisition)) break;
    }
    progress.Finish();
    return true;
}

void Session::BuildTraces(Acquisition &acquisition) {
    const Settings &s = settings_;
    for (int ch = 0; ch < 2; ++ch) {
        if (s.channels[ch].coupling == Coupling::Ground) {
            sdChannelInGND(s.channels[ch].zeroLevel, acquisition.frames[ch].data());
        }
        acquisition.traces[ch] = acquisition.frames[ch];
    }

    // The traces that reach the reconstruction and the decimation: 10240
    // samples with the trigger at hTriggerPos percent of them. The long
    // record gets there through the software trigger, or at fast time bases
    // by cutting the same window around the device's own trigger sample.
    ControlData control = s.control;
    const bool fast = s.timeDiv <= kLastReconstructedTimeDiv;
    if (options_.longRecord && options_.softTrigger) {
        const int source = options_.triggerChannel;
        const int32_t level = 255 - static_cast<int32_t>(s.triggerLevelCode);
        acquisition.softTriggerIndex =
            sdSoftFindTriggerPoint(control.hTriggerPos, 0, level, ChoiceOf(options_.slope).word,
                                   acquisition.traces[source].data());
        sdSoftFindTriggerPointCopy(control.hTriggerPos, acquisition.softTriggerIndex,
                                   acquisition.traces[1 - source].data());
        acquisition.softTriggerApplied = true;
        control.bufferSize = SDK_BUFFER_SIZE_SHORT;
    } else if (options_.longRecord && fast) {
        const uint16_t triggerSample = TriggerSampleOf(control.hTriggerPos, SDK_LONG_RECORD_SAMPLES);
        for (auto &trace : acquisition.traces) {
            sdSoftFindTriggerPointCopy(control.hTriggerPos, triggerSample, trace.data());
        }
        control.bufferSize = SDK_BUFFER_SIZE_SHORT;
    }

    // A reconstructed trace keeps the trigger sample where the frame had it,
    // at hTriggerPos percent of 10240 entries, at every time base 0..9.
    ControlData display = control;
    if (s.timeDiv <= kLastReconstructedTimeDiv) display.bufferSize = SDK_BUFFER_SIZE_SHORT;
    std::vector<uint16_t> rebuilt(SDK_FRAME_BUFFER_WORDS, 0);
    for (int ch = 0; ch < 2; ++ch) {
        if (!s.channels[ch].enabled) continue;
        sdChannelDataBuffer(&control, ChoiceOf(options_.interpolation).word, rebuilt.data(),
                            acquisition.traces[ch].data());
        sdGetDisplayData(&display, acquisition.display[ch].data(), rebuilt.data());
        acquisition.traces[ch] = rebuilt;
    }

    const uint32_t n = s.recordLength();
    for (uint32_t k = 0; k < SDK_XY_POINTS; ++k) {
        const uint32_t index = 2 + k * (n - 3) / (SDK_XY_POINTS - 1);
        acquisition.xy[0][k] = acquisition.frames[0][index];
        acquisition.xy[1][k] = acquisition.frames[1][index];
    }
}

bool Session::Roll(RollCapture &capture, std::string &error, const RollSink &sink) {
    Settings &s = settings_;
    for (auto &roll : capture.roll) roll.fill(kGapCode);
    std::vector<uint16_t> ch1(SDK_FRAME_BUFFER_WORDS, 0), ch2(SDK_FRAME_BUFFER_WORDS, 0);
    RollTiming timing{};
    timing.divTime = s.timeBase.secondsPerDiv;
    capture.pointIntervalSeconds = 0.02 * timing.divTime;
    const uint32_t ground1 = GroundFlag(s.channels[0].coupling);
    const uint32_t ground2 = GroundFlag(s.channels[1].coupling);

    const auto wallStart = std::chrono::steady_clock::now();
    auto clock = [&] {
        return options_.realtime ? Seconds(std::chrono::steady_clock::now() - wallStart)
                                 : simGetClock();
    };
    Progress progress(showProgress_ && !sink);
    auto take = [&] {
        timing.now = clock();
        sdGetScrollData(device_, &s.control, &s.levels, &timing, 0, 0, ch1.data(), ch2.data(),
                        capture.roll[0].data(), capture.roll[1].data(), 0, ground1, ground2);
    };
    take();  // starts the roll clock
    uint32_t failedReadouts = 0;
    while (capture.points < options_.rollPoints) {
        StartFaults(capture.points);
        if (options_.realtime) {
            std::this_thread::sleep_for(kRealTimeRollNap);
        } else {
            simAdvanceClock(capture.pointIntervalSeconds);
        }
        const double before = timing.lastTime;
        take();
        const bool due = timing.divTime * 0.02 + before < timing.now;
        if (timing.lastTime == before && due) {
            // A point was due and the SDK took none: its readout failed.
            if (!DeviceAnswers()) {
                error = DeviceGone(capture.points, "roll point");
                return false;
            }
            if (++failedReadouts > kMaxFailedRollReadouts) {
                error = "readout failed: device " + std::to_string(device_) + " answers a device "
                        "search, but " + std::to_string(kMaxFailedRollReadouts) +
                        " readouts in a row failed, after " + std::to_string(capture.points) +
                        " roll points";
                return false;
            }
            continue;
        }
        if (timing.lastTime != before) {
            failedReadouts = 0;
            // A point is taken only from a frame that was read; the device may
            // have gone since.
            if (!DeviceAnswers()) {
                error = DeviceGone(capture.points, "roll point");
                return false;
            }
            ++capture.points;
            progress.Count("roll point", capture.points, options_.rollPoints);
            if (sink && !sink(capture)) break;
        }
    }
    progress.Finish();
    return true;
}

}  // namespace scope
