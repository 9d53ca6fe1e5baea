/*
 * Gathers roll points into blocks for recRecorderSubmit. Start must come first, as it sets the
 * recorder and empties both blocks; Take then fills the two channels in step, and Flush sends what
 * is left at the end.
 */
#include "recording/roll_stream.h"

namespace rec {

// At 0.1 s/div this gives 0.1 / 50 = 0.002 s.
double RollPointInterval(double secondsPerDiv) { return secondsPerDiv / kRollPointsPerDiv; }

void SetRollStream(RecRun &run, double secondsPerDiv) {
    run.layout = REC_LAYOUT_STREAM;
    run.sampleIntervalSeconds = RollPointInterval(secondsPerDiv);
    run.samplesPerFrame = kRollBlockPoints;
}

void RollBlocks::Start(RecRecorder *recorder, std::array<bool, 2> enabled,
                       std::chrono::steady_clock::time_point start) {
    recorder_ = recorder;
    enabled_ = enabled;
    start_ = start;
    for (auto &block : block_) {
        block.clear();
        block.reserve(kRollBlockPoints);
    }
    points_ = 0;
    blocks_ = 0;
}

int RollBlocks::Take(uint16_t ch1, uint16_t ch2, RecStatus *status) {
    // The stamps are taken before the first push, while the block is still empty. Both channels
    // are pushed even when one is not recorded, so block_[0] counts the points for either.
    if (block_[0].empty()) {
        blockUtc_ = std::chrono::duration_cast<std::chrono::nanoseconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count();
        blockMonotonic_ =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    }
    block_[0].push_back(ch1);
    block_[1].push_back(ch2);
    ++points_;
    return block_[0].size() == kRollBlockPoints ? SubmitBlock(status) : REC_OK;
}

int RollBlocks::Flush(RecStatus *status) { return block_[0].empty() ? REC_OK : SubmitBlock(status); }

int RollBlocks::SubmitBlock(RecStatus *status) {
    RecFrame frame{};
    // Counts from 1, and a refused block uses up its number too.
    frame.frameNumber = ++blocks_;
    frame.utcNanoseconds = blockUtc_;
    frame.monotonicSeconds = blockMonotonic_;
    frame.sampleCount = static_cast<uint32_t>(block_[0].size());
    frame.codes[0] = enabled_[0] ? block_[0].data() : nullptr;
    frame.codes[1] = enabled_[1] ? block_[1].data() : nullptr;
    const int code = recRecorderSubmit(recorder_, &frame, status);
    // Cleared whatever the code, so a refused block is not offered again and the next Take stamps
    // a new one.
    for (auto &block : block_) block.clear();
    return code;
}

}  // namespace rec
