// A roll stream to a recording, point by point: the points are gathered into
// blocks of kRollBlockPoints and each block is submitted whole, stamped with
// the UTC time and the monotonic seconds of its first point. The programs
// that record roll mode ("varnok-scope record" and the live view) both write
// through it, so that the same points make the same files.
//
// Over the recording library's C interface only; used by one thread at a
// time, as the recorder is.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <vector>

#include <SDKVarnokDLL/sdk_recording.h>

namespace rec {

// Roll points go to the file in blocks of a screen's width (one second at
// the roll mode's 100 ms/div in real time).
constexpr uint32_t kRollBlockPoints = 500;
// sdGetScrollData takes a point every fiftieth of a division.
constexpr double kRollPointsPerDiv = 50.0;

// The time between two roll points at secondsPerDiv.
double RollPointInterval(double secondsPerDiv);

// Makes run a roll stream at secondsPerDiv: the stream layout, the point
// interval as its sample interval, blocks of kRollBlockPoints.
void SetRollStream(RecRun &run, double secondsPerDiv);

class RollBlocks {
public:
    // recorder: opened with SetRollStream's run; enabled: the channels it
    // records; start: the recording's start, for the monotonic times.
    void Start(RecRecorder *recorder, std::array<bool, 2> enabled,
               std::chrono::steady_clock::time_point start);

    // Takes one point of each channel (a channel not recorded is ignored) and
    // submits the block once it is full. REC_OK, or recRecorderSubmit's code
    // (REC_ERR_MISSED: the block was counted as missed and dropped).
    int Take(uint16_t ch1, uint16_t ch2, RecStatus *status);

    // Submits the last, partial block; REC_OK when there is none.
    int Flush(RecStatus *status);

    uint64_t points() const { return points_; }
    uint64_t blocks() const { return blocks_; }
    // The points of the first `blocks` blocks: every block is full but the last.
    uint64_t pointsIn(uint64_t blocks) const {
        return blocks * kRollBlockPoints < points_ ? blocks * kRollBlockPoints : points_;
    }

private:
    int SubmitBlock(RecStatus *status);

    RecRecorder *recorder_ = nullptr;
    std::array<bool, 2> enabled_{};
    std::chrono::steady_clock::time_point start_{};
    std::array<std::vector<uint16_t>, 2> block_;
    int64_t blockUtc_ = 0;
    double blockMonotonic_ = 0.0;
    uint64_t points_ = 0;
    uint64_t blocks_ = 0;
};

}  // namespace rec
