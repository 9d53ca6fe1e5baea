// The C interface: arguments checked, the session's steps called, the
// outcome written into the caller's status. No C++ exception leaves it.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>

#include "session/choices.h"
#include "session/session_state.h"

namespace {

using ses::Fail;
using ses::Outcome;

// Indexed directly by status code, so the order of the entries must follow the numeric values of
// the codes. One entry too many fails to compile, but one too few leaves a null pointer at the
// end, which sesStatusName would hand to the caller.
constexpr const char *kStatusNames[SES_STATUS_CODE_COUNT] = {
    "SES_OK",           "SES_ERR_ARGUMENT",      "SES_ERR_SETTING",   "SES_ERR_NO_DEVICE",
    "SES_ERR_CALIBRATION", "SES_ERR_DEVICE_GONE", "SES_ERR_NO_TRIGGER", "SES_ERR_CAPTURE_STUCK",
    "SES_ERR_READ_FAILED", "SES_ERR_AUTOSET",     "SES_ERR_MEASURE",   "SES_ERR_RECORDING",
    "SES_ERR_STATE",    "SES_ERR_UNSUPPORTED",   "SES_ERR_MEMORY",    "SES_ERR_DISK_FULL",
};

// Same order and same length rule as kStatusNames: the entry at index n explains the code whose
// name is at index n, so a new status code needs a line in both tables.
constexpr const char *kStatusTexts[SES_STATUS_CODE_COUNT] = {
    "done",
    "an argument is not usable (a null pointer, a size too small, an index out of range)",
    "a setting is outside its accepted values",
    "no device answers a device search",
    "the calibration of the device could not be read",
    "the device stopped answering",
    "no trigger came within the timeout",
    "the trigger came but the capture never completed",
    "the device answers, but its frames cannot be read",
    "autoset could not run",
    "the measurement library refused the traces",
    "the recording could not be opened or written",
    "not possible in the session's present state",
    "not built on this platform",
    "memory ran out",
    "the recording's disk is full",
};

// A caller's struct of at least the first version's size, with its size field.
template <typename T>
bool SizeOk(const T *p, size_t firstVersionSize) {
    // The null test must come first, because the size is read through the pointer. The caller
    // therefore has to fill in size before the call, even for a struct that is only written to.
    return p && p->size >= firstVersionSize;
}

// The returned code is the same one stored in the status, so a caller may pass a null status and
// lose only the detail and the message.
int32_t Report(const Outcome &outcome, SesStatus *status) {
    if (status) {
        status->code = outcome.code;
        status->detail = outcome.detail;
        // One byte is kept back for the terminator. With a buffer of 8 bytes, a message of 20
        // characters would be cut to 7 and the zero put at index 7; a message of 3 is copied whole
        // and ended at index 3.
        const size_t n = std::min(outcome.message.size(), sizeof status->message - 1);
        std::memcpy(status->message, outcome.message.data(), n);
        status->message[n] = '\0';
    }
    return outcome.code;
}

// Runs a step; memory that runs out is a status, never an exception that
// crosses the C interface.
template <typename Step>
int32_t Guarded(SesStatus *status, Step step) {
    // The step runs inside the try block and its Outcome is turned into a status there too. A step
    // can thus return early with Fail or throw, and the caller gets a plain code either way.
    try {
        return Report(step(), status);
    } catch (const std::bad_alloc &) {
        return Report(Fail(SES_ERR_MEMORY, "memory ran out"), status);
    } catch (...) {
        // Any other exception shares the code SES_ERR_MEMORY, so only the message tells it from
        // memory that really ran out.
        return Report(Fail(SES_ERR_MEMORY, "an unexpected failure inside the session"), status);
    }
}

Outcome NullSession() { return Fail(SES_ERR_ARGUMENT, "session: a null pointer"); }

// SizeOk answers only yes or no, so one message covers both causes, the null pointer and the small
// size. The argument names the struct that was refused.
Outcome BadSize(const char *what) {
    return Fail(SES_ERR_ARGUMENT, std::string(what) +
                                      ": a null pointer, or its size field is smaller than the "
                                      "struct's first version; set size to sizeof");
}

// Copies raw bytes up to the smaller of the two sizes, so it neither reads past the source nor
// writes past the target. The structs passed here must be plain data without owning members.
void CopyOut(void *to, size_t toSize, const void *from, size_t fromSize) {
    std::memcpy(to, from, std::min(toSize, fromSize));
}

// Lets callers built with a shorter or longer struct share one library. A caller whose size is
// 2024 gets the first 2024 bytes of a longer value and keeps 2024 in size; a caller with a longer
// struct keeps its extra tail untouched and finds size lowered to sizeof(T). Check the pointer
// with SizeOk first.
template <typename T>
void WriteSized(T *out, const T &value) {
    // Saved before the copy, because the copy puts the value's own size over the caller's. The
    // last line then stores the number of bytes that really hold data.
    const uint32_t size = out->size;
    CopyOut(out, size, &value, sizeof(T));
    out->size = std::min<uint32_t>(size, sizeof(T));
}

// Guards the two-entry channel arrays, which are indexed with this number directly. The functions
// without a status use only ok() and drop the message.
Outcome ChannelArgument(int32_t channel) {
    if (channel == 0 || channel == 1) return Outcome::Ok();
    return Fail(SES_ERR_ARGUMENT, "channel " + std::to_string(channel) +
                                      " is not accepted; accepted: 0 (CH1), 1 (CH2)");
}

SesFrameInfo FrameInfoOf(const ses::FrameState &f) {
    SesFrameInfo info{};
    info.size = sizeof(SesFrameInfo);
    info.recordLength = f.recordLength;
    info.triggerIndex = f.triggerIndex;
    info.forced = f.forced ? 1 : 0;
    info.number = f.number;
    info.utcNanoseconds = f.utcNanoseconds;
    info.monotonicSeconds = f.monotonicSeconds;
    // Taken from the records stored with the frame, not from the session's, so the interval stays
    // right for this frame after the settings change.
    info.sampleIntervalSeconds = 1.0 / f.records.sampleRateHz;
    info.polls = f.polls;
    // The soft trigger fields mean something only once the traces are built; before that both read
    // 0. An index of 0 alone therefore doesn't prove a soft trigger at the first sample: look at
    // softTriggerApplied.
    info.softTriggerApplied = f.tracesBuilt && f.softTriggerApplied ? 1 : 0;
    info.softTriggerIndex = f.tracesBuilt ? f.softTriggerIndex : 0;
    info.settings = f.settings;
    return info;
}

}  // namespace

extern "C" {

SES_API const char *SES_CALL sesStatusName(int32_t code) {
    // Both bounds are tested before the table is read, so negative and too large codes give a
    // fixed text. The strings are literals: the caller must not free them, and they stay valid.
    return code >= 0 && code < SES_STATUS_CODE_COUNT ? kStatusNames[code] : "unknown";
}

SES_API const char *SES_CALL sesStatusText(int32_t code) {
    return code >= 0 && code < SES_STATUS_CODE_COUNT ? kStatusTexts[code] : "unknown status code";
}

SES_API const char *SES_CALL sesSettingName(int32_t setting) {
    const ses::ChoiceTable *table = ses::TableOf(setting);
    return table ? table->name : nullptr;
}

SES_API int32_t SES_CALL sesChoiceCount(int32_t setting) {
    const ses::ChoiceTable *table = ses::TableOf(setting);
    // An unknown setting counts as having no choices, so a loop from 0 to the count simply doesn't
    // run.
    return table ? static_cast<int32_t>(table->rows.size()) : 0;
}

SES_API int32_t SES_CALL sesGetChoice(int32_t setting, int32_t index, SesChoice *choice) {
    const ses::ChoiceTable *table = ses::TableOf(setting);
    if (!table || !choice || index < 0 || index >= static_cast<int32_t>(table->rows.size())) {
        return SES_ERR_ARGUMENT;
    }
    // The row is copied into SesChoice by position, so reordering the fields of that struct would
    // silently mix up values of compatible types.
    const ses::ChoiceRow &row = table->rows[static_cast<size_t>(index)];
    *choice = SesChoice{row.token, row.label, row.jsonName, row.value, row.word, 0, row.number};
    return SES_OK;
}

// Looks a choice up by its token when text is given, else by its value. With a text present the
// value is ignored, even where the text matches nothing.
SES_API int32_t SES_CALL sesFindChoice(int32_t setting, const char *text, int32_t value,
                                       SesChoice *choice, SesStatus *status) {
    return Guarded(status, [&]() -> Outcome {
        const ses::ChoiceTable *table = ses::TableOf(setting);
        if (!table) {
            return Fail(SES_ERR_ARGUMENT, "setting " + std::to_string(setting) +
                                              " is not accepted; accepted: 0 .. " +
                                              std::to_string(SES_SETTING_COUNT - 1));
        }
        if (!choice) return Fail(SES_ERR_ARGUMENT, "choice: a null pointer");
        for (size_t i = 0; i < table->rows.size(); ++i) {
            const ses::ChoiceRow &row = table->rows[i];
            // strcmp makes the token match exact, including upper and lower case. The first
            // matching row wins if a value occurs twice.
            if (text ? std::strcmp(text, row.token) == 0 : row.value == value) {
                // The returned code can be ignored: the table, the index and the choice pointer
                // have all been checked by now.
                sesGetChoice(setting, static_cast<int32_t>(i), choice);
                return Outcome::Ok();
            }
        }
        // A text is shown in quotes and a value bare, so the message tells the token "5" from the
        // number 5.
        const std::string given = text ? "\"" + std::string(text) + "\"" : std::to_string(value);
        return Fail(SES_ERR_SETTING, std::string(table->name) + " " + given +
                                         " is not accepted; accepted: " +
                                         ses::AcceptedTokens(setting));
    });
}

SES_API int32_t SES_CALL sesDefaultSettings(SesSettings *settings) {
    if (!settings) return SES_ERR_ARGUMENT;
    // No size field is checked on this path, so the pointer must refer to a whole SesSettings.
    ses::DefaultSettings(*settings);
    return SES_OK;
}

SES_API int32_t SES_CALL sesCheckSettings(const SesSettings *settings, SesStatus *status) {
    return Guarded(status, [&]() -> Outcome {
        // The checks run on a local copy, and no session is involved, so settings can be tried out
        // before a device is open.
        SesSettings s{};
        const Outcome read = ses::ReadSettings(settings, s);
        return read.ok() ? ses::CheckSettings(s) : read;
    });
}

SES_API int32_t SES_CALL sesDeriveRecords(const SesSettings *settings, SesRecords *records,
                                          SesStatus *status) {
    return Guarded(status, [&]() -> Outcome {
        // The output struct is checked before any work, and written only after the settings have
        // passed both steps. A failed call leaves it as it was.
        if (!SizeOk(records, sizeof(SesRecords))) return BadSize("records");
        SesSettings s{};
        Outcome o = ses::ReadSettings(settings, s);
        if (!o.ok()) return o;
        o = ses::CheckSettings(s);
        if (!o.ok()) return o;
        WriteSized(records, ses::DeriveRecords(s));
        return Outcome::Ok();
    });
}

SES_API int32_t SES_CALL sesOpen(const SesOpenOptions *options, SesSession **session,
                                 SesStatus *status) {
    return Guarded(status, [&]() -> Outcome {
        if (!session) return Fail(SES_ERR_ARGUMENT, "session: a null pointer");
        *session = nullptr;
        // The caller's pointer is already null here, so every failure from this point on leaves
        // null behind instead of a stale handle.
        if (!SizeOk(options, sizeof(SesOpenOptions))) return BadSize("open options");
        auto created = std::make_unique<SesSession>();
        const Outcome opened = ses::Open(*created, options->device, options->timing);
        // An early return destroys the new session through its unique_ptr; the caller receives
        // ownership only at release(), once everything has succeeded.
        if (!opened.ok()) return opened;
        ses::DefaultSettings(created->settings);
        // Settings and records are kept as a pair: wherever the settings are replaced, the records
        // are derived again from them. Code that changes one must change the other.
        created->records = ses::DeriveRecords(created->settings);
        *session = created.release();
        return Outcome::Ok();
    });
}

SES_API int32_t SES_CALL sesClose(SesSession *session, SesStatus *status) {
    // Closing a null session counts as success, so cleanup code needs no test of its own.
    if (!session) return Report(Outcome::Ok(), status);
    const int32_t code = Guarded(status, [&]() -> Outcome {
        return session->recording ? ses::RecordStop(*session, nullptr) : Outcome::Ok();
    });
    // Deletion stands outside the guarded step, so the session is freed even when stopping the
    // recording fails or throws. The handle is dead after this call whatever code comes back; the
    // code only tells how the recording ended.
    delete session;
    return code;
}

SES_API int32_t SES_CALL sesCalibration(const SesSession *session, uint16_t *words) {
    if (!session || !words) return SES_ERR_ARGUMENT;
    // No count is passed, so the caller's buffer must hold the whole calibration array. Autoset
    // reads words 40 and 41 of it, so it's at least 42 words long.
    std::copy(session->calibration.begin(), session->calibration.end(), words);
    return SES_OK;
}

SES_API int32_t SES_CALL sesSetSettings(SesSession *session, const SesSettings *settings,
                                        SesStatus *status) {
    return Guarded(status, [&]() -> Outcome {
        if (!session) return NullSession();
        SesSettings s{};
        Outcome o = ses::ReadSettings(settings, s);
        if (!o.ok()) return o;
        o = ses::CheckSettings(s);
        if (!o.ok()) return o;
        // Setting the same settings again is allowed during a recording; only a difference is
        // refused. The comparison is by bytes, so any differing byte counts as a change.
        if (session->recording && std::memcmp(&s, &session->settings, sizeof s) != 0) {
            return Fail(SES_ERR_STATE, "settings cannot change while a recording is open");
        }
        // Derived before the session is touched: should this throw, the old settings and records
        // still belong together.
        const SesRecords records = ses::DeriveRecords(s);
        if (std::memcmp(&s, &session->settings, sizeof s) != 0) {
            session->settings = s;
            session->records = records;
            // The device still holds the old records, so they no longer count as applied, a
            // capture armed with them no longer counts as armed, and a roll under the old settings
            // can't continue. Unchanged settings skip all of this and leave a running roll alone.
            session->applied = false;
            session->armed = false;
            session->roll.running = false;
        }
        return Outcome::Ok();
    });
}

SES_API int32_t SES_CALL sesGetSettings(const SesSession *session, SesSettings *settings,
                                        SesRecords *records) {
    if (!session) return SES_ERR_ARGUMENT;
    // Either output may be null. Both sizes are checked before either struct is written, so a
    // refused call changes neither.
    if (settings && !SizeOk(settings, sizeof(SesSettings))) return SES_ERR_ARGUMENT;
    if (records && !SizeOk(records, sizeof(SesRecords))) return SES_ERR_ARGUMENT;
    if (settings) WriteSized(settings, session->settings);
    if (records) WriteSized(records, session->records);
    return SES_OK;
}

SES_API int32_t SES_CALL sesApply(SesSession *session, SesStatus *status) {
    return Guarded(status, [&]() -> Outcome {
        if (!session) return NullSession();
        ses::Apply(*session);
        // Clears the running flag even where the settings are the same as before, unlike
        // sesSetSettings, which leaves the roll alone in that case.
        session->roll.running = false;
        return Outcome::Ok();
    });
}

SES_API int32_t SES_CALL sesAcquire(SesSession *session, double timeoutSeconds,
                                    SesStatus *status) {
    return Guarded(status, [&]() -> Outcome {
        if (!session) return NullSession();
        return ses::Acquire(*session, timeoutSeconds);
    });
}

SES_API int32_t SES_CALL sesFrameInfo(const SesSession *session, SesFrameInfo *info) {
    if (!session || !SizeOk(info, sizeof(SesFrameInfo))) {
        return SES_ERR_ARGUMENT;
    }
    if (!session->frame.valid) return SES_ERR_STATE;
    WriteSized(info, FrameInfoOf(session->frame));
    return SES_OK;
}

SES_API int32_t SES_CALL sesFrameCodes(const SesSession *session, int32_t channel,
                                       uint16_t *codes, uint32_t count) {
    if (!session || !codes || !ChannelArgument(channel).ok()) return SES_ERR_ARGUMENT;
    const ses::FrameState &f = session->frame;
    if (!f.valid) return SES_ERR_STATE;
    // There is no partial copy: the buffer must hold the full record, whose length sesFrameInfo
    // reports.
    if (count < f.recordLength) return SES_ERR_ARGUMENT;
    std::copy_n(f.codes[channel].begin(), f.recordLength, codes);
    return SES_OK;
}

SES_API int32_t SES_CALL sesFrameVolts(const SesSession *session, int32_t channel, double *volts,
                                       double *times, uint32_t count) {
    if (!session || !volts || !ChannelArgument(channel).ok()) return SES_ERR_ARGUMENT;
    const ses::FrameState &f = session->frame;
    if (!f.valid) return SES_ERR_STATE;
    if (count < f.recordLength) return SES_ERR_ARGUMENT;
    // Codes count from the other end than zero levels do, hence the 255 minus. A zero level of 128
    // puts 0 V at code 127; at 1 V/div, a code kCodesPerDiv above that reads 1 V, and one as far
    // below reads -1 V.
    const double zeroCode = 255.0 - f.records.zeroLevel[channel];
    // The frame's own settings are used, so a later change of volts/div doesn't rescale a frame
    // already taken.
    const double voltsPerDiv = f.settings.channels[channel].voltsPerDiv;
    const double interval = 1.0 / f.records.sampleRateHz;
    for (uint32_t i = 0; i < f.recordLength; ++i) {
        volts[i] = (f.codes[channel][i] - zeroCode) / ses::kCodesPerDiv * voltsPerDiv;
        if (times) {
            // Time 0 is the trigger. Both indices become double before the subtraction, because an
            // unsigned one would wrap for samples ahead of it: with the trigger at 1000, sample
            // 998 must come out as -2 intervals.
            times[i] = (static_cast<double>(i) - static_cast<double>(f.triggerIndex)) * interval;
        }
    }
    return SES_OK;
}

SES_API int32_t SES_CALL sesRoll(SesSession *session, uint32_t points, SesStatus *status) {
    return Guarded(status, [&]() -> Outcome {
        if (!session) return NullSession();
        return ses::Roll(*session, points);
    });
}

// SesRollState of version 1.0: the roll words, before the envelopes.
constexpr size_t kRollStateFirstSize = 2024;
// Stops the build if the fields ahead of the envelopes outgrow the first version's size, since
// callers with that size would then lose part of them.
static_assert(offsetof(SesRollState, minimum) <= kRollStateFirstSize);

SES_API int32_t SES_CALL sesRollInfo(const SesSession *session, SesRollState *roll) {
    // Accepts the shorter first version as well, so the check can't use sizeof(SesRollState) as
    // most other calls do for their structs.
    if (!session || !SizeOk(roll, kRollStateFirstSize)) return SES_ERR_ARGUMENT;
    SesRollState out{};
    out.size = sizeof(SesRollState);
    const ses::RollState &r = session->roll;
    out.pointsTaken = r.points;
    out.pointIntervalSeconds = r.pointIntervalSeconds;
    out.envelopeSamples = r.envelopeSamples;
    // True only where no points exist and no roll is running. A stopped roll that has points is
    // still reported from its stored data.
    const bool none = r.points == 0 && !r.running;
    for (int ch = 0; ch < 2; ++ch) {
        if (none) {
            // Gap codes mark the places as empty; the zeros that out starts with would look like
            // real samples. pointsAlias keeps its 0 here.
            std::fill(std::begin(out.codes[ch]), std::end(out.codes[ch]), ses::kGapCode);
            std::fill(std::begin(out.minimum[ch]), std::end(out.minimum[ch]), ses::kGapCode);
            std::fill(std::begin(out.maximum[ch]), std::end(out.maximum[ch]), ses::kGapCode);
            std::fill(std::begin(out.display[ch]), std::end(out.display[ch]), ses::kGapCode);
        } else {
            std::copy(r.codes[ch].begin(), r.codes[ch].end(), out.codes[ch]);
            std::copy(r.minimum[ch].begin(), r.minimum[ch].end(), out.minimum[ch]);
            std::copy(r.maximum[ch].begin(), r.maximum[ch].end(), out.maximum[ch]);
            ses::RollDisplay(r, ch, out.display[ch]);
            out.pointsAlias[ch] = ses::PointsAlias(r, ch) ? 1 : 0;
        }
    }
    // The full struct is always built and then cut to the caller's size, so the code above needs
    // no case for older callers.
    WriteSized(roll, out);
    return SES_OK;
}

SES_API int32_t SES_CALL sesTraces(SesSession *session, SesTraces *traces, SesStatus *status) {
    return Guarded(status, [&]() -> Outcome {
        if (!session) return NullSession();
        if (!SizeOk(traces, sizeof(SesTraces))) return BadSize("traces");
        // Works on the session's frame, which is why the session isn't const here. The arrays are
        // copied out of that frame only after the build succeeds.
        const Outcome built = ses::BuildTraces(*session);
        if (!built.ok()) return built;
        const ses::FrameState &f = session->frame;
        SesTraces out{};
        out.size = sizeof(SesTraces);
        for (int ch = 0; ch < 2; ++ch) {
            out.enabled[ch] = f.settings.channels[ch].enabled;
            std::copy(f.display[ch].begin(), f.display[ch].end(), out.display[ch]);
            std::copy(f.xy[ch].begin(), f.xy[ch].end(), out.xy[ch]);
        }
        WriteSized(traces, out);
        return Outcome::Ok();
    });
}

SES_API int32_t SES_CALL sesTraceCodes(const SesSession *session, int32_t channel,
                                       uint16_t *codes, uint32_t count, uint32_t *written) {
    if (!session || !codes || !ChannelArgument(channel).ok()) return SES_ERR_ARGUMENT;
    const ses::FrameState &f = session->frame;
    // A valid frame isn't enough: its traces must have been built too, so call sesTraces first.
    if (!f.valid || !f.tracesBuilt) return SES_ERR_STATE;
    // The buffer must hold a long record even when fewer entries are in use, because the full
    // length is always copied. The written count tells how many entries at the front belong to the
    // trace.
    if (count < SDK_LONG_RECORD_SAMPLES) return SES_ERR_ARGUMENT;
    std::copy_n(f.traces[channel].begin(), SDK_LONG_RECORD_SAMPLES, codes);
    if (written) *written = f.traceEntries;
    return SES_OK;
}

SES_API int32_t SES_CALL sesAutoset(SesSession *session, int32_t kind, uint32_t flags,
                                    SesAutosetResult *result, SesStatus *status) {
    return Guarded(status, [&]() -> Outcome {
        if (!session) return NullSession();
        // The result is optional, but a bad size is refused before autoset runs; afterwards the
        // session's settings would already have been replaced.
        if (result && !SizeOk(result, sizeof(SesAutosetResult))) return BadSize("autoset result");
        if (session->recording) {
            return Fail(SES_ERR_STATE, "autoset cannot change the settings while a recording "
                                       "is open");
        }
        // Autoset works on a copy of the settings and stores it only on success. A run that fails
        // keeps the old settings but marks them as not applied, since the device may hold
        // something else by then.
        const Outcome done = ses::Autoset(*session, kind, flags);
        if (done.ok() && result) WriteSized(result, session->autoset);
        return done;
    });
}

SES_API int32_t SES_CALL sesAutosetInfo(const SesSession *session, SesAutosetResult *result) {
    if (!session || !SizeOk(result, sizeof(SesAutosetResult))) return SES_ERR_ARGUMENT;
    // Reports the last autoset that succeeded; a later one that fails doesn't replace the stored
    // result.
    if (!session->autosetRan) return SES_ERR_STATE;
    WriteSized(result, session->autoset);
    return SES_OK;
}

SES_API int32_t SES_CALL sesMeasure(const SesSession *session, int32_t channel,
                                    SesMeasurement *measurement, SesStatus *status) {
    return Guarded(status, [&]() -> Outcome {
        if (!session) return NullSession();
        if (!SizeOk(measurement, sizeof(SesMeasurement))) return BadSize("measurement");
        SesMeasurement m{};
        const Outcome done = ses::Measure(*session, channel, m);
        // Measured into a local struct first, so a failed measurement leaves the caller's struct
        // untouched.
        if (done.ok()) WriteSized(measurement, m);
        return done;
    });
}

SES_API int32_t SES_CALL sesMeasurePhase(const SesSession *session, SesValue *delay,
                                         SesValue *phase, SesStatus *status) {
    return Guarded(status, [&]() -> Outcome {
        if (!session) return NullSession();
        // Both outputs are required, as they're passed on by reference; a caller who wants only
        // one must still supply the other.
        if (!delay || !phase) return Fail(SES_ERR_ARGUMENT, "delay, phase: a null pointer");
        return ses::MeasurePhase(*session, *delay, *phase);
    });
}

SES_API int32_t SES_CALL sesRecordStart(SesSession *session, const char *path,
                                        const SesRecordOptions *options, SesStatus *status) {
    return Guarded(status, [&]() -> Outcome {
        if (!session) return NullSession();
        if (!SizeOk(options, sizeof(SesRecordOptions))) return BadSize("record options");
        return ses::RecordStart(*session, path, *options);
    });
}

// The summary of version 1.0 ends with pointsTaken; later fields are written
// to callers whose size covers them.
constexpr size_t kRecordSummaryFirstSize = offsetof(SesRecordSummary, framesLost);

SES_API int32_t SES_CALL sesRecordProgress(const SesSession *session, SesRecordSummary *summary) {
    // Summaries that end before framesLost are accepted. WriteSized then leaves out the later
    // fields for those callers.
    if (!session || !SizeOk(summary, kRecordSummaryFirstSize)) return SES_ERR_ARGUMENT;
    SesRecordSummary out{};
    out.size = sizeof(SesRecordSummary);
    const Outcome done = ses::RecordProgress(*session, out);
    if (done.ok()) WriteSized(summary, out);
    return done.code;
}

SES_API int32_t SES_CALL sesRecordStop(SesSession *session, SesRecordSummary *summary,
                                       SesStatus *status) {
    return Guarded(status, [&]() -> Outcome {
        if (!session) return NullSession();
        // Checked before the stop, so a wrong size is refused while the recording is still open
        // and the call can be repeated.
        if (summary && !SizeOk(summary, kRecordSummaryFirstSize)) return BadSize("summary");
        SesRecordSummary out{};
        out.size = sizeof(SesRecordSummary);
        const Outcome done = ses::RecordStop(*session, summary ? &out : nullptr);
        // Unlike in sesRecordProgress, a failure also delivers the summary: with
        // SES_ERR_DISK_FULL, for instance, the caller still gets what was filled in, and zeros
        // elsewhere. Only SES_ERR_STATE leaves the struct as it was.
        if (summary && done.code != SES_ERR_STATE) WriteSized(summary, out);
        return done;
    });
}

}  // extern "C"
