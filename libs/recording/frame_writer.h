// One writer per file format, behind one interface: the recorder hands it the
// frames in order and closes it; it keeps its files valid after every frame.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <SDKVarnokDLL/sdk_recording.h>
#include "recording/rec_error.h"

namespace rec {

// The run, checked and copied out of the caller's RecRun.
struct Run {
    int format = 0;
    bool replace = false;
    bool sigrokTriggerChannel = false;
    bool stream = false;
    std::array<RecChannel, REC_CHANNELS> channels{};
    double sampleIntervalSeconds = 0.0;
    uint32_t samplesPerFrame = 0;
    uint32_t queueFrames = 0;
    std::vector<std::pair<std::string, std::string>> metadata;
    std::vector<uint16_t> calibration;
    int64_t startUtcNanoseconds = 0;  // when the recorder was opened

    bool enabled(int ch) const { return channels[ch].enabled != 0; }
    double Volts(int ch, uint16_t code) const {
        return (static_cast<double>(code) - channels[ch].zeroCode) * channels[ch].voltsPerCode;
    }
};

// A frame whose codes the writer reads during Write only.
struct FrameView {
    uint64_t frameNumber = 0;
    int64_t utcNanoseconds = 0;
    double monotonicSeconds = 0.0;
    uint32_t triggerIndex = 0;
    uint32_t sampleCount = 0;  // frames: samplesPerFrame
    std::array<const uint16_t *, REC_CHANNELS> codes{};
};

class FrameWriter {
public:
    virtual ~FrameWriter() = default;
    // Creates the files; on failure nothing is left behind.
    virtual bool Open(Error &error) = 0;
    // Writes one whole frame; on failure the files hold the frames before it.
    virtual bool Write(const FrameView &frame, Error &error) = 0;
    // Finishes the files (also after a failed Write). framesMissed goes into
    // the metadata where the format has a place for it.
    virtual bool Close(uint64_t framesMissed, Error &error) = 0;
    virtual uint64_t bytesWritten() const = 0;
    virtual uint64_t filesWritten() const = 0;
    // Of the written frames that Write took, how many the files hold (a
    // writer that keeps frames in memory until a file is complete holds fewer
    // after a failure).
    virtual uint64_t framesInFiles(uint64_t written) const { return written; }
    // true when Close had to remove a file it could not finish.
    virtual bool removedOnClose() const { return false; }
};

std::unique_ptr<FrameWriter> MakeCsvWriter(const std::string &path, const Run &run);
std::unique_ptr<FrameWriter> MakeSigrokWriter(const std::string &path, const Run &run);
std::unique_ptr<FrameWriter> MakeHdf5Writer(const std::string &path, const Run &run);

// "2026-12-24T11:47:32.123456789Z".
std::string UtcText(int64_t utcNanoseconds);

// The run's metadata as a JSON object (CSV) and as INI lines (sigrok).
std::string RunJson(const Run &run, uint64_t framesMissed, bool closed);

// path without a final ".csv" / ".sr" (any case), for the names beside it.
std::string StemOf(const std::string &path, const char *extension);

// STEM-NNNNNN.sr.
std::string SigrokFrameName(const std::string &path, uint64_t frameNumber);

}  // namespace rec
