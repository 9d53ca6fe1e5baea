// The recorder: checks the run and each frame, hands frames to the format's
// writer in order (at once, or through a queue of preallocated frame slots
// drained by one writer thread), counts what it could not take, and keeps the
// first error.
#include "recording/recorder.h"

#include <time.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>

namespace rec {
namespace {

// Names that the HDF5 file uses for its own datasets and groups.
constexpr const char *kReservedNames[] = {"frame_number", "utc_ns",      "monotonic_s",
                                          "trigger_index", "metadata",    "block_number",
                                          "first_sample"};

bool NameCharacter(char c, bool keyExtras) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           c == '_' || c == '-' || (keyExtras && c == '.');
}

// capacity is the number of bytes that may be looked at. A length equal to it means no terminator
// was found there, so such a name is refused, as is an empty one.
bool ValidName(const char *name, size_t capacity, bool keyExtras) {
    const size_t length = strnlen(name, capacity);
    if (length == 0 || length == capacity) return false;
    for (size_t i = 0; i < length; ++i) {
        if (!NameCharacter(name[i], keyExtras)) return false;
    }
    return true;
}

// UTF-8 without control characters (tabs and line breaks included: every
// value is one line in the INI and CSV forms).
bool ValidText(const char *text, size_t limit) {
    // Looking one byte past the limit tells a text of exactly limit bytes, which passes, from a
    // longer one without reading on to its end. An empty text passes.
    const size_t length = strnlen(text, limit + 1);
    if (length > limit) return false;
    const auto *s = reinterpret_cast<const unsigned char *>(text);
    for (size_t i = 0; i < length;) {
        const unsigned char c = s[i];
        if (c < 0x20 || c == 0x7f) return false;
        size_t extra = 0;
        uint32_t point = c;
        // The lead byte gives the number of bytes that follow and the top bits of the code point:
        // 0xC3 0xA9 starts with 3, and shifting in the six bits 0x29 gives 0xE9.
        if (c < 0x80) {
            extra = 0;
        } else if ((c & 0xe0) == 0xc0) {
            extra = 1;
            point = c & 0x1f;
        } else if ((c & 0xf0) == 0xe0) {
            extra = 2;
            point = c & 0x0f;
        } else if ((c & 0xf8) == 0xf0) {
            extra = 3;
            point = c & 0x07;
        } else {
            // Reached by a continuation byte without a lead (0x80 to 0xBF) and by 0xF8 and above.
            return false;
        }
        // The last continuation byte must lie inside the text. For a single byte the right side is
        // length + 1, so the test never refuses it.
        if (i + extra >= length + (extra ? 0 : 1)) return false;
        for (size_t k = 1; k <= extra; ++k) {
            if ((s[i + k] & 0xc0) != 0x80) return false;
            point = (point << 6) | (s[i + k] & 0x3f);
        }
        const uint32_t smallest[] = {0, 0x80, 0x800, 0x10000};
        // A character must use its shortest form: 0xC0 0x80 decodes to 0, below the 0x80 that two
        // bytes start at, and is refused. Surrogates and values past 0x10FFFF are not valid in
        // UTF-8 either.
        if (point < smallest[extra] || point > 0x10ffff || (point >= 0xd800 && point <= 0xdfff)) {
            return false;
        }
        if (point >= 0x80 && point < 0xa0) return false;  // C1 controls
        i += extra + 1;
    }
    return true;
}

// Returns false as Set does, so a check can end with it. An error that is already set is kept.
bool Fail(Error &error, const std::string &message) {
    return error.Set(REC_ERR_ARGUMENT, message);
}

int64_t UtcNow() {
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    // The cast comes first so that the multiplication is done in 64 bits whatever the width of
    // time_t.
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

}  // namespace

namespace {

// The formats whose writers this build has: CSV always, sigrok session
// files where libzip is there, HDF5 where libhdf5 is (neither on Windows).
bool FormatBuilt(int32_t format) {
    switch (format) {
        case REC_FORMAT_CSV: return true;
#if defined(REC_WITH_SIGROK)
        case REC_FORMAT_SIGROK: return true;
#endif
#if defined(REC_WITH_HDF5)
        case REC_FORMAT_HDF5: return true;
#endif
        default: return false;
    }
}

// Anything but the first two values gets the HDF5 name, so callers pass only a format already
// known to be in range.
const char *FormatName(int32_t format) {
    switch (format) {
        case REC_FORMAT_CSV: return "REC_FORMAT_CSV (1)";
        case REC_FORMAT_SIGROK: return "REC_FORMAT_SIGROK (2)";
        default: return "REC_FORMAT_HDF5 (3)";
    }
}

std::string BuiltFormats() {
    std::string names;
    // Counts through the formats, so their constants must stay consecutive from CSV to HDF5.
    for (int32_t format = REC_FORMAT_CSV; format <= REC_FORMAT_HDF5; ++format) {
        if (!FormatBuilt(format)) continue;
        if (!names.empty()) names += ", ";
        names += FormatName(format);
    }
    return names;
}

}  // namespace

// Copies the caller's settings into run while checking them, and stops at the first fault. After
// false, run is only partly filled and must not be used. run.metadata has to be empty on entry,
// since the duplicate check looks at what it already holds.
bool CheckRun(const char *path, const RecRun *in, Run &run, Error &error) {
    if (!path || !*path) return Fail(error, "path: a file name is needed");
    if (strnlen(path, REC_PATH_CHARS) >= REC_PATH_CHARS - 32) {
        return Fail(error, "path: longer than " + std::to_string(REC_PATH_CHARS - 32) + " bytes");
    }
    if (!in) return Fail(error, "run: NULL");
    if (in->format < REC_FORMAT_CSV || in->format > REC_FORMAT_HDF5) {
        return Fail(error, "format: " + std::to_string(in->format) +
                               " is not REC_FORMAT_CSV (1), REC_FORMAT_SIGROK (2) or REC_FORMAT_HDF5 (3)");
    }
    // A format that exists but is not built in gets REC_ERR_FORMAT, so a caller can tell it from a
    // wrong argument.
    if (!FormatBuilt(in->format)) {
        return error.Set(REC_ERR_FORMAT,
                         std::string("format: ") + FormatName(in->format) +
                             " is not written by this build of the library; it writes " +
                             BuiltFormats(),
                         "", 0);
    }
    // An unknown bit is refused, not ignored: flags of 5 leaves 4 after the known bits 1 and 2 are
    // masked out.
    if (in->flags & ~(REC_OPEN_REPLACE | REC_OPEN_SIGROK_TRIGGER)) {
        return Fail(error, "flags: only REC_OPEN_REPLACE (1) and REC_OPEN_SIGROK_TRIGGER (2) are known");
    }
    if (in->layout != REC_LAYOUT_FRAMES && in->layout != REC_LAYOUT_STREAM) {
        return Fail(error, "layout: " + std::to_string(in->layout) +
                               " is not REC_LAYOUT_FRAMES (0) or REC_LAYOUT_STREAM (1)");
    }
    if (in->reserved != 0) return Fail(error, "run.reserved: must be 0");
    run.stream = in->layout == REC_LAYOUT_STREAM;
    run.format = in->format;
    run.replace = (in->flags & REC_OPEN_REPLACE) != 0;
    run.sigrokTriggerChannel = (in->flags & REC_OPEN_SIGROK_TRIGGER) != 0;
    int enabled = 0;
    for (int ch = 0; ch < REC_CHANNELS; ++ch) {
        const RecChannel &c = in->channels[ch];
        // A disabled channel is copied too, but none of its fields are checked, so its name and
        // scale may hold anything.
        run.channels[ch] = c;
        if (!c.enabled) continue;
        ++enabled;
        const std::string which = "channels[" + std::to_string(ch) + "]";
        if (!ValidName(c.name, sizeof c.name, false)) {
            return Fail(error, which + ".name: 1 to 15 letters, digits, '_' or '-'");
        }
        for (const char *reserved : kReservedNames) {
            if (std::strcmp(c.name, reserved) == 0) {
                return Fail(error, which + ".name: \"" + c.name + "\" is used by the file itself");
            }
        }
        // isfinite turns away NaN and the infinities.
        if (!(std::isfinite(c.voltsPerCode) && c.voltsPerCode > 0.0)) {
            return Fail(error, which + ".voltsPerCode: a finite number above 0 is needed");
        }
        if (!std::isfinite(c.zeroCode)) return Fail(error, which + ".zeroCode: must be finite");
        // The caller may enable a channel with any nonzero value; from here on it is 1.
        run.channels[ch].enabled = 1;
    }
    if (enabled == 0) return Fail(error, "channels: at least one must be enabled");
    // Runs after the loop because strcmp needs both names to be terminated, which ValidName has
    // shown for the enabled ones. The comparison covers channels 0 and 1 only and would have to
    // grow with REC_CHANNELS.
    if (run.enabled(0) && run.enabled(1) &&
        std::strcmp(run.channels[0].name, run.channels[1].name) == 0) {
        return Fail(error, "channels: the two names must differ");
    }
    if (!(std::isfinite(in->sampleIntervalSeconds) && in->sampleIntervalSeconds > 0.0)) {
        return Fail(error, "sampleIntervalSeconds: a finite number above 0 is needed");
    }
    run.sampleIntervalSeconds = in->sampleIntervalSeconds;
    if (in->samplesPerFrame < 1 || in->samplesPerFrame > REC_MAX_SAMPLES_PER_FRAME) {
        return Fail(error, "samplesPerFrame: 1 .. " + std::to_string(REC_MAX_SAMPLES_PER_FRAME));
    }
    run.samplesPerFrame = in->samplesPerFrame;
    if (in->queueFrames > REC_MAX_QUEUE_FRAMES) {
        return Fail(error, "queueFrames: 0 .. " + std::to_string(REC_MAX_QUEUE_FRAMES));
    }
    run.queueFrames = in->queueFrames;
    if (in->metadataCount > REC_MAX_METADATA_ITEMS) {
        return Fail(error, "metadataCount: at most " + std::to_string(REC_MAX_METADATA_ITEMS));
    }
    if (in->metadataCount && !in->metadata) return Fail(error, "metadata: NULL with a count");
    for (size_t i = 0; i < in->metadataCount; ++i) {
        const RecMetadataItem &item = in->metadata[i];
        const std::string which = "metadata[" + std::to_string(i) + "]";
        // The capacity is one above the limit, to leave room for the terminator: a key of exactly
        // REC_MAX_METADATA_CHARS characters passes.
        if (!item.key || !ValidName(item.key, REC_MAX_METADATA_CHARS + 1, true)) {
            return Fail(error, which + ".key: 1 to " + std::to_string(REC_MAX_METADATA_CHARS) +
                                   " letters, digits, '_', '.' or '-'");
        }
        if (!item.value || !ValidText(item.value, REC_MAX_METADATA_CHARS)) {
            return Fail(error, which + ".value: UTF-8 text of at most " +
                                   std::to_string(REC_MAX_METADATA_CHARS) +
                                   " bytes without control characters");
        }
        // Compares the key with each one accepted so far, case included. The scan is quadratic,
        // but the item count was bounded above.
        for (const auto &[key, value] : run.metadata) {
            if (key == item.key) return Fail(error, which + ".key: \"" + key + "\" comes twice");
        }
        run.metadata.emplace_back(item.key, item.value);
    }
    if (in->calibrationCount > REC_MAX_CALIBRATION_WORDS) {
        return Fail(error, "calibrationCount: at most " + std::to_string(REC_MAX_CALIBRATION_WORDS));
    }
    if (in->calibrationCount && !in->calibration) {
        return Fail(error, "calibration: NULL with a count");
    }
    // A count of 0 may come with a NULL pointer; the range is then empty and so is the vector.
    run.calibration.assign(in->calibration, in->calibration + in->calibrationCount);
    return true;
}

Recorder::Recorder(std::string path, Run run) : path_(std::move(path)), run_(std::move(run)) {}

// Joins the writer thread before the members it uses go away. Destroying a std::thread that is
// still joinable would end the program. Frames still queued are worked off first.
Recorder::~Recorder() { StopThread(); }

// Prepares everything the writer thread needs before starting it: the start time, the writer, the
// slots and the open output. A failure on the way returns with no thread running.
bool Recorder::Open(Error &error) {
    // Set before the writer is made, because the writer is given run_. The steady clock is read
    // right after it, so both starts mean nearly the same moment.
    run_.startUtcNanoseconds = UtcNow();
    start_ = std::chrono::steady_clock::now();
    switch (run_.format) {
        case REC_FORMAT_CSV: writer_ = MakeCsvWriter(path_, run_); break;
#if defined(REC_WITH_SIGROK)
        case REC_FORMAT_SIGROK: writer_ = MakeSigrokWriter(path_, run_); break;
#endif
#if defined(REC_WITH_HDF5)
        case REC_FORMAT_HDF5: writer_ = MakeHdf5Writer(path_, run_); break;
#endif
        default: break;  // refused by CheckRun
    }
    if (!writer_) {
        return error.Set(REC_ERR_FORMAT, std::string("this build writes ") + BuiltFormats(), "", 0);
    }
    try {
        // Each slot has room for the largest frame, so Submit allocates no sample memory later.
        // With queueFrames at 0 there are no slots and no thread.
        for (uint32_t i = 0; i < run_.queueFrames; ++i) {
            auto slot = std::make_unique<Slot>();
            for (int ch = 0; ch < REC_CHANNELS; ++ch) {
                if (run_.enabled(ch)) slot->codes[ch].resize(run_.samplesPerFrame);
            }
            free_.push_back(std::move(slot));
        }
    } catch (const std::bad_alloc &) {
        return error.Set(REC_ERR_MEMORY, "queueFrames: not enough memory for " +
                                             std::to_string(run_.queueFrames) + " frames");
    }
    if (!writer_->Open(error)) return false;
    bytes_ = writer_->bytesWritten();
    // Started last: from here on the writer belongs to this thread until StopThread has joined it.
    if (run_.queueFrames) thread_ = std::thread([this] { DrainQueue(); });
    return true;
}

// Uses the steady clock, so setting the system time does not make the result jump.
double Recorder::SecondsSinceStart() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

int64_t Recorder::UtcNanoseconds() const { return UtcNow(); }

// Changes no recorder state, so a refused frame can be corrected and offered again. It reads
// anyFrame_ and lastFrameNumber_ without lock_, as Submit sets them, so frames must come from one
// thread at a time.
bool Recorder::CheckFrame(const RecFrame &frame, Error &error) {
    if (run_.stream) {
        // A stream block may be shorter than samplesPerFrame and must state its length; for a
        // frame, 0 stands for the full length.
        if (frame.sampleCount < 1 || frame.sampleCount > run_.samplesPerFrame) {
            return Fail(error, "frame.sampleCount: a stream block holds 1 .. " +
                                   std::to_string(run_.samplesPerFrame) + " samples");
        }
        if (frame.triggerIndex != 0) return Fail(error, "frame.triggerIndex: 0 in a stream");
    } else if (frame.sampleCount != 0 && frame.sampleCount != run_.samplesPerFrame) {
        return Fail(error, "frame.sampleCount: 0 or samplesPerFrame " +
                               std::to_string(run_.samplesPerFrame) + " for a frame");
    }
    if (frame.triggerIndex >= run_.samplesPerFrame) {
        return Fail(error, "frame.triggerIndex: " + std::to_string(frame.triggerIndex) +
                               " is not below samplesPerFrame " + std::to_string(run_.samplesPerFrame));
    }
    for (int ch = 0; ch < REC_CHANNELS; ++ch) {
        if (run_.enabled(ch) && !frame.codes[ch]) {
            return Fail(error, "frame.codes[" + std::to_string(ch) + "]: NULL for an enabled channel");
        }
    }
    if (!std::isfinite(frame.monotonicSeconds)) {
        return Fail(error, "frame.monotonicSeconds: must be finite");
    }
    // Numbers must rise but may leave gaps: after 7, another 7 is refused while 8 or 12 passes.
    // The first frame may have any number.
    if (anyFrame_ && frame.frameNumber <= lastFrameNumber_) {
        return Fail(error, "frame.frameNumber: " + std::to_string(frame.frameNumber) +
                               " does not come after " + std::to_string(lastFrameNumber_));
    }
    return true;
}

// Without a queue the frame is written before this returns; with one it is copied into a free slot
// and written later, so a write error shows up at a later Submit or at Close. Submit never waits
// for a slot to come free.
int Recorder::Submit(const RecFrame &frame, Error &error) {
    if (!CheckFrame(frame, error)) return error.code;
    {
        std::lock_guard<std::mutex> guard(lock_);
        // After a failed write each further frame is turned away here, without being counted as
        // missed or lost. The caller gets the path and errno of the first error under the code
        // REC_ERR_FAILED.
        if (failed_) {
            error = firstError_;
            error.code = REC_ERR_FAILED;
            error.message = "the recording stopped: " + firstError_.message;
            return error.code;
        }
    }
    // The view still points at the caller's samples. That is enough for a direct write; the queued
    // path moves the pointers to the slot's own copy.
    FrameView view{frame.frameNumber,
                   frame.utcNanoseconds,
                   frame.monotonicSeconds,
                   frame.triggerIndex,
                   frame.sampleCount ? frame.sampleCount : run_.samplesPerFrame,
                   {frame.codes[0], frame.codes[1]}};
    if (!run_.queueFrames) {
        anyFrame_ = true;
        lastFrameNumber_ = frame.frameNumber;
        // A separate Error, so that what RecordFailure keeps is the writer's own and not something
        // the caller's error already held.
        Error failure;
        if (!writer_->Write(view, failure)) {
            lost_.fetch_add(1);
            RecordFailure(failure);
            error = failure;
            return error.code;
        }
        written_.fetch_add(1);
        bytes_.store(writer_->bytesWritten());
        return REC_OK;
    }
    std::unique_ptr<Slot> slot;
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (free_.empty()) {
            // A frame offered again after a refusal is counted once.
            if (!refusedPending_ || refusedNumber_ != frame.frameNumber) missed_.fetch_add(1);
            // Only the latest refused number is remembered. If frame 7 is refused twice and then
            // taken, missed goes to 1, stays 1 and returns to 0; if 8 is taken instead, it stays
            // 1.
            refusedPending_ = true;
            refusedNumber_ = frame.frameNumber;
            const uint64_t missed = missed_.load();
            error.Set(REC_ERR_MISSED, "the writer is behind: frame " +
                                          std::to_string(frame.frameNumber) + " not written (" +
                                          std::to_string(missed) + " missed so far)");
            return error.code;
        }
        // Once out of free_ the slot belongs to this thread alone, so the samples can be copied
        // without holding lock_ and the writer thread is not held up.
        slot = std::move(free_.back());
        free_.pop_back();
        // A refused frame taken when offered again was not missed after all.
        if (refusedPending_ && refusedNumber_ == frame.frameNumber) missed_.fetch_sub(1);
        refusedPending_ = false;
    }
    // Taken: a frame refused for want of room may come again under its number.
    anyFrame_ = true;
    lastFrameNumber_ = frame.frameNumber;
    slot->view = view;
    for (int ch = 0; ch < REC_CHANNELS; ++ch) {
        if (!run_.enabled(ch)) continue;
        // Only sampleCount samples are copied. Behind a short stream block the slot still holds
        // samples of an earlier one, so the view's sampleCount marks the end of the valid data.
        std::memcpy(slot->codes[ch].data(), frame.codes[ch], view.sampleCount * sizeof(uint16_t));
        slot->view.codes[ch] = slot->codes[ch].data();
    }
    {
        std::lock_guard<std::mutex> guard(lock_);
        queue_.push_back(std::move(slot));
        // Raised under the same lock as the push, so the writer thread cannot take the frame and
        // lower the count before it was raised.
        queued_.fetch_add(1);
    }
    wake_.notify_one();
    return REC_OK;
}

// Body of the writer thread. It takes frames in the order they were queued and holds lock_ only to
// move slots between the lists, never during a write, so Submit can go on queueing meanwhile.
void Recorder::DrainQueue() {
    std::unique_lock<std::mutex> guard(lock_);
    for (;;) {
        wake_.wait(guard, [this] { return stopping_ || !queue_.empty(); });
        // The wait ends with an empty queue only when stopping_ is set. A stop with frames still
        // queued therefore works them off before the thread ends.
        if (queue_.empty()) return;
        std::unique_ptr<Slot> slot = std::move(queue_.front());
        queue_.pop_front();
        // This copy stays right after the unlock: with a queue, this thread is the only one that
        // sets failed_.
        const bool failed = failed_;
        guard.unlock();
        bool ok = false;
        Error failure;
        if (!failed) ok = writer_->Write(slot->view, failure);
        if (ok) {
            written_.fetch_add(1);
            bytes_.store(writer_->bytesWritten());
        } else {
            // A frame queued when a write failed is lost with the recording,
            // beside the error; it was not missed for a writer behind.
            lost_.fetch_add(1);
            // RecordFailure takes lock_ itself, and std::mutex is not recursive, so this has to
            // come before guard.lock(). If the first of three queued frames fails, lost rises by 3
            // but only one error is recorded.
            if (!failed) RecordFailure(failure);
        }
        guard.lock();
        // A frame counts as queued until its write is over. Its slot goes back after a failure
        // too, or the pool would shrink.
        queued_.fetch_sub(1);
        free_.push_back(std::move(slot));
    }
}

// Must be called without lock_ held. A later failure does not replace the first one.
void Recorder::RecordFailure(const Error &failure) {
    std::lock_guard<std::mutex> guard(lock_);
    if (!failed_) firstError_ = failure;
    failed_ = true;
}

// May be called more than once, as by Close and then the destructor: after the join the thread is
// no longer joinable. It also does nothing harmful when no thread was started.
void Recorder::StopThread() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        // Set under lock_ so that the change cannot fall between the thread's test of the
        // condition and its going to sleep, where the wake-up would be lost.
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

// Needs the writer that Open made. The order matters: the thread is joined first, so the queue is
// empty and the writer has one user; then the writer closes, the counts are settled, and only then
// are the summary and messages built from them.
int Recorder::Close(RecSummary *summary, Error &error) {
    StopThread();
    Error closing;
    const bool closed = writer_->Close(missed_.load(), closing);
    bytes_.store(writer_->bytesWritten());
    // Frames the writer took but could not get into a file (a sigrok
    // stream's part under way when the disk filled) are lost, not written.
    const uint64_t inFiles = writer_->framesInFiles(written_.load());
    // Moves the difference from written to lost: with 10 written and 8 in files, lost grows by 2
    // and written becomes 8.
    if (inFiles < written_.load()) {
        lost_.fetch_add(written_.load() - inFiles);
        written_.store(inFiles);
    }
    if (writer_->removedOnClose()) written_.store(0);  // no file holds them
    // Stored before closed_, so a Progress call on another thread that sees closed_ set also reads
    // the final file count.
    closedFiles_.store(writer_->filesWritten());
    closed_.store(true);
    // Called before lock_ is taken below, because Progress locks it too.
    if (summary) Progress(*summary);
    std::lock_guard<std::mutex> guard(lock_);
    // A failure during the recording outranks one at the close, which is only added to the
    // message, and only when its text differs.
    if (failed_) {
        error = firstError_;
        if (!closing.ok() && closing.message != firstError_.message) {
            error.message += "; then " + closing.message;
        }
        // The message quotes the frame counts, so it is built here, where they are final, and not
        // when the write failed.
        if (error.code == REC_ERR_DISK_FULL) error.message = DiskFullMessage(error.message);
        return error.code;
    }
    if (!closed) {
        // A file written at the close (a sigrok stream's last part) that
        // found the disk full.
        error = closing;
        if (error.code == REC_ERR_DISK_FULL) error.message = DiskFullMessage(error.message);
        return error.code;
    }
    return REC_OK;
}

// "disk full: the recording keeps the 12 frames written before it (3 lost);
// cannot write run.h5: No space left on device".
std::string Recorder::DiskFullMessage(const std::string &why) const {
    // A stream counts blocks and a frame recording counts frames. A count of 1 drops the plural s,
    // and the part about lost ones is left out at 0.
    const uint64_t kept = written_.load(), lost = lost_.load();
    const char *unit = run_.stream ? "block" : "frame";
    std::string text = "disk full: the recording keeps the " + std::to_string(kept) + " " +
                       unit + (kept == 1 ? "" : "s") + " written before it";
    if (lost) text += " (" + std::to_string(lost) + " lost)";
    return text + "; " + why;
}

// Can be called while the writer thread runs. Each counter is read on its own, so the values may
// come from slightly different moments.
void Recorder::Progress(RecSummary &summary) const {
    summary = RecSummary{};
    summary.framesWritten = written_.load();
    summary.framesMissed = missed_.load();
    summary.framesQueued = queued_.load();
    summary.bytesWritten = bytes_.load();
    // The summary field is narrower than the counter, so a larger count stops at UINT32_MAX and
    // does not wrap round.
    summary.framesLost = static_cast<uint32_t>(std::min<uint64_t>(lost_.load(), UINT32_MAX));
    // Until the close the number follows from the format: 3 for CSV, 1 for HDF5, one for each
    // written frame for sigrok, and 0 for a sigrok stream. After the close it is the writer's own
    // count.
    summary.filesWritten = closed_.load() ? closedFiles_.load()
                           : run_.format == REC_FORMAT_SIGROK
                               ? (run_.stream ? 0 : written_.load())
                               : (run_.format == REC_FORMAT_CSV ? 3 : 1);
    // failed_ is guarded by lock_, so a caller that already holds the lock must not call Progress.
    std::lock_guard<std::mutex> guard(lock_);
    summary.failed = failed_ ? 1 : 0;
}

}  // namespace rec
