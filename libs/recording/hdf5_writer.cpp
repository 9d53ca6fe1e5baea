// HDF5: one dataset per channel (frames x samples, raw codes) with its scale
// as attributes, one row per frame in the per-frame datasets, the run's
// metadata and calibration as attributes. The file is flushed after every
// frame, so that it holds every complete frame if the process ends without
// closing it; a frame whose write fails is cut off again before the close.
//
// HDF5 must write metadata to close a file, and a file it cannot close is
// no file at all (and leaves the library in a state that fails at exit). So
// a reserve of disk space is held beside the file while it is written, and
// given back when the disk is full, so that the close still finds room.
#include <fcntl.h>
#include <hdf5.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "recording/file_sink.h"
#include "recording/frame_writer.h"

namespace rec {
namespace {

// Rows of the per-frame datasets in one chunk.
constexpr hsize_t kPerFrameChunkRows = 1024;
// Samples of a stream's channel in one chunk.
constexpr hsize_t kStreamChunkSamples = 8192;
// The close reserve: room for the metadata of the close (a few kilobytes:
// the totals' attributes, the object headers, the superblock) and for one
// frame, which a write that fails inside HDF5 writes once more before it is
// cut off. The chunk cache is off, so HDF5 holds no other frame to write.
constexpr uint64_t kReserveBaseBytes = 64u << 10;
constexpr uint64_t kReserveFrames = 1;
// Room a frame needs beyond its codes: chunk index and per-frame rows.
constexpr uint64_t kFrameOverheadBytes = 64u << 10;

// The serial HDF5 library is not thread-safe: every call goes under this lock.
std::mutex &Hdf5Lock() {
    static std::mutex lock;
    return lock;
}

// HDF5 prints its error stack unless told not to; the recorder reports
// errors itself. Nor does HDF5 close files at the process's exit: the writer
// closes its own, and a file whose close failed (its metadata could not be
// written) would make that exit-time cleanup crash.
void QuietHdf5() {
    static std::once_flag once;
    std::call_once(once, [] {
        H5dont_atexit();  // refused, harmlessly, when HDF5 is in use already
        H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);
    });
}

struct StackFinding {
    int sysErrno = 0;
    std::string detail;
};

herr_t FindErrno(unsigned, const H5E_error2_t *entry, void *data) {
    auto *finding = static_cast<StackFinding *>(data);
    if (!entry->desc) return 0;
    const char *at = std::strstr(entry->desc, "errno = ");
    if (at && finding->sysErrno == 0) finding->sysErrno = std::atoi(at + 8);
    if (finding->detail.empty()) finding->detail = entry->desc;
    return 0;
}

// What the error stack said at the first failure since the last report:
// every later HDF5 call (closing a dataspace) clears the stack.
StackFinding gNoted;
bool gHaveNoted = false;

// Keeps the current error stack's finding, when none is kept yet.
void NoteFailure() {
    if (gHaveNoted) return;
    gNoted = StackFinding{};
    H5Ewalk2(H5E_DEFAULT, H5E_WALK_DOWNWARD, FindErrno, &gNoted);
    gHaveNoted = !gNoted.detail.empty() || gNoted.sysErrno != 0;
}

// Turns the first failure's error stack into the recording's error: the
// system's message where a system call failed, else HDF5's own.
bool Hdf5Failure(const char *what, const std::string &path, Error &error) {
    NoteFailure();
    const StackFinding finding = gNoted;
    gHaveNoted = false;
    H5Eclear2(H5E_DEFAULT);
    if (finding.sysErrno != 0) return error.System(what, path, finding.sysErrno);
    return error.Set(REC_ERR_FORMAT,
                     std::string(what) + " " + path + ": HDF5: " +
                         (finding.detail.empty() ? "failed" : finding.detail),
                     path);
}

bool WriteStringAttribute(hid_t object, const char *name, const std::string &value) {
    const hid_t type = H5Tcopy(H5T_C_S1);
    H5Tset_size(type, H5T_VARIABLE);
    H5Tset_cset(type, H5T_CSET_UTF8);
    const hid_t space = H5Screate(H5S_SCALAR);
    const hid_t attribute = H5Acreate2(object, name, type, space, H5P_DEFAULT, H5P_DEFAULT);
    const char *text = value.c_str();
    const bool ok = attribute >= 0 && H5Awrite(attribute, type, &text) >= 0;
    if (!ok) NoteFailure();
    if (attribute >= 0) H5Aclose(attribute);
    H5Sclose(space);
    H5Tclose(type);
    return ok;
}

bool WriteAttribute(hid_t object, const char *name, hid_t type, const void *values,
                    hsize_t count = 0) {
    const hid_t space = count ? H5Screate_simple(1, &count, nullptr) : H5Screate(H5S_SCALAR);
    // An attribute that is already there (the close's totals) is replaced.
    if (H5Aexists(object, name) > 0) H5Adelete(object, name);
    const hid_t attribute = H5Acreate2(object, name, type, space, H5P_DEFAULT, H5P_DEFAULT);
    const bool ok = attribute >= 0 && H5Awrite(attribute, type, values) >= 0;
    if (!ok) NoteFailure();
    if (attribute >= 0) H5Aclose(attribute);
    H5Sclose(space);
    return ok;
}

// A dataset that grows by one row per frame: rows x columns (columns 0: 1-D).
hid_t CreateGrowing(hid_t file, const char *name, hid_t type, hsize_t columns, hsize_t chunkRows) {
    const int rank = columns ? 2 : 1;
    const hsize_t dims[2] = {0, columns};
    const hsize_t maxDims[2] = {H5S_UNLIMITED, columns};
    const hsize_t chunk[2] = {chunkRows, columns};
    const hid_t space = H5Screate_simple(rank, dims, maxDims);
    const hid_t properties = H5Pcreate(H5P_DATASET_CREATE);
    H5Pset_chunk(properties, rank, chunk);
    // Without a chunk cache each row goes to the file in its H5Dwrite, and a
    // write that fails leaves no chunk half-entered in the dataset's index.
    const hid_t access = H5Pcreate(H5P_DATASET_ACCESS);
    H5Pset_chunk_cache(access, 0, 0, 1.0);
    const hid_t dataset = H5Dcreate2(file, name, type, space, H5P_DEFAULT, properties, access);
    H5Pclose(access);
    H5Pclose(properties);
    H5Sclose(space);
    return dataset;
}

// Writes one row (row index `row`) of a growing dataset already extended to it.
bool WriteRow(hid_t dataset, hid_t memoryType, hsize_t row, hsize_t columns, const void *values) {
    const int rank = columns ? 2 : 1;
    const hsize_t start[2] = {row, 0};
    const hsize_t count[2] = {1, columns};
    const hid_t fileSpace = H5Dget_space(dataset);
    const hid_t memorySpace = H5Screate_simple(rank, count, nullptr);
    bool ok = fileSpace >= 0 &&
              H5Sselect_hyperslab(fileSpace, H5S_SELECT_SET, start, nullptr, count, nullptr) >= 0 &&
              H5Dwrite(dataset, memoryType, memorySpace, fileSpace, H5P_DEFAULT, values) >= 0;
    if (!ok) NoteFailure();
    H5Sclose(memorySpace);
    if (fileSpace >= 0) H5Sclose(fileSpace);
    return ok;
}

// Writes values[0 .. n) at start of a one-dimensional dataset already
// extended over them.
bool WriteSpan(hid_t dataset, hid_t memoryType, hsize_t start, hsize_t n, const void *values) {
    const hid_t fileSpace = H5Dget_space(dataset);
    const hid_t memorySpace = H5Screate_simple(1, &n, nullptr);
    bool ok = fileSpace >= 0 &&
              H5Sselect_hyperslab(fileSpace, H5S_SELECT_SET, &start, nullptr, &n, nullptr) >= 0 &&
              H5Dwrite(dataset, memoryType, memorySpace, fileSpace, H5P_DEFAULT, values) >= 0;
    if (!ok) NoteFailure();
    H5Sclose(memorySpace);
    if (fileSpace >= 0) H5Sclose(fileSpace);
    return ok;
}

bool SetRows(hid_t dataset, hsize_t rows, hsize_t columns) {
    const hsize_t dims[2] = {rows, columns};
    return H5Dset_extent(dataset, dims) >= 0;
}

class Hdf5Writer final : public FrameWriter {
public:
    Hdf5Writer(const std::string &path, const Run &run) : path_(path), run_(run) {}
    ~Hdf5Writer() override {
        std::lock_guard<std::mutex> guard(Hdf5Lock());
        GiveBackReserve();
        CloseHandles();
    }

    bool Open(Error &error) override {
        std::lock_guard<std::mutex> guard(Hdf5Lock());
        QuietHdf5();
        if (PathExists(path_)) {
            if (!run_.replace) {
                return error.Set(REC_ERR_EXISTS, "refusing to replace " + path_ + ": it exists",
                                 path_, EEXIST);
            }
            if (::unlink(path_.c_str()) != 0) return error.System("cannot remove", path_, errno);
        }
        file_ = H5Fcreate(path_.c_str(), H5F_ACC_EXCL, H5P_DEFAULT, H5P_DEFAULT);
        if (file_ < 0) {
            Hdf5Failure("cannot create", path_, error);
            return false;
        }
        if (!TakeReserve(error)) {
            CloseHandles();
            ::unlink(path_.c_str());
            return false;
        }
        if (!CreateLayout() || H5Fflush(file_, H5F_SCOPE_LOCAL) < 0) {
            Hdf5Failure("cannot write", path_, error);
            GiveBackReserve();
            CloseHandles();
            ::unlink(path_.c_str());
            return false;
        }
        return true;
    }

    bool Write(const FrameView &frame, Error &error) override {
        std::lock_guard<std::mutex> guard(Hdf5Lock());
        const hsize_t row = frames_;
        // A frame that cannot fit is refused before HDF5 starts on it: a
        // write that fails inside HDF5 is the path to avoid (HDF5 1.10 keeps
        // the chunk's buffer then), though it is handled below.
        uint64_t available = 0;
        if (!RoomForFrame(available)) {
            GiveBackReserve();
            error.System("cannot write", path_, ENOSPC);
            error.message += " (a frame needs " + KiB(FrameNeeds()) + ", " + KiB(available) +
                             " were free beside the " + KiB(ReserveBytes()) +
                             " held back to close the file)";
            return false;
        }
        if (WriteFrameRows(frame, row) && H5Fflush(file_, H5F_SCOPE_LOCAL) >= 0) {
            ++frames_;
            streamSamples_ += frame.sampleCount;
            return true;
        }
        Hdf5Failure("cannot write", path_, error);
        GiveBackReserve();
        // The frame that failed leaves no row behind. HDF5 cuts a dataset
        // back only over chunks it holds, so the row is written once more
        // (with the reserve's room) and flushed to give every dataset its
        // chunk, then cut.
        WriteFrameRows(frame, row);
        H5Fflush(file_, H5F_SCOPE_LOCAL);
        bool cut = true;
        for (int ch = 0; ch < REC_CHANNELS; ++ch) {
            if (channel_[ch] < 0) continue;
            cut = (run_.stream ? SetRows(channel_[ch], streamSamples_, 0)
                               : SetRows(channel_[ch], row, run_.samplesPerFrame)) &&
                  cut;
        }
        for (hid_t d : {frameNumber_, utc_, monotonic_, trigger_}) cut = SetRows(d, row, 0) && cut;
        H5Eclear2(H5E_DEFAULT);
        if (!cut) error.message += "; the failed frame could not be cut off every dataset";
        return false;
    }

    bool Close(uint64_t framesMissed, Error &error) override {
        std::lock_guard<std::mutex> guard(Hdf5Lock());
        if (file_ < 0) return true;
        const uint64_t written = frames_;
        const int32_t closed = 1;
        GiveBackReserve();
        bool ok = WriteAttribute(file_, "frames_written", H5T_NATIVE_UINT64, &written) &&
                  WriteAttribute(file_, "frames_missed", H5T_NATIVE_UINT64, &framesMissed) &&
                  WriteAttribute(file_, "closed", H5T_NATIVE_INT32, &closed) &&
                  (!run_.stream ||
                   WriteAttribute(file_, "samples_written", H5T_NATIVE_UINT64, &streamSamples_));
        if (!ok) Hdf5Failure("cannot write", path_, error);
        if (!CloseHandles()) {
            ok = false;
            Hdf5Failure("cannot close", path_, error);
        }
        if (!ok && !ReadableAgain()) {
            // HDF5 could not finish the file: a file no reader opens is no
            // recording, so it goes, and the message says so.
            ::unlink(path_.c_str());
            removed_ = true;
            error.message += "; the HDF5 file could not be closed valid and was removed";
        }
        bytes_ = FileSize();
        return ok;
    }

    uint64_t bytesWritten() const override { return file_ >= 0 ? FileSizeOpen() : bytes_; }
    uint64_t filesWritten() const override { return removed_ ? 0 : 1; }
    bool removedOnClose() const override { return removed_; }

private:
    bool CreateLayout() {
        bool ok = true;
        const hsize_t samples = run_.samplesPerFrame;
        for (int ch = 0; ok && ch < REC_CHANNELS; ++ch) {
            if (!run_.enabled(ch)) continue;
            const RecChannel &c = run_.channels[ch];
            channel_[ch] = run_.stream
                               ? CreateGrowing(file_, c.name, H5T_STD_U16LE, 0, kStreamChunkSamples)
                               : CreateGrowing(file_, c.name, H5T_STD_U16LE, samples, 1);
            ok = channel_[ch] >= 0 &&
                 WriteAttribute(channel_[ch], "volts_per_code", H5T_NATIVE_DOUBLE, &c.voltsPerCode) &&
                 WriteAttribute(channel_[ch], "zero_code", H5T_NATIVE_DOUBLE, &c.zeroCode) &&
                 WriteStringAttribute(channel_[ch], "units", "V") &&
                 WriteStringAttribute(channel_[ch], "conversion",
                                      "volts = (code - zero_code) * volts_per_code") &&
                 WriteAttribute(channel_[ch], "sample_interval_s", H5T_NATIVE_DOUBLE,
                                &run_.sampleIntervalSeconds);
        }
        if (!ok) return false;
        // A stream's blocks carry their first sample where frames carry their trigger.
        frameNumber_ = CreateGrowing(file_, run_.stream ? "block_number" : "frame_number",
                                     H5T_STD_U64LE, 0, kPerFrameChunkRows);
        utc_ = CreateGrowing(file_, "utc_ns", H5T_STD_I64LE, 0, kPerFrameChunkRows);
        monotonic_ = CreateGrowing(file_, "monotonic_s", H5T_IEEE_F64LE, 0, kPerFrameChunkRows);
        trigger_ = run_.stream
                       ? CreateGrowing(file_, "first_sample", H5T_STD_U64LE, 0, kPerFrameChunkRows)
                       : CreateGrowing(file_, "trigger_index", H5T_STD_U32LE, 0, kPerFrameChunkRows);
        if (frameNumber_ < 0 || utc_ < 0 || monotonic_ < 0 || trigger_ < 0) return false;
        ok = WriteStringAttribute(utc_, "units", "ns since 1970-01-01T00:00:00Z") &&
             WriteStringAttribute(monotonic_, "units", "s since the start of the recording") &&
             WriteStringAttribute(trigger_, "units",
                                  run_.stream ? "index of the block's first sample in the stream"
                                              : "sample index of the trigger in the frame");

        const double rate = 1.0 / run_.sampleIntervalSeconds;
        const uint64_t zero = 0;
        const int32_t open = 0;
        ok = ok && WriteStringAttribute(file_, "recording", std::string("SdkRecording ") + recVersion()) &&
             WriteAttribute(file_, "sample_interval_s", H5T_NATIVE_DOUBLE, &run_.sampleIntervalSeconds) &&
             WriteAttribute(file_, "sample_rate_hz", H5T_NATIVE_DOUBLE, &rate) &&
             WriteAttribute(file_, "samples_per_frame", H5T_NATIVE_UINT32, &run_.samplesPerFrame) &&
             WriteStringAttribute(file_, "layout", run_.stream ? "stream" : "frames") &&
             WriteStringAttribute(file_, "start_utc", UtcText(run_.startUtcNanoseconds)) &&
             WriteAttribute(file_, "start_utc_ns", H5T_NATIVE_INT64, &run_.startUtcNanoseconds) &&
             WriteAttribute(file_, "frames_written", H5T_NATIVE_UINT64, &zero) &&
             WriteAttribute(file_, "frames_missed", H5T_NATIVE_UINT64, &zero) &&
             WriteAttribute(file_, "closed", H5T_NATIVE_INT32, &open);
        if (ok && !run_.calibration.empty()) {
            ok = WriteAttribute(file_, "calibration", H5T_NATIVE_UINT16, run_.calibration.data(),
                                run_.calibration.size());
        }
        if (!ok) return false;
        const hid_t group = H5Gcreate2(file_, "metadata", H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
        if (group < 0) return false;
        for (const auto &[key, value] : run_.metadata) {
            ok = ok && WriteStringAttribute(group, key.c_str(), value);
        }
        H5Gclose(group);
        return ok;
    }

    // Extends every dataset to row + 1 rows and writes the frame into row.
    bool WriteFrameRows(const FrameView &frame, hsize_t row) {
        const hsize_t samples = run_.samplesPerFrame;
        const hsize_t count = frame.sampleCount;
        bool ok = true;
        for (int ch = 0; ok && ch < REC_CHANNELS; ++ch) {
            if (channel_[ch] < 0) continue;
            if (run_.stream) {
                ok = SetRows(channel_[ch], streamSamples_ + count, 0) &&
                     WriteSpan(channel_[ch], H5T_NATIVE_UINT16, streamSamples_, count, frame.codes[ch]);
            } else {
                ok = SetRows(channel_[ch], row + 1, samples) &&
                     WriteRow(channel_[ch], H5T_NATIVE_UINT16, row, samples, frame.codes[ch]);
            }
        }
        if (run_.stream) {
            const uint64_t first = streamSamples_;
            return ok && SetRows(frameNumber_, row + 1, 0) &&
                   WriteRow(frameNumber_, H5T_NATIVE_UINT64, row, 0, &frame.frameNumber) &&
                   SetRows(utc_, row + 1, 0) &&
                   WriteRow(utc_, H5T_NATIVE_INT64, row, 0, &frame.utcNanoseconds) &&
                   SetRows(monotonic_, row + 1, 0) &&
                   WriteRow(monotonic_, H5T_NATIVE_DOUBLE, row, 0, &frame.monotonicSeconds) &&
                   SetRows(trigger_, row + 1, 0) &&
                   WriteRow(trigger_, H5T_NATIVE_UINT64, row, 0, &first);
        }
        return ok && SetRows(frameNumber_, row + 1, 0) &&
               WriteRow(frameNumber_, H5T_NATIVE_UINT64, row, 0, &frame.frameNumber) &&
               SetRows(utc_, row + 1, 0) &&
               WriteRow(utc_, H5T_NATIVE_INT64, row, 0, &frame.utcNanoseconds) &&
               SetRows(monotonic_, row + 1, 0) &&
               WriteRow(monotonic_, H5T_NATIVE_DOUBLE, row, 0, &frame.monotonicSeconds) &&
               SetRows(trigger_, row + 1, 0) &&
               WriteRow(trigger_, H5T_NATIVE_UINT32, row, 0, &frame.triggerIndex);
    }

    uint64_t FrameBytes() const {
        return uint64_t{run_.samplesPerFrame} * sizeof(uint16_t) * REC_CHANNELS;
    }
    uint64_t FrameNeeds() const { return FrameBytes() + kFrameOverheadBytes; }
    uint64_t ReserveBytes() const { return kReserveBaseBytes + kReserveFrames * FrameBytes(); }

    static std::string KiB(uint64_t bytes) { return std::to_string((bytes + 1023) / 1024) + " KiB"; }

    // Whether the file system has room for one more frame beside the
    // reserve; available: the bytes free, when known.
    bool RoomForFrame(uint64_t &available) const {
        struct statvfs info;
        if (::statvfs(reserveFolder_.c_str(), &info) != 0) return true;  // unknown: try
        available = uint64_t{info.f_bavail} * info.f_frsize;
        return available >= FrameNeeds();
    }

    // The reserve: a hidden file beside the recording with its blocks allocated.
    bool TakeReserve(Error &error) {
        reservePath_ = TemporaryPathBeside(path_);
        const size_t slash = path_.rfind('/');
        reserveFolder_ = slash == std::string::npos ? "." : slash == 0 ? "/" : path_.substr(0, slash);
        const uint64_t size = ReserveBytes();
        const int fd = ::open(reservePath_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            reservePath_.clear();
            return error.System("cannot create a reserve beside", path_, errno);
        }
        const int err = ::posix_fallocate(fd, 0, static_cast<off_t>(size));
        ::close(fd);
        if (err != 0) {
            GiveBackReserve();
            error.System("cannot reserve room for closing", path_, err);
            error.message += " (" + KiB(size) + " are held back while the file is written)";
            return false;
        }
        return true;
    }

    void GiveBackReserve() {
        if (reservePath_.empty()) return;
        ::unlink(reservePath_.c_str());
        reservePath_.clear();
    }

    bool CloseHandles() {
        bool ok = true;
        for (hid_t *d : {&channel_[0], &channel_[1], &frameNumber_, &utc_, &monotonic_, &trigger_}) {
            if (*d >= 0 && H5Dclose(*d) < 0) ok = false;
            *d = -1;
        }
        if (file_ >= 0) {
            if (H5Fclose(file_) < 0) ok = false;
            file_ = -1;
        }
        return ok;
    }

    bool ReadableAgain() const {
        const hid_t file = H5Fopen(path_.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
        if (file < 0) {
            H5Eclear2(H5E_DEFAULT);
            return false;
        }
        H5Fclose(file);
        return true;
    }

    uint64_t FileSizeOpen() const {
        std::lock_guard<std::mutex> guard(Hdf5Lock());
        hsize_t size = 0;
        return H5Fget_filesize(file_, &size) >= 0 ? size : 0;
    }

    uint64_t FileSize() const {
        struct stat info;
        return ::stat(path_.c_str(), &info) == 0 ? static_cast<uint64_t>(info.st_size) : 0;
    }

    std::string path_;
    Run run_;
    hid_t file_ = -1;
    hid_t channel_[REC_CHANNELS] = {-1, -1};
    hid_t frameNumber_ = -1, utc_ = -1, monotonic_ = -1, trigger_ = -1;
    std::string reservePath_, reserveFolder_;
    uint64_t frames_ = 0;         // frames (a stream: blocks) written
    uint64_t streamSamples_ = 0;  // a stream's samples written
    uint64_t bytes_ = 0;
    bool removed_ = false;
};

}  // namespace

std::unique_ptr<FrameWriter> MakeHdf5Writer(const std::string &path, const Run &run) {
    return std::make_unique<Hdf5Writer>(path, run);
}

}  // namespace rec
