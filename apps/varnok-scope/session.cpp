/*
 * Drives one device through the session library and copies its results into the scope's own
 * structures. ChooseSettings hands the options over in physical units, lets autoset adjust them
 * where needed, and reads back the table indices and device words that were really derived.
 * Acquire and Roll then loop over frames or points, switching on planned faults before each one
 * and offering each result to the caller's callbacks. The methods share the handle opened by
 * Connect, so Connect has to succeed before any method that uses the session, and BuildTraces
 * works on the frame the session acquired last.
 */
#include "varnok-scope/session.h"

#include <algorithm>
#include <cmath>

#include <SDKVarnokDLL/dso_simulator.h>
#include "varnok-scope/option_choices.h"
#include "varnok-scope/progress.h"
#include "varnok-scope/fft_run.h"

namespace scope {
namespace {

constexpr uint16_t kUnsetVoltDiv = 6;      // 1 V/div where nothing chose one
constexpr uint16_t kNoSignalTimeDiv = 12;  // what autoset reports without a signal

double VoltsPerDivOf(uint16_t voltDiv) {
    // An index past the table's end gets its last step instead of reading outside it.
    return kVoltsPerDiv[std::min<size_t>(voltDiv, kVoltsPerDiv.size() - 1)];
}

// The session's time/div of a time-base index: its table's step.
double SecondsPerDivOf(uint16_t timeDiv) {
    SesChoice row{};
    sesGetChoice(SES_SETTING_TIME_PER_DIV, timeDiv, &row);
    return row.number;
}

// The command line as the session's settings, before autoset: the values
// given by hand, else where a run without autoset starts.
SesSettings SettingsOf(const ScopeOptions &o) {
    SesSettings s{};
    // The library's defaults go in first, so a field not assigned below still holds a usable
    // value.
    sesDefaultSettings(&s);
    const bool roll = o.mode == DisplayMode::Roll;
    // The casts here and below rely on the options' enumerators having the same numbers as the
    // session's constants.
    s.displayMode = static_cast<int32_t>(o.mode);
    for (int ch = 0; ch < 2; ++ch) {
        const ChannelOptions &c = o.channels[ch];
        s.channels[ch].enabled = c.enabled ? 1 : 0;
        s.channels[ch].coupling = static_cast<int32_t>(c.coupling);
        // The session takes volts, not a table index: a channel without a typed step gets index 6,
        // 1 V/div, outside roll mode and kRollVoltDiv in it.
        s.channels[ch].voltsPerDiv =
            VoltsPerDivOf(c.voltDiv.value_or(roll ? kRollVoltDiv : kUnsetVoltDiv));
        s.channels[ch].positionDiv = c.positionDiv;
    }
    s.secondsPerDiv = SecondsPerDivOf(o.timeDiv.value_or(roll ? kRollTimeDiv : kNoSignalTimeDiv));
    s.recordLength = o.longRecord ? SDK_LONG_RECORD_SAMPLES : SDK_SHORT_RECORD_SAMPLES;
    s.interpolation = static_cast<int32_t>(o.interpolation);
    s.triggerSource = o.triggerChannel;
    s.slope = static_cast<int32_t>(o.slope);
    s.triggerLevelV = o.triggerLevelV;
    s.triggerPositionPercent = o.triggerPosPercent;
    s.sweep = static_cast<int32_t>(o.sweep);
    s.softTrigger = o.softTrigger ? 1 : 0;
    return s;
}

MeasFrameResult FramingResultOf(const SesAutosetResult &a) {
    MeasFrameResult result{};
    for (int ch = 0; ch < 2; ++ch) result.channel[ch] = FramingChannelOf(a.channel[ch]);
    result.timeDiv = a.timeDiv;
    result.captures = a.captures;
    return result;
}

}  // namespace

// Lets the library derive the level from throwaway settings, so no open session is needed and the
// result follows the same rule as a real run. Position 0 gives 128, because the 0 V line lies at
// code 255 - 128 = 127, the centre.
uint16_t ZeroLevelForPosition(double positionDiv) {
    SesSettings s{};
    sesDefaultSettings(&s);
    // Beyond 4 divisions the zero level is at its end of 0..255 already.
    s.channels[0].positionDiv = std::clamp(positionDiv, -4.0, 4.0);
    SesRecords records{};
    records.size = sizeof records;
    sesDeriveRecords(&s, &records, nullptr);
    return records.zeroLevel[0];
}

MeasFrameChannel FramingChannelOf(const SesAutosetChannel &c) {
    MeasFrameChannel m{};
    m.outcome = c.outcome;
    m.voltDiv = c.voltDiv;
    m.zeroLevel = c.zeroLevel;
    m.timeDiv = c.timeDiv;
    m.peakToPeak = c.peakToPeak;
    m.mean = c.mean;
    m.frequency = c.frequency;
    m.divisionsTall = c.divisionsTall;
    m.periodsOnScreen = c.periodsOnScreen;
    return m;
}

// Holds a reference to the options, not a copy, so they must outlive the Session.
Session::Session(const ScopeOptions &options, bool showProgress)
    : options_(options), showProgress_(showProgress) {}

// Also runs when Connect was never called or failed, so the handle may still be null here. Copying
// is deleted in the class so that two objects cannot close one session.
Session::~Session() { sesClose(session_, nullptr); }

void Session::ConfigureDevice() {
    // The reset comes first so that it cannot undo the seed, timing and signals set after it.
    simReset();
    simSetSeed(options_.seed);
    simSetTimingMode(options_.realtime ? SIM_TIMING_REAL_TIME : SIM_TIMING_INSTANT, 1.0);
    for (int ch = 0; ch < 2; ++ch) {
        const SimSignal signal = ToSimSignal(options_.channels[ch].signal);
        simSetSignal(options_.device, ch == 0 ? SIM_CH1 : SIM_CH2, &signal);
    }
}

std::string Session::Explain(const SesStatus &status) const {
    std::string message = status.message;
    if (status.code == SES_ERR_NO_DEVICE) {
        message += " (the simulated scope has device 0 plugged in)";
    } else if (status.code == SES_ERR_NO_TRIGGER) {
        // With the auto sweep already in use, suggesting it again would be no help, so only the
        // level is named.
        message += options_.sweep == Sweep::Auto ? "; try another --trigger-level"
                                                 : "; try --sweep auto or another --trigger-level";
    }
    return message;
}

bool Session::Connect(std::string &error) {
    // The session's clock has to match the simulator's timing mode set in ConfigureDevice: wall
    // time for a real-time run, device time for an instant one.
    const SesOpenOptions open{sizeof(SesOpenOptions), options_.device, 0,
                              options_.realtime ? SES_TIMING_WALL : SES_TIMING_DEVICE, 0};
    SesStatus status{};
    if (sesOpen(&open, &session_, &status) != SES_OK) {
        error = Explain(status);
        return false;
    }
    uint16_t words[SES_CALIBRATION_WORDS] = {};
    sesCalibration(session_, words);
    // Words 40 and 41 are the two channels' gain words, which the measurements later use to find
    // the rails.
    calibration_ = Calibration{words[40], words[41]};
    return true;
}

bool Session::ChooseSettings(std::string &error) {
    SesStatus status{};
    SesSettings wanted = SettingsOf(options_);
    // Without autoset these are the final settings; with it they are the state it starts from.
    if (sesSetSettings(session_, &wanted, &status) != SES_OK) {
        error = status.message;
        return false;
    }
    Settings &s = settings_;
    s.autosetRan = options_.NeedsAutoset();
    SesAutosetResult autoset{};
    autoset.size = sizeof autoset;
    if (s.autosetRan) {
        // Only what the user typed is protected; a default position or trigger level may be moved
        // by autoset.
        uint32_t keep = options_.triggerLevelGiven ? SES_AUTOSET_KEEP_TRIGGER_LEVEL : 0u;
        if (options_.channels[0].positionGiven) keep |= SES_AUTOSET_KEEP_CH1_POSITION;
        if (options_.channels[1].positionGiven) keep |= SES_AUTOSET_KEEP_CH2_POSITION;
        const int32_t kind =
            options_.autoset == AutosetMode::Sdk ? SES_AUTOSET_SDK : SES_AUTOSET_FIT;
        {
            // The inner block ends the spinner's life as soon as autoset returns, on failure too.
            Spinner spinner(showProgress_, "autoset");
            if (sesAutoset(session_, kind, keep, &autoset, &status) != SES_OK) {
                error = status.message;
                return false;
            }
        }
        // Only the fitting autoset leaves a framing; after the SDK's own, s.framing stays empty
        // and the spectrum's time base choice below is skipped.
        if (kind == SES_AUTOSET_FIT) s.framing = FramingOutcome{FramingResultOf(autoset), {}};
        // The values given by hand replace what autoset chose.
        SesSettings chosen{};
        // Starts from what autoset left, not from wanted, so that fields the user did not type
        // keep autoset's choice.
        chosen.size = sizeof chosen;
        sesGetSettings(session_, &chosen, nullptr);
        for (int ch = 0; ch < 2; ++ch) {
            // Tests whether a step was given, not its value, so a typed index 0 counts as well.
            if (options_.channels[ch].voltDiv) {
                chosen.channels[ch].voltsPerDiv = wanted.channels[ch].voltsPerDiv;
            }
        }
        if (options_.timeDiv) {
            chosen.secondsPerDiv = wanted.secondsPerDiv;
        } else if (options_.spectrum.view != SpectrumView::Off && s.framing) {
            // The spectrum's figures need more periods than a screen of Y-T shows.
            const MeasFrameChannel &framed = s.framing->result.channel[options_.triggerChannel];
            // The settings carry the time base in seconds, but SpectrumTimeDiv works on the table
            // index, which only the records hold.
            SesRecords autosetRecords{};
            autosetRecords.size = sizeof autosetRecords;
            sesGetSettings(session_, nullptr, &autosetRecords);
            // The index chosen for the spectrum is turned back into seconds per division, the unit
            // the session accepts.
            chosen.secondsPerDiv = TimeBaseOf(SpectrumTimeDiv(autosetRecords.timeDiv, wanted.recordLength,
                                                              framed.frequency)).secondsPerDiv;
        }
        if (sesSetSettings(session_, &chosen, &status) != SES_OK) {
            error = status.message;
            return false;
        }
    }

    // Settings are read back rather than copied from wanted or chosen, so the screen and the
    // measurements use what the session derived from them.
    SesSettings applied{};
    applied.size = sizeof applied;
    SesRecords records{};
    records.size = sizeof records;
    sesGetSettings(session_, &applied, &records);
    for (int ch = 0; ch < 2; ++ch) {
        ChannelSettings &channel = s.channels[ch];
        channel.enabled = applied.channels[ch].enabled != 0;
        channel.voltDiv = records.voltDiv[ch];
        channel.voltsPerDiv = applied.channels[ch].voltsPerDiv;
        channel.coupling = options_.channels[ch].coupling;
        channel.zeroLevel = records.zeroLevel[ch];
        // The autosetRan test is essential: without autoset the result is still zeroed, and its
        // foundSignal of 0 would mark every enabled channel as having no signal.
        channel.autosetFoundNoSignal =
            s.autosetRan && channel.enabled && autoset.channel[ch].foundSignal == 0;
    }
    s.timeDiv = records.timeDiv;
    s.timeBase = TimeBaseOf(s.timeDiv);
    // The buffer size in these control words is what Settings::recordLength() goes by, so record
    // lengths are right only from here on.
    s.control = records.control;
    s.trigger = records.trigger;
    s.levels = records.levels;
    s.triggerChannel = applied.triggerSource;
    s.triggerLevelV = applied.triggerLevelV;
    s.triggerLevelCode = records.triggerLevelCode;
    s.triggerLevelClamped = records.triggerLevelClamped != 0;
    return true;
}

void Session::Apply() { sesApply(session_, nullptr); }

void Session::StartFaults(unsigned taken) {
    for (const FaultPlan &plan : options_.faults) {
        // Matches the exact count, so callers must pass each value in turn. A plan with after = 2
        // starts once two frames are done, just before the third; after = 0 starts before the
        // first.
        if (plan.after == taken) simSetFault(options_.device, ChoiceOf(plan.fault).word, 1);
    }
}

bool Session::Acquire(Acquisition &acquisition, std::string &error, const FrameSink &sink,
                      const FrameObserver &observer) {
    // Sized to the whole device buffer, since that is the capacity passed to sesFrameCodes below.
    // The vectors are reused for every frame, so a callback that wants to keep one must copy it.
    for (auto &frame : acquisition.frames) frame.assign(SDK_FRAME_BUFFER_WORDS, 0);
    // A single frame without real-time pacing shows no progress, and neither does a run with a
    // sink.
    Progress progress(showProgress_ && !sink && (options_.frames > 1 || options_.realtime));
    for (unsigned frame = 1; frame <= options_.frames; ++frame) {
        progress.Count("frame", frame - 1, options_.frames);
        StartFaults(frame - 1);
        SesStatus status{};
        if (sesAcquire(session_, 0.0, &status) != SES_OK) {
            // Frames read before the failure stay in acquisition, with framesRead giving their
            // number.
            error = Explain(status);
            return false;
        }
        SesFrameInfo info{};
        info.size = sizeof info;
        sesFrameInfo(session_, &info);
        for (int ch = 0; ch < 2; ++ch) {
            sesFrameCodes(session_, ch, acquisition.frames[ch].data(), SDK_FRAME_BUFFER_WORDS);
        }
        acquisition.forced = info.forced != 0;
        // Polls add up over the run, while the forced flag and trigger index describe the latest
        // frame only.
        acquisition.polls += info.polls;
        acquisition.triggerIndex = info.triggerIndex;
        // Set before the callbacks, so they see a count that includes the frame they are given.
        acquisition.framesRead = frame;
        // The observer goes first and so also sees the frame at which the sink ends the run.
        if (observer) observer(acquisition);
        if (sink && !sink(acquisition)) break;
    }
    progress.Finish();
    return true;
}

void Session::BuildTraces(Acquisition &acquisition) {
    SesTraces traces{};
    traces.size = sizeof traces;
    // Nothing has been written yet, so on failure acquisition stays as Acquire left it.
    if (sesTraces(session_, &traces, nullptr) != SES_OK) return;
    SesFrameInfo info{};
    info.size = sizeof info;
    sesFrameInfo(session_, &info);
    for (int ch = 0; ch < 2; ++ch) {
        // A grounded channel's frame became its ground line.
        sesFrameCodes(session_, ch, acquisition.frames[ch].data(), SDK_FRAME_BUFFER_WORDS);
        acquisition.traces[ch].assign(SDK_FRAME_BUFFER_WORDS, 0);
        sesTraceCodes(session_, ch, acquisition.traces[ch].data(), SDK_FRAME_BUFFER_WORDS,
                      nullptr);
        // The destinations are fixed arrays and std::copy does not check their size, so the
        // library's arrays must not be longer than these.
        std::copy(std::begin(traces.display[ch]), std::end(traces.display[ch]),
                  acquisition.display[ch].begin());
        std::copy(std::begin(traces.xy[ch]), std::end(traces.xy[ch]), acquisition.xy[ch].begin());
    }
    // Acquire does not copy the soft trigger's outcome; it is taken here, from info read after
    // sesTraces.
    acquisition.softTriggerApplied = info.softTriggerApplied != 0;
    acquisition.softTriggerIndex = static_cast<uint16_t>(info.softTriggerIndex);
}

bool Session::Roll(RollCapture &capture, std::string &error, const RollSink &sink) {
    // Points not yet taken hold the gap code, so a partly filled roll does not draw them as real
    // codes.
    for (auto &roll : capture.roll) roll.fill(kGapCode);
    for (auto &envelope : capture.envelope) envelope.fill(kGapCode);
    Progress progress(showProgress_ && !sink);
    SesRollState state{};
    state.size = sizeof state;
    // The session's own count ends the loop, not the number of passes. If zero points are asked
    // for, the capture stays all gaps and the call succeeds.
    while (capture.points < options_.rollPoints) {
        StartFaults(capture.points);
        SesStatus status{};
        if (sesRoll(session_, 1, &status) != SES_OK) {
            error = Explain(status);
            return false;
        }
        sesRollInfo(session_, &state);
        for (int ch = 0; ch < 2; ++ch) {
            // The whole buffer is copied for each point, because the newest one sits in the last
            // word and the earlier ones move towards the front.
            std::copy(std::begin(state.codes[ch]), std::end(state.codes[ch]),
                      capture.roll[ch].begin());
            std::copy(std::begin(state.minimum[ch]), std::end(state.minimum[ch]),
                      capture.minimum[ch].begin());
            std::copy(std::begin(state.maximum[ch]), std::end(state.maximum[ch]),
                      capture.maximum[ch].begin());
            std::copy(std::begin(state.display[ch]), std::end(state.display[ch]),
                      capture.envelope[ch].begin());
            capture.pointsAlias[ch] = state.pointsAlias[ch] != 0;
        }
        // MeasureRun uses this count to find where the taken points begin, so it has to match the
        // codes just copied.
        capture.points = state.pointsTaken;
        capture.pointIntervalSeconds = state.pointIntervalSeconds;
        progress.Count("roll point", capture.points, options_.rollPoints);
        // The capture is complete up to this point before the sink sees it, so stopping here
        // leaves a consistent, shorter roll and still returns true.
        if (sink && !sink(capture)) break;
    }
    progress.Finish();
    return true;
}

}  // namespace scope
