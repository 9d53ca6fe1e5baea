// Frames and roll points through the recording library, with one metadata
// layout whoever records: names and units from the tables, channels and the
// trigger source numbered from 1 (CH1, CH2), the trigger level the frames
// are taken at, the calibration words, the sample rate once (in roll mode the
// roll points' rate, as the files' own), and each channel's 0 V line as the
// code counted from the bottom that the files' scale uses.
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <utility>
#include <vector>

#include "session/choices.h"
#include "recording/roll_stream.h"
#include <SDKVarnokDLL/sdk_recording.h>
#include "session/session_state.h"

namespace ses {

// State of the one open recording, owned by the session from RecordStart until RecordStop or
// DestroyRecording. The recorder is a raw handle that no destructor here closes, so it must go
// through recRecorderClose before the struct is dropped. Record length, trigger index and enabled
// channels are copied at the start, so later setting changes don't alter what is submitted.
struct Recording {
    RecRecorder *recorder = nullptr;
    bool roll = false;
    // Set by the first error and not cleared again; from then on frames and points are refused
    // with firstError.
    bool failed = false;
    RecStatus firstError{};
    uint64_t frames = 0;
    uint32_t recordLength = 0;
    uint32_t triggerIndex = 0;
    std::array<bool, 2> enabled{};
    rec::RollBlocks blocks;
    std::chrono::steady_clock::time_point start{};
};

namespace {

using Metadata = std::vector<std::pair<std::string, std::string>>;

// Only for values that have a row in the choice tables: the row is dereferenced without a test.
const char *NameOf(int32_t setting, int32_t value) { return RowOf(setting, value)->jsonName; }

// The 0 V line of a channel in codes from the bottom (0) of the converter's
// range: the level word counts it from the top (255).
double ZeroCodeOf(const SesRecords &r, int ch) { return 255.0 - r.zeroLevel[ch]; }

// Samples per second in the files: the frames' sample rate, or in roll mode
// one point every fiftieth of a division.
double RecordedSampleRate(const SesSettings &st, const SesRecords &r) {
    // The interval is in seconds per point, so its inverse is the rate: at 1 s/div a point comes
    // every 0.02 s, which gives 50 S/s.
    if (st.displayMode == SES_MODE_ROLL) return 1.0 / rec::RollPointInterval(r.secondsPerDiv);
    return r.sampleRateHz;
}

Metadata SessionMetadata(const SesSession &s) {
    const SesSettings &st = s.settings;
    const SesRecords &r = s.records;
    Metadata items = {
        {"mode", NameOf(SES_SETTING_DISPLAY_MODE, st.displayMode)},
        {"timebase", std::string(RowOf(SES_SETTING_TIME_PER_DIV, r.timeDiv)->label) + "/div"},
        {"sample_rate", FormatSetting(RecordedSampleRate(st, r), "S/s")},
        {"record_length", std::to_string(st.recordLength)},
        {"trigger.source", NameOf(SES_SETTING_TRIGGER_SOURCE, st.triggerSource)},
        {"trigger.slope", NameOf(SES_SETTING_SLOPE, st.slope)},
        {"trigger.level", FormatSetting(st.triggerLevelV, "V")},
        {"trigger.position_percent", std::to_string(st.triggerPositionPercent)},
        {"sweep", NameOf(SES_SETTING_SWEEP, st.sweep)},
        {"interpolation", NameOf(SES_SETTING_INTERPOLATION, st.interpolation)},
        {"autoset", s.autosetRan ? "yes" : "no"},
        {"timing", s.timing == SES_TIMING_DEVICE ? "instant" : "real time"},
        {"calibration.ch1_gain_word", std::to_string(s.calibration[40])},
        {"calibration.ch2_gain_word", std::to_string(s.calibration[41])},
    };
    // A channel that is off gets no "ch1." or "ch2." items, though its gain word is listed above
    // all the same.
    for (int ch = 0; ch < 2; ++ch) {
        if (!st.channels[ch].enabled) continue;
        const std::string prefix = "ch" + std::to_string(ch + 1) + ".";
        items.emplace_back(prefix + "vdiv",
                           std::string(RowOf(SES_SETTING_VOLTS_PER_DIV, r.voltDiv[ch])->label) +
                               "/div");
        items.emplace_back(prefix + "coupling",
                           NameOf(SES_SETTING_COUPLING, st.channels[ch].coupling));
        // A zero level of 100 is written as 155, the same number RecordStart gives the recorder as
        // zeroCode.
        items.emplace_back(prefix + "zero_code", std::to_string(static_cast<int>(ZeroCodeOf(r, ch))));
    }
    return items;
}

// A full disk has its own status; the recording library says it as
// REC_ERR_DISK_FULL, and as REC_ERR_FAILED with ENOSPC on the calls after.
bool DiskFull(int code, const RecStatus &status) {
    // The errno counts only beside REC_ERR_FAILED; with other codes it is ignored. An exhausted
    // quota is treated as a full disk on platforms that define EDQUOT.
    if (code == REC_ERR_DISK_FULL) return true;
    if (code != REC_ERR_FAILED) return false;
    return status.sysErrno == ENOSPC
#if defined(EDQUOT)
           || status.sysErrno == EDQUOT
#endif
        ;
}

Outcome RecordingFailure(int code, const RecStatus &status) {
    return Fail(DiskFull(code, status) ? SES_ERR_DISK_FULL : SES_ERR_RECORDING, status.message,
                code);
}

Outcome Failed(Recording &recording, const RecStatus &status, int code) {
    // Only the first error is kept, since later ones may merely follow from it; the outcome
    // returned still describes the current call.
    if (!recording.failed) {
        recording.failed = true;
        recording.firstError = status;
    }
    return RecordingFailure(code, status);
}

// The steady clock keeps the elapsed time right when the system time is changed during a
// recording.
double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The totals of the recording library and the session's own beside them.
void FillSummary(const Recording &recording, const RecSummary &summary, SesRecordSummary &out) {
    // The || binds tighter than the ?:, so either side's failure sets the flag.
    out.failed = recording.failed || summary.failed ? 1 : 0;
    out.framesWritten = summary.framesWritten;
    out.framesMissed = summary.framesMissed;
    out.bytesWritten = summary.bytesWritten;
    out.filesWritten = summary.filesWritten;
    out.pointsTaken = recording.blocks.points();
    out.framesLost = summary.framesLost;
    // In roll mode the library's frames are blocks of points, so the count of written blocks is
    // turned back into points.
    out.pointsWritten = recording.roll ? recording.blocks.pointsIn(summary.framesWritten) : 0;
    out.seconds = SecondsSince(recording.start);
    // The rate counts what was taken, not what reached the files: 300 frames submitted in 10 s
    // give 30 per second even if some were missed.
    const double taken = recording.roll ? static_cast<double>(recording.blocks.points())
                                        : static_cast<double>(recording.frames);
    out.framesPerSecond = out.seconds > 0.0 ? taken / out.seconds : 0.0;
}

// REC_ERR_MISSED is counted by the recorder and the run goes on.
Outcome Check(Recording &recording, int code, const RecStatus &status) {
    if (code == REC_OK || code == REC_ERR_MISSED) return Outcome::Ok();
    return Failed(recording, status, code);
}

}  // namespace

// All arguments are checked before the recorder is opened, and s.recording is set only at the end,
// so a failed start leaves the session without a recording and able to try again.
Outcome RecordStart(SesSession &s, const char *path, const SesRecordOptions &options) {
    if (s.recording) return Fail(SES_ERR_STATE, "a recording is already open; stop it first");
    if (!path || !*path) return Fail(SES_ERR_ARGUMENT, "recording path: empty");
    const ChoiceRow *format = RowOf(SES_SETTING_RECORD_FORMAT, options.format);
    if (!format) {
        return Fail(SES_ERR_SETTING, "record format " + std::to_string(options.format) +
                                         " is not accepted; accepted: 0 (sigrok), 1 (hdf5), "
                                         "2 (csv)");
    }
    if (options.extraCount > 0 && !options.extra) {
        return Fail(SES_ERR_ARGUMENT, "metadata: extraCount items but a null pointer");
    }
    // The caller's items follow the session's own. Keys are not compared, so a repeated key is
    // passed on twice.
    Metadata metadata = SessionMetadata(s);
    for (uint32_t i = 0; i < options.extraCount; ++i) {
        const SesMetadataItem &item = options.extra[i];
        if (!item.key || !item.value) return Fail(SES_ERR_ARGUMENT, "metadata: a null key or value");
        metadata.emplace_back(item.key, item.value);
    }
    // These items point into the strings of metadata, which must not grow or change from here on:
    // a reallocation would leave the pointers dangling. They are good only until this function
    // returns.
    std::vector<RecMetadataItem> items;
    for (const auto &[key, value] : metadata) items.push_back({key.c_str(), value.c_str()});

    auto recording = std::make_unique<Recording>();
    const SesSettings &st = s.settings;
    const SesRecords &r = s.records;
    recording->roll = st.displayMode == SES_MODE_ROLL;
    RecRun run{};
    run.format = format->word;
    // The flags are translated one by one, so any other bit in options.flags is dropped.
    run.flags = ((options.flags & SES_RECORD_REPLACE) ? REC_OPEN_REPLACE : 0u) |
                ((options.flags & SES_RECORD_SIGROK_TRIGGER) ? REC_OPEN_SIGROK_TRIGGER : 0u);
    for (int ch = 0; ch < 2; ++ch) {
        RecChannel &c = run.channels[ch];
        c.enabled = st.channels[ch].enabled ? 1 : 0;
        std::snprintf(c.name, sizeof c.name, "CH%d", ch + 1);
        // volts = (code - (255 - zero level)) / 32 codes per division * volts/div.
        c.voltsPerCode = st.channels[ch].voltsPerDiv / kCodesPerDiv;
        // With a zero level of 128 the 0 V code is 127; at 1 V/div, code 159 then reads (159 -
        // 127) / 32 = 1 V.
        c.zeroCode = ZeroCodeOf(r, ch);
        recording->enabled[ch] = st.channels[ch].enabled != 0;
    }
    if (recording->roll) {
        rec::SetRollStream(run, r.secondsPerDiv);
    } else {
        run.layout = REC_LAYOUT_FRAMES;
        run.sampleIntervalSeconds = 1.0 / r.sampleRateHz;
        run.samplesPerFrame = st.recordLength;
    }
    run.queueFrames = options.queueFrames;
    run.metadata = items.data();
    run.metadataCount = items.size();
    run.calibration = s.calibration.data();
    run.calibrationCount = s.calibration.size();
    RecStatus status{};
    const int code = recRecorderOpen(path, &run, &recording->recorder, &status);
    if (code != REC_OK) return RecordingFailure(code, status);
    // Taken after the open, so the time spent creating the files does not lower the reported rate.
    recording->start = std::chrono::steady_clock::now();
    recording->recordLength = st.recordLength;
    recording->triggerIndex = TriggerSampleOf(r.control.hTriggerPos, st.recordLength);
    // The blocks submit through the recorder, so they can start only once it is open.
    if (recording->roll) {
        recording->blocks.Start(recording->recorder, recording->enabled,
                                std::chrono::steady_clock::now());
    }
    s.recording = std::move(recording);
    return Outcome::Ok();
}

// Does nothing and succeeds when no recording is open or a roll is being recorded, so it can be
// called after every frame.
Outcome RecordFrame(SesSession &s) {
    Recording *recording = s.recording.get();
    if (!recording || recording->roll) return Outcome::Ok();
    // Repeats the first error without calling the recorder. With REC_ERR_FAILED, DiskFull goes by
    // the saved errno.
    if (recording->failed) return RecordingFailure(REC_ERR_FAILED, recording->firstError);
    // A null pointer marks a channel that was off when the recording started, whatever its setting
    // is now.
    const uint16_t *ch1 = recording->enabled[0] ? s.frame.codes[0].data() : nullptr;
    const uint16_t *ch2 = recording->enabled[1] ? s.frame.codes[1].data() : nullptr;
    RecStatus status{};
    // The number is raised before the call, so the first frame is 1 and a missed frame still uses
    // up its number.
    const int code = recRecorderSubmitNow(recording->recorder, ++recording->frames,
                                          recording->triggerIndex, recording->recordLength, ch1,
                                          ch2, &status);
    return Check(*recording, code, status);
}

Outcome RecordRollPoint(SesSession &s) {
    Recording *recording = s.recording.get();
    if (!recording || !recording->roll) return Outcome::Ok();
    if (recording->failed) return RecordingFailure(REC_ERR_FAILED, recording->firstError);
    RecStatus status{};
    // The newest point is the last in the array. Call this once for each new point, or the same
    // one is recorded again.
    const int code = recording->blocks.Take(s.roll.codes[0][SDK_ROLL_POINTS - 1],
                                            s.roll.codes[1][SDK_ROLL_POINTS - 1], &status);
    return Check(*recording, code, status);
}

// Returns Ok for a recording that has failed too; the failure shows in out.failed.
Outcome RecordProgress(const SesSession &s, SesRecordSummary &out) {
    const Recording *recording = s.recording.get();
    if (!recording) return Fail(SES_ERR_STATE, "no recording is open");
    RecSummary summary{};
    recRecorderProgress(recording->recorder, &summary);
    FillSummary(*recording, summary, out);
    return Outcome::Ok();
}

Outcome RecordStop(SesSession &s, SesRecordSummary *out) {
    // Moved out first, so the session is free for a new recording however the rest of the stop
    // turns out.
    std::unique_ptr<Recording> recording = std::move(s.recording);
    if (!recording) return Fail(SES_ERR_STATE, "no recording is open");
    Outcome result = Outcome::Ok();
    // Points still held in the blocks must reach the recorder before it is closed; after a failure
    // they are not sent.
    if (recording->roll && !recording->failed) {
        RecStatus status{};
        result = Check(*recording, recording->blocks.Flush(&status), status);
    }
    RecSummary summary{};
    RecStatus status{};
    // Closed after a failure too, since this releases the handle and yields the final totals.
    const int code = recRecorderClose(recording->recorder, &summary, &status);
    recording->recorder = nullptr;
    // The close's status carries the recording's first error with what the
    // files kept ("disk full: the recording keeps the 12 frames ...").
    if (code != REC_OK) {
        // Replaces an error from the flush. Where the close itself succeeds, that error is still
        // reported below, as Check has stored it in firstError.
        result = RecordingFailure(code, status);
    } else if (recording->failed) {
        result = RecordingFailure(recording->firstError.code, recording->firstError);
    }
    if (out) FillSummary(*recording, summary, *out);
    return result;
}

// For a session that ends while still recording: the totals and the status have no receiver, hence
// the null pointers. An empty pointer is accepted, so calling it after RecordStop does no harm.
void DestroyRecording(std::unique_ptr<Recording> &recording) {
    if (recording) recRecorderClose(recording->recorder, nullptr, nullptr);
    recording.reset();
}

}  // namespace ses

// Defined here, with the destructor, because the session's unique_ptr needs the complete Recording
// type to delete it, and only this file defines that.
SesSession::SesSession() = default;
SesSession::~SesSession() { ses::DestroyRecording(recording); }
