// sigrok session files, one per frame: a session holds one capture at one
// sample rate, and a frame is one capture. A stream is one capture too, cut
// into parts of kStreamPartSamples: each part is kept in memory and written as
// a session file of its own once full (the last one at the close), the first
// at the path itself, the later ones at STEM-NNNNNN.sr with the part's number,
// so that a full disk leaves every complete part. Each file is a zip laid out as
// libsigrok writes one (version 2): "version", "metadata" (a key file),
// logic channel TRIG high on the trigger sample in "logic-1-1", each analog
// channel as little-endian float32 volts in "analog-1-N-1", where N counts
// on from the logic channel. A member "recording.ini" carries what the
// session format has no key for. The zip is built in memory and the file
// appears whole or not at all.
#include <dirent.h>
#include <sys/stat.h>
#include <zip.h>

#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "recording/file_sink.h"
#include "recording/frame_writer.h"

namespace rec {
namespace {

// The key file's format level: analog channels in session files are read by
// libsigrok from this release on.
constexpr const char *kSigrokFormatVersion = "0.5.2";
constexpr const char *kTriggerChannelName = "TRIG";
// Samples of an analog channel per member, as libsigrok splits its own.
constexpr size_t kChunkSamples = size_t{1} << 20;
// Samples of a stream's part: a minute of roll points in real time at
// 100 ms/div (60 blocks of 500), 240 KB a channel as float32. What a full
// disk can cost of a stream is the part under way.
constexpr uint64_t kStreamPartSamples = 30000;

struct Member {
    std::string name;
    const void *data;
    size_t size;
};

std::string SampleRateText(uint64_t hz) {
    char text[48];
    if (hz % 1000000000 == 0) {
        std::snprintf(text, sizeof text, "%" PRIu64 " GHz", hz / 1000000000);
    } else if (hz % 1000000 == 0) {
        std::snprintf(text, sizeof text, "%" PRIu64 " MHz", hz / 1000000);
    } else if (hz % 1000 == 0) {
        std::snprintf(text, sizeof text, "%" PRIu64 " kHz", hz / 1000);
    } else {
        std::snprintf(text, sizeof text, "%" PRIu64 " Hz", hz);
    }
    return text;
}

std::string Number(double value) {
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

std::string FolderOf(const std::string &path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string &path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The files STEM-digits.sr in the folder of path, as paths beside it: the
// names of a recording's frames and of a stream's later parts.
std::vector<std::string> NumberedFiles(const std::string &path) {
    const std::string folder = FolderOf(path);
    const std::string prefix = NameOf(StemOf(path, ".sr")) + "-";
    std::vector<std::string> found;
    DIR *dir = ::opendir(folder.c_str());
    if (!dir) return found;
    while (const dirent *entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.size() <= prefix.size() + 3 || name.compare(0, prefix.size(), prefix) != 0 ||
            name.compare(name.size() - 3, 3, ".sr") != 0) {
            continue;
        }
        bool digits = true;
        for (size_t i = prefix.size(); i < name.size() - 3; ++i) {
            digits = digits && name[i] >= '0' && name[i] <= '9';
        }
        if (digits) found.push_back((path.find('/') == std::string::npos ? "" : folder + "/") + name);
    }
    ::closedir(dir);
    return found;
}

// true when file is a name this writer gives beside path: the number in six
// digits, more only where it needs them (SigrokFrameName).
bool IsWrittenName(const std::string &file, const std::string &path) {
    const size_t dash = file.rfind('-');
    const std::string digits = file.substr(dash + 1, file.size() - dash - 4);
    if (digits.empty() || digits.size() > 20) return false;
    errno = 0;
    const unsigned long long number = std::strtoull(digits.c_str(), nullptr, 10);
    return errno == 0 && SigrokFrameName(path, number) == file;
}

bool IsFileOrLink(const std::string &path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && (S_ISREG(info.st_mode) || S_ISLNK(info.st_mode));
}

// true when path is a stream's first part as this library writes one: a
// session file whose recording.ini starts with the library's line and says
// layout=stream.
bool IsStreamFile(const std::string &path) {
    int openError = 0;
    zip_t *zip = zip_open(path.c_str(), ZIP_RDONLY, &openError);
    if (!zip) return false;
    std::string ini;
    if (zip_file_t *member = zip_fopen(zip, "recording.ini", 0)) {
        char head[256];
        const zip_int64_t n = zip_fread(member, head, sizeof head);
        if (n > 0) ini.assign(head, static_cast<size_t>(n));
        zip_fclose(member);
    }
    zip_discard(zip);
    return ini.rfind("[recording]\nlibrary=SdkRecording ", 0) == 0 &&
           ini.find("\nlayout=stream\n") != std::string::npos;
}

// Replacing: the files of the recording being replaced go before the new one
// writes any, so that none of an older, longer recording is left to be read
// as part of it. Only the names the writer gives (and, for a recording of
// frames, path itself where an earlier stream wrote it), only files and links
// (a link itself, never what it names); anything else is left alone.
bool RemoveEarlierFiles(const std::string &path, bool stream, Error &error) {
    for (const std::string &file : NumberedFiles(path)) {
        if (!IsWrittenName(file, path) || !IsFileOrLink(file)) continue;
        if (!RemoveFile(file)) return error.System("cannot remove", file, errno);
    }
    // A stream writes its first part at path itself; frames never do.
    if (!stream && IsFileOrLink(path) && IsStreamFile(path) && !RemoveFile(path)) {
        return error.System("cannot remove", path, errno);
    }
    return true;
}

class SigrokWriter final : public FrameWriter {
public:
    SigrokWriter(const std::string &path, const Run &run)
        : path_(path),
          run_(run),
          rateHz_(static_cast<uint64_t>(std::llround(1.0 / run.sampleIntervalSeconds))),
          logicChannels_(run.sigrokTriggerChannel && !run.stream ? 1 : 0) {}

    bool Open(Error &error) override {
        if (rateHz_ < 1) {
            return error.Set(REC_ERR_ARGUMENT,
                             "sigrok session files need a sample rate of at least 1 Hz; the "
                             "sample interval " + Number(run_.sampleIntervalSeconds) + " s is longer");
        }
        if (!run_.replace && run_.stream && PathExists(path_)) {
            return error.Set(REC_ERR_EXISTS, "refusing to replace " + path_ + ": it exists", path_,
                             EEXIST);
        }
        if (!run_.replace) {  // a stream's later parts have the frames' names
            const std::vector<std::string> existing = NumberedFiles(path_);
            if (!existing.empty()) {
                return error.Set(REC_ERR_EXISTS, "refusing to replace " + existing[0] + ": it exists",
                                 existing[0], EEXIST);
            }
        } else if (!RemoveEarlierFiles(path_, run_.stream, error)) {
            return false;
        }
        metadata_ = KeyFile();
        logic_.assign(run_.samplesPerFrame, 0);
        for (int ch = 0; ch < REC_CHANNELS; ++ch) {
            if (run_.enabled(ch)) analog_[ch].resize(run_.samplesPerFrame);
        }
        return true;
    }

    bool Write(const FrameView &frame, Error &error) override {
        if (run_.stream) return KeepBlock(frame, error);
        const std::string name = SigrokFrameName(path_, frame.frameNumber);
        ConvertFrame(frame);
        const std::string ini = RecordingIni(frame);
        std::vector<Member> members = CommonMembers();
        if (logicChannels_) members.push_back({"logic-1-1", logic_.data(), logic_.size()});
        int index = logicChannels_;
        for (int ch = 0; ch < REC_CHANNELS; ++ch) {
            if (!run_.enabled(ch)) continue;
            members.push_back({"analog-1-" + std::to_string(++index) + "-1", analog_[ch].data(),
                               analog_[ch].size() * sizeof(float)});
        }
        members.push_back({"recording.ini", ini.data(), ini.size()});
        std::vector<uint8_t> archive;
        const bool built = BuildArchive(members, archive, name, error);
        logic_[frame.triggerIndex] = 0;
        if (!built) return false;
        if (!WriteFileWhole(name, archive.data(), archive.size(), run_.replace, error)) return false;
        bytes_ += archive.size();
        ++files_;
        return true;
    }

    // A stream's last part (the first, when no part is written yet, even if
    // empty) goes to its file; after a failure the parts before it stay.
    bool Close(uint64_t framesMissed, Error &error) override {
        if (!run_.stream || streamFailed_) return true;
        if (partSamples_ == 0 && files_ > 0) return true;  // the last part was full
        return WritePart(&framesMissed, error);
    }
    uint64_t bytesWritten() const override { return bytes_; }
    uint64_t filesWritten() const override { return files_; }
    uint64_t framesInFiles(uint64_t written) const override {
        return run_.stream ? blocksInFiles_ : written;
    }

private:
    std::string KeyFile() const {
        std::string text = "[global]\nsigrok version=";
        text += kSigrokFormatVersion;
        text += "\n\n[device 1]";
        // libsigrok numbers the analog channels on from the logic ones it has
        // counted, so "total probes" comes before "total analog".
        if (logicChannels_) text += "\ncapturefile=logic-1\ntotal probes=1";
        text += "\nsamplerate=" + SampleRateText(rateHz_);
        int analog = 0;
        for (int ch = 0; ch < REC_CHANNELS; ++ch) analog += run_.enabled(ch) ? 1 : 0;
        text += "\ntotal analog=" + std::to_string(analog);
        if (logicChannels_) text += std::string("\nprobe1=") + kTriggerChannelName;
        int index = logicChannels_;
        for (int ch = 0; ch < REC_CHANNELS; ++ch) {
            if (!run_.enabled(ch)) continue;
            text += "\nanalog" + std::to_string(++index) + "=" + run_.channels[ch].name;
        }
        if (logicChannels_) text += "\nunitsize=1";
        text += "\n";
        return text;
    }

    void ConvertFrame(const FrameView &frame) {
        logic_[frame.triggerIndex] = 1;
        for (int ch = 0; ch < REC_CHANNELS; ++ch) {
            if (!run_.enabled(ch)) continue;
            const uint16_t *codes = frame.codes[ch];
            float *out = analog_[ch].data();
            for (uint32_t i = 0; i < run_.samplesPerFrame; ++i) {
                // Little-endian float32 on every target this library builds for.
                out[i] = static_cast<float>(run_.Volts(ch, codes[i]));
            }
        }
    }

    std::string RecordingIni(const FrameView &frame) const {
        std::string text = "[recording]\nlibrary=SdkRecording ";
        text += recVersion();
        text += "\nframe=" + std::to_string(frame.frameNumber);
        text += "\nutc=" + UtcText(frame.utcNanoseconds);
        text += "\nutc_ns=" + std::to_string(frame.utcNanoseconds);
        text += "\nmonotonic_s=" + Number(frame.monotonicSeconds);
        text += "\ntrigger_index=" + std::to_string(frame.triggerIndex);
        text += "\nsamples=" + std::to_string(run_.samplesPerFrame);
        text += "\nsample_interval_s=" + Number(run_.sampleIntervalSeconds);
        text += "\nstart_utc=" + UtcText(run_.startUtcNanoseconds);
        text += "\n";
        return text + RunSections();
    }

    // The channels' scales, the run's metadata and calibration.
    std::string RunSections() const {
        std::string text;
        for (int ch = 0; ch < REC_CHANNELS; ++ch) {
            if (!run_.enabled(ch)) continue;
            text += std::string("\n[channel ") + run_.channels[ch].name + "]\nunits=V";
            text += "\nvolts_per_code=" + Number(run_.channels[ch].voltsPerCode);
            text += "\nzero_code=" + Number(run_.channels[ch].zeroCode) + "\n";
        }
        text += "\n[metadata]\n";
        for (const auto &[key, value] : run_.metadata) text += key + "=" + value + "\n";
        text += "\n[calibration]\nwords=";
        for (size_t i = 0; i < run_.calibration.size(); ++i) {
            if (i) text += ' ';
            text += std::to_string(run_.calibration[i]);
        }
        text += "\n";
        return text;
    }

    std::vector<Member> CommonMembers() const {
        static const char kVersion[] = "2";
        return {{"version", kVersion, 1}, {"metadata", metadata_.data(), metadata_.size()}};
    }

    bool KeepBlock(const FrameView &frame, Error &error) {
        if (streamFailed_) return error.Set(REC_ERR_FAILED, "the stream stopped", path_);
        try {
            for (int ch = 0; ch < REC_CHANNELS; ++ch) {
                if (!run_.enabled(ch)) continue;
                for (uint32_t i = 0; i < frame.sampleCount; ++i) {
                    stream_[ch].push_back(static_cast<float>(run_.Volts(ch, frame.codes[ch][i])));
                }
            }
            char row[160];
            std::snprintf(row, sizeof row, "%" PRIu64 ",%s,%" PRId64 ",%.9f,%" PRIu64 ",%" PRIu32 "\n",
                          frame.frameNumber, UtcText(frame.utcNanoseconds).c_str(),
                          frame.utcNanoseconds, frame.monotonicSeconds, streamSamples_,
                          frame.sampleCount);
            blocks_ += row;
        } catch (const std::bad_alloc &) {
            streamFailed_ = true;
            return error.Set(REC_ERR_MEMORY, "not enough memory to keep the stream for " + path_,
                             path_);
        }
        streamSamples_ += frame.sampleCount;
        partSamples_ += frame.sampleCount;
        ++partBlocks_;
        if (partSamples_ >= kStreamPartSamples && !WritePart(nullptr, error)) {
            streamFailed_ = true;
            return false;
        }
        return true;
    }

    // part 1 at the path, part N at STEM-NNNNNN.sr.
    std::string PartName(uint64_t part) const {
        return part == 1 ? path_ : SigrokFrameName(path_, part);
    }

    // Writes the samples kept since the last part as the next part's file;
    // framesMissed: the run's total, for the last part (NULL for the others).
    bool WritePart(const uint64_t *framesMissed, Error &error) {
        const uint64_t part = files_ + 1;
        const std::string name = PartName(part);
        std::vector<Member> members = CommonMembers();
        int index = 0;
        for (int ch = 0; ch < REC_CHANNELS; ++ch) {
            if (!run_.enabled(ch)) continue;
            ++index;
            const std::vector<float> &values = stream_[ch];
            for (size_t at = 0, chunk = 1; at < values.size(); at += kChunkSamples, ++chunk) {
                const size_t n = std::min(kChunkSamples, values.size() - at);
                members.push_back({"analog-1-" + std::to_string(index) + "-" + std::to_string(chunk),
                                   values.data() + at, n * sizeof(float)});
            }
        }
        const std::string ini = StreamIni(part, framesMissed);
        members.push_back({"recording.ini", ini.data(), ini.size()});
        members.push_back({"blocks.csv", blocks_.data(), blocks_.size()});
        std::vector<uint8_t> archive;
        if (!BuildArchive(members, archive, name, error) ||
            !WriteFileWhole(name, archive.data(), archive.size(), run_.replace, error)) {
            return false;
        }
        bytes_ += archive.size();
        ++files_;
        blocksInFiles_ += partBlocks_;
        partFirstSample_ = streamSamples_;
        partSamples_ = 0;
        partBlocks_ = 0;
        for (std::vector<float> &values : stream_) values.clear();
        blocks_.resize(std::strlen(kBlocksHeader));
        return true;
    }

    std::string StreamIni(uint64_t part, const uint64_t *framesMissed) const {
        std::string text = "[recording]\nlibrary=SdkRecording ";
        text += recVersion();
        text += "\nlayout=stream\npart=" + std::to_string(part);
        text += "\nfirst_sample=" + std::to_string(partFirstSample_);
        text += "\nsamples=" + std::to_string(partSamples_);
        if (framesMissed) {  // the last part: the run's totals
            text += "\nparts=" + std::to_string(part);
            text += "\nstream_samples=" + std::to_string(streamSamples_);
            text += "\nframes_missed=" + std::to_string(*framesMissed);
        }
        text += "\nsample_interval_s=" + Number(run_.sampleIntervalSeconds);
        text += "\nstart_utc=" + UtcText(run_.startUtcNanoseconds) + "\n";
        return text + RunSections();
    }

    bool BuildArchive(const std::vector<Member> &members, std::vector<uint8_t> &archive,
                      const std::string &name, Error &error) {
        zip_error_t zerr;
        zip_error_init(&zerr);
        zip_source_t *memory = zip_source_buffer_create(nullptr, 0, 0, &zerr);
        zip_t *zip = memory ? zip_open_from_source(memory, ZIP_TRUNCATE, &zerr) : nullptr;
        if (!zip) {
            const std::string why = zip_error_strerror(&zerr);
            if (memory) zip_source_free(memory);
            zip_error_fini(&zerr);
            return error.Set(REC_ERR_FORMAT, "cannot build " + name + ": " + why, name);
        }
        zip_error_fini(&zerr);
        zip_source_keep(memory);
        bool ok = true;
        for (const Member &m : members) ok = ok && Add(zip, m.name.c_str(), m.data, m.size);
        if (!ok || zip_close(zip) != 0) {
            const std::string why = zip_strerror(zip);
            zip_discard(zip);
            zip_source_free(memory);
            return error.Set(REC_ERR_FORMAT, "cannot build " + name + ": " + why, name);
        }
        ok = ReadOut(memory, archive);
        zip_source_free(memory);
        if (!ok) return error.Set(REC_ERR_FORMAT, "cannot build " + name + ": zip buffer", name);
        return true;
    }

    static bool Add(zip_t *zip, const char *member, const void *data, size_t size) {
        zip_source_t *source = zip_source_buffer(zip, data, size, 0);
        if (!source) return false;
        const zip_int64_t index = zip_file_add(zip, member, source, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            zip_source_free(source);
            return false;
        }
        // Stored: deflate would make a frame cost more than the USB takes to
        // bring the next one.
        return zip_set_file_compression(zip, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0) == 0;
    }

    static bool ReadOut(zip_source_t *memory, std::vector<uint8_t> &archive) {
        if (zip_source_open(memory) != 0) return false;
        bool ok = zip_source_seek(memory, 0, SEEK_END) == 0;
        const zip_int64_t size = ok ? zip_source_tell(memory) : -1;
        ok = ok && size >= 0 && zip_source_seek(memory, 0, SEEK_SET) == 0;
        if (ok) {
            archive.resize(static_cast<size_t>(size));
            ok = zip_source_read(memory, archive.data(), static_cast<zip_uint64_t>(size)) == size;
        }
        zip_source_close(memory);
        return ok;
    }

    std::string path_;
    Run run_;
    uint64_t rateHz_;
    int logicChannels_;
    std::string metadata_;
    std::vector<uint8_t> logic_;
    std::vector<float> analog_[REC_CHANNELS];
    uint64_t bytes_ = 0, files_ = 0;
    std::vector<float> stream_[REC_CHANNELS];
    static constexpr const char *kBlocksHeader = "block,utc,utc_ns,monotonic_s,first_sample,samples\n";
    std::string blocks_ = kBlocksHeader;
    uint64_t streamSamples_ = 0;    // the stream's samples taken
    uint64_t partFirstSample_ = 0;  // the part's first sample in the stream
    uint64_t partSamples_ = 0, partBlocks_ = 0;  // kept for the part under way
    uint64_t blocksInFiles_ = 0;    // blocks in the parts written
    bool streamFailed_ = false;
};

}  // namespace

std::unique_ptr<FrameWriter> MakeSigrokWriter(const std::string &path, const Run &run) {
    return std::make_unique<SigrokWriter>(path, run);
}

}  // namespace rec
