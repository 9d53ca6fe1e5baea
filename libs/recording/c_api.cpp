// The C interface: argument checks, status filling, and the recorder object.
#include <cstdio>
#include <cstring>
#include <new>

#include <SDKVarnokDLL/sdk_recording.h>
#include "recording/recorder.h"

// The object behind the C handle: recRecorderOpen allocates it and recRecorderClose deletes it, so
// a handle is dead after the close.
struct RecRecorder {
    explicit RecRecorder(std::string path, rec::Run run) : recorder(std::move(path), std::move(run)) {}
    rec::Recorder recorder;
};

namespace {

// Every call that takes a status ends here. The code is returned as well as copied, so a caller
// that passes NULL for status still learns the outcome.
int Finish(const rec::Error &error, RecStatus *status) {
    if (status) {
        rec::CopyToStatus(error, status);
    }
    return error.code;
}

int Refuse(RecStatus *status, const char *message) {
    rec::Error error;
    error.Set(REC_ERR_ARGUMENT, message);
    return Finish(error, status);
}

}  // namespace

extern "C" {

// The handle is cleared before the other checks, so every later failure leaves the caller with
// NULL and nothing to close. CheckRun has to come before the allocation, because only there does
// path become a std::string, which must not be built from NULL.
REC_API int recRecorderOpen(const char *path, const RecRun *run, RecRecorder **recorder,
                            RecStatus *status) {
    if (!recorder) return Refuse(status, "recorder: NULL");
    *recorder = nullptr;
    rec::Error error;
    rec::Run checked;
    if (!rec::CheckRun(path, run, checked, error)) return Finish(error, status);
    RecRecorder *made = new (std::nothrow) RecRecorder(path, std::move(checked));
    if (!made) {
        error.Set(REC_ERR_MEMORY, "not enough memory for a recorder");
        return Finish(error, status);
    }
    if (!made->recorder.Open(error)) {
        delete made;
        return Finish(error, status);
    }
    *recorder = made;
    return Finish(error, status);
}

// Submit's outcome travels in error alone; an error it leaves untouched is what reports success.
REC_API int recRecorderSubmit(RecRecorder *recorder, const RecFrame *frame, RecStatus *status) {
    if (!recorder) return Refuse(status, "recorder: NULL");
    if (!frame) return Refuse(status, "frame: NULL");
    rec::Error error;
    recorder->recorder.Submit(*frame, error);
    return Finish(error, status);
}

// Stamps the frame with the recorder's own clocks at the time of the call, then takes the same
// path as recRecorderSubmit. The two clocks are read one after the other, so they differ by the
// moment between the reads.
REC_API int recRecorderSubmitNow(RecRecorder *recorder, uint64_t frameNumber,
                                 uint32_t triggerIndex, uint32_t sampleCount,
                                 const uint16_t *ch1, const uint16_t *ch2, RecStatus *status) {
    if (!recorder) return Refuse(status, "recorder: NULL");
    RecFrame frame{};
    frame.frameNumber = frameNumber;
    frame.utcNanoseconds = recorder->recorder.UtcNanoseconds();
    frame.monotonicSeconds = recorder->recorder.SecondsSinceStart();
    frame.triggerIndex = triggerIndex;
    frame.sampleCount = sampleCount;
    frame.codes[0] = ch1;
    frame.codes[1] = ch2;
    rec::Error error;
    recorder->recorder.Submit(frame, error);
    return Finish(error, status);
}

// Has no status to fill, so a missing argument shows in the return code only.
REC_API int recRecorderProgress(const RecRecorder *recorder, RecSummary *summary) {
    if (!recorder || !summary) return REC_ERR_ARGUMENT;
    recorder->recorder.Progress(*summary);
    return REC_OK;
}

// A NULL recorder counts as nothing to close: the summary is zeroed and no error is set. Any other
// recorder is deleted even when its Close reports an error, so a failed close cannot be repeated.
REC_API int recRecorderClose(RecRecorder *recorder, RecSummary *summary, RecStatus *status) {
    rec::Error error;
    if (!recorder) {
        if (summary) *summary = RecSummary{};
        return Finish(error, status);
    }
    recorder->recorder.Close(summary, error);
    delete recorder;
    return Finish(error, status);
}

// The strings are literals, which the caller must not free; an unlisted code gives "unknown"
// rather than NULL.
REC_API const char *recStatusName(int code) {
    switch (code) {
        case REC_OK: return "REC_OK";
        case REC_ERR_ARGUMENT: return "REC_ERR_ARGUMENT";
        case REC_ERR_EXISTS: return "REC_ERR_EXISTS";
        case REC_ERR_IO: return "REC_ERR_IO";
        case REC_ERR_MEMORY: return "REC_ERR_MEMORY";
        case REC_ERR_FAILED: return "REC_ERR_FAILED";
        case REC_ERR_MISSED: return "REC_ERR_MISSED";
        case REC_ERR_FORMAT: return "REC_ERR_FORMAT";
        case REC_ERR_DISK_FULL: return "REC_ERR_DISK_FULL";
        default: return "unknown";
    }
}

REC_API const char *recVersion(void) { return REC_VERSION_STRING; }

REC_API int recSigrokFrameFileName(const char *path, uint64_t frameNumber, char *name,
                                   size_t capacity) {
    if (!path || !name || capacity == 0) return REC_ERR_ARGUMENT;
    const std::string made = rec::SigrokFrameName(path, frameNumber);
    // The terminating zero counts: a name of 20 characters needs a capacity of 21. A buffer that
    // is too small is left untouched.
    if (made.size() + 1 > capacity) return REC_ERR_ARGUMENT;
    std::memcpy(name, made.c_str(), made.size() + 1);
    return REC_OK;
}

}  // extern "C"
