// The object behind RecRecorder.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "recording/frame_writer.h"

namespace rec {

// Checks the caller's run and copies it into run; false with error set.
bool CheckRun(const char *path, const RecRun *in, Run &run, Error &error);

class Recorder {
public:
    Recorder(std::string path, Run run);
    ~Recorder();

    bool Open(Error &error);
    int Submit(const RecFrame &frame, Error &error);
    int Close(RecSummary *summary, Error &error);
    void Progress(RecSummary &summary) const;

    double SecondsSinceStart() const;
    int64_t UtcNanoseconds() const;
    const Run &run() const { return run_; }

private:
    struct Slot {
        FrameView view;
        std::vector<uint16_t> codes[REC_CHANNELS];
    };

    bool CheckFrame(const RecFrame &frame, Error &error);
    void DrainQueue();
    void RecordFailure(const Error &failure);
    void StopThread();
    std::string DiskFullMessage(const std::string &why) const;

    std::string path_;
    Run run_;
    std::unique_ptr<FrameWriter> writer_;
    std::chrono::steady_clock::time_point start_;

    // The caller's side.
    bool anyFrame_ = false;
    uint64_t lastFrameNumber_ = 0;
    bool refusedPending_ = false;  // the last frame offered found no room
    uint64_t refusedNumber_ = 0;

    // Shared with the writer thread, under lock_.
    mutable std::mutex lock_;
    std::condition_variable wake_;
    std::deque<std::unique_ptr<Slot>> queue_;
    std::vector<std::unique_ptr<Slot>> free_;
    bool stopping_ = false;
    bool failed_ = false;
    Error firstError_;
    std::thread thread_;

    std::atomic<uint64_t> written_{0}, missed_{0}, queued_{0}, bytes_{0};
    // Frames taken but lost to a failed write (the one under way, the queued).
    std::atomic<uint64_t> lost_{0};
    // The files the writer made, known once it is closed (a sigrok stream's
    // one file is written at the close; an HDF5 file may be removed there).
    std::atomic<bool> closed_{false};
    std::atomic<uint64_t> closedFiles_{0};
};

}  // namespace rec
