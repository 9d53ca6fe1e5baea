// CSV: one row per sample of every frame (of a stream: per sample, numbered
// from the stream's start), a row per frame (block) in the frames file beside
// it, and the run's metadata as JSON. Frames are appended whole; a
// failed frame is cut back off both CSV files, so that every reader sees
// complete frames only.

#include <cerrno>
#include <charconv>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <vector>

#include "recording/file_sink.h"
#include "recording/frame_writer.h"

namespace rec {
namespace {

// Enough digits that every volt value of an 8-bit code and every sample time
// comes back as the value written, to the precision of the scale.
constexpr int kSignificantDigits = 9;
constexpr uint32_t kTabledCodes = 256;

void AppendNumber(std::string &out, double value) {
    char text[32];
    const auto result =
        std::to_chars(text, text + sizeof text, value, std::chars_format::general, kSignificantDigits);
    out.append(text, result.ptr);
}

class CsvWriter final : public FrameWriter {
public:
    CsvWriter(const std::string &path, const Run &run)
        : run_(run),
          dataPath_(path),
          framesPath_(StemOf(path, ".csv") + ".frames.csv"),
          metaPath_(StemOf(path, ".csv") + ".meta.json") {
        for (int ch = 0; ch < REC_CHANNELS; ++ch) {
            for (uint32_t code = 0; code < kTabledCodes; ++code) {
                std::string text = ",";
                AppendNumber(text, run.Volts(ch, static_cast<uint16_t>(code)));
                volts_[ch][code] = text;
            }
        }
    }

    bool Open(Error &error) override {
        for (const std::string *p : {&dataPath_, &framesPath_, &metaPath_}) {
            if (!PathExists(*p)) continue;
            if (!run_.replace) {
                return error.Set(REC_ERR_EXISTS, "refusing to replace " + *p + ": it exists", *p,
                                 EEXIST);
            }
            if (!RemoveFile(*p)) return error.System("cannot remove", *p, errno);
        }
        std::string header = run_.stream ? "sample,time_s" : "frame,time_s";
        for (int ch = 0; ch < REC_CHANNELS; ++ch) {
            if (run_.enabled(ch)) header += std::string(",") + run_.channels[ch].name + "_V";
        }
        header += "\n";
        const std::string framesHeader =
            run_.stream ? "block,utc,utc_ns,monotonic_s,first_sample,samples\n"
                        : "frame,utc,utc_ns,monotonic_s,trigger_index,samples\n";
        const std::string meta = RunJson(run_, 0, false);
        if (data_.Create(dataPath_, error) && data_.Write(header.data(), header.size(), error) &&
            frames_.Create(framesPath_, error) &&
            frames_.Write(framesHeader.data(), framesHeader.size(), error) &&
            WriteFileWhole(metaPath_, meta.data(), meta.size(), false, error)) {
            return true;
        }
        RemoveAll();
        return false;
    }

    bool Write(const FrameView &frame, Error &error) override {
        const uint64_t dataBefore = data_.size();
        const uint64_t framesBefore = frames_.size();
        FormatFrame(frame);
        if (data_.Write(rows_.data(), rows_.size(), error) &&
            frames_.Write(frameRow_.data(), frameRow_.size(), error)) {
            streamSamples_ += frame.sampleCount;
            return true;
        }
        Error ignored;
        data_.Truncate(dataBefore, ignored);
        frames_.Truncate(framesBefore, ignored);
        return false;
    }

    bool Close(uint64_t framesMissed, Error &error) override {
        bool ok = data_.Close(error);
        ok = frames_.Close(error) && ok;
        const std::string meta = RunJson(run_, framesMissed, true);
        ok = WriteFileWhole(metaPath_, meta.data(), meta.size(), true, error) && ok;
        return ok;
    }

    uint64_t bytesWritten() const override { return data_.size() + frames_.size(); }
    uint64_t filesWritten() const override { return 3; }

private:
    void FormatFrame(const FrameView &frame) {
        char number[24];
        const auto end = std::to_chars(number, number + sizeof number, frame.frameNumber).ptr;
        const std::string prefix(number, end);
        rows_.clear();
        rows_.reserve(static_cast<size_t>(frame.sampleCount) * 48);
        // A frame's time counts from its trigger, a stream's from its start.
        const double origin = run_.stream ? -static_cast<double>(streamSamples_) : frame.triggerIndex;
        if (!run_.stream) TimesFromTrigger(frame.triggerIndex);
        for (uint32_t i = 0; i < frame.sampleCount; ++i) {
            if (run_.stream) {
                const auto last = std::to_chars(number, number + sizeof number, streamSamples_ + i).ptr;
                rows_.append(number, last);
                rows_ += ',';
                AppendNumber(rows_, (static_cast<double>(i) - origin) * run_.sampleIntervalSeconds);
            } else {
                rows_ += prefix;
                rows_.append(times_, timeStarts_[i], timeStarts_[i + 1] - timeStarts_[i]);
            }
            for (int ch = 0; ch < REC_CHANNELS; ++ch) {
                if (!run_.enabled(ch)) continue;
                const uint16_t code = frame.codes[ch][i];
                if (code < kTabledCodes) {
                    rows_ += volts_[ch][code];
                } else {
                    rows_ += ',';
                    AppendNumber(rows_, run_.Volts(ch, code));
                }
            }
            rows_ += '\n';
        }
        char row[256];
        std::snprintf(row, sizeof row, "%s,%s,%" PRId64 ",%.9f,%" PRIu32 ",%" PRIu32 "\n",
                      prefix.c_str(), UtcText(frame.utcNanoseconds).c_str(), frame.utcNanoseconds,
                      frame.monotonicSeconds, frame.triggerIndex, frame.sampleCount);
        if (run_.stream) {
            std::snprintf(row, sizeof row, "%s,%s,%" PRId64 ",%.9f,%" PRIu64 ",%" PRIu32 "\n",
                          prefix.c_str(), UtcText(frame.utcNanoseconds).c_str(),
                          frame.utcNanoseconds, frame.monotonicSeconds, streamSamples_,
                          frame.sampleCount);
        }
        frameRow_ = row;
    }

    // The time column of a frame, ",TIME" per sample: the same for every
    // frame with the same trigger index, so it is formatted once for it.
    void TimesFromTrigger(uint32_t triggerIndex) {
        if (timesTrigger_ == static_cast<int64_t>(triggerIndex)) return;
        times_.clear();
        timeStarts_.assign(1, 0);
        for (uint32_t i = 0; i < run_.samplesPerFrame; ++i) {
            times_ += ',';
            AppendNumber(times_, (static_cast<double>(i) - triggerIndex) * run_.sampleIntervalSeconds);
            timeStarts_.push_back(times_.size());
        }
        timesTrigger_ = triggerIndex;
    }

    void RemoveAll() {
        data_.Abandon();
        frames_.Abandon();
        for (const OutFile *f : {&data_, &frames_}) {
            if (!f->path().empty()) RemoveFile(f->path());
        }
    }

    Run run_;
    std::string dataPath_, framesPath_, metaPath_;
    OutFile data_, frames_;
    std::string volts_[REC_CHANNELS][kTabledCodes];
    std::string rows_, frameRow_;
    uint64_t streamSamples_ = 0;  // samples of the stream written so far
    std::string times_;
    std::vector<size_t> timeStarts_;
    int64_t timesTrigger_ = -1;  // the trigger index times_ was made for
};

}  // namespace

std::unique_ptr<FrameWriter> MakeCsvWriter(const std::string &path, const Run &run) {
    return std::make_unique<CsvWriter>(path, run);
}

}  // namespace rec
