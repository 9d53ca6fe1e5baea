/*
 * Creates, writes, cuts back and closes a recording's files through the osf calls, turning each
 * failure into an Error with path and errno. WriteFileWhole builds on OutFile: it fills a
 * temporary file beside the target and then moves it into place. Each OutFile::Write first waits
 * at a gate and then asks how many bytes a planned fault still allows, so both can be steered from
 * another thread. That fault state is shared by the whole process, while an OutFile keeps its
 * descriptor and size to itself and has no lock.
 */
#include "recording/file_sink.h"

#include "os/files.h"

#include <atomic>
#include <condition_variable>
#include <cerrno>
#include <climits>
#include <cstring>
#include <mutex>
#include <random>

namespace rec {
namespace {

// The fault seam's state: one plan for the whole process, guarded so that a
// writer thread and a test thread agree on it.
struct FaultState {
    std::mutex lock;
    std::condition_variable gateOpened;
    // The condition WaitAtGate waits for; it is read and changed under lock only.
    bool gateOpen = true;
    bool armed = false;
    uint64_t remaining = 0;
    int errnoValue = 0;
};

FaultState &Faults() {
    static FaultState state;
    return state;
}

// Copies of armed and the inverse of gateOpen that let an ordinary write skip the mutex. They are
// only a first look: once one is set, the fields under the lock decide.
std::atomic<bool> gFaultArmed{false};
std::atomic<bool> gGateShut{false};

void WaitAtGate() {
    if (!gGateShut.load(std::memory_order_relaxed)) return;
    FaultState &f = Faults();
    std::unique_lock<std::mutex> guard(f.lock);
    f.gateOpened.wait(guard, [&f] { return f.gateOpen; });
}

// How many of size bytes may be written before the fault strikes; sets err
// when none may.
size_t AllowedBytes(size_t size, int &err) {
    if (!gFaultArmed.load(std::memory_order_relaxed)) return size;
    FaultState &f = Faults();
    std::lock_guard<std::mutex> guard(f.lock);
    if (!f.armed) return size;
    if (f.remaining == 0) {
        err = f.errnoValue;
        return 0;
    }
    // With 100 bytes left, a write of 60 leaves 40. The next write of 60 is allowed 40, and its
    // remaining 20 then meet the fault, so the file holds exactly 100 bytes.
    const size_t allowed = size < f.remaining ? size : static_cast<size_t>(f.remaining);
    f.remaining -= allowed;
    return allowed;
}

// The last folder separator: '/' and, on Windows, '\\' too.
size_t LastSeparator(const std::string &path) {
#if defined(_WIN32)
    return path.find_last_of("/\\");
#else
    return path.rfind('/');
#endif
}

std::string NameOf(const std::string &path) {
    const size_t slash = LastSeparator(path);
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

void SetWriteFault(std::optional<WriteFault> fault) {
    FaultState &f = Faults();
    std::lock_guard<std::mutex> guard(f.lock);
    f.armed = fault.has_value();
    f.remaining = fault ? fault->failAfterBytes : 0;
    f.errnoValue = fault ? fault->errnoValue : 0;
    gFaultArmed.store(f.armed);
}

// Shutting the gate holds back writes that start later; one already past WaitAtGate runs to its
// end.
void SetWriteGate(bool open) {
    FaultState &f = Faults();
    {
        std::lock_guard<std::mutex> guard(f.lock);
        f.gateOpen = open;
        gGateShut.store(!open);
    }
    f.gateOpened.notify_all();
}

OutFile::~OutFile() { Abandon(); }

bool OutFile::Create(const std::string &path, Error &error) {
    Abandon();
    const int fd = osf::CreateExclusive(path);
    if (fd < 0) {
        // errno is saved first, since building the message may change it.
        const int err = errno;
        if (err == EEXIST) {
            return error.Set(REC_ERR_EXISTS, "refusing to replace " + path + ": it exists", path,
                             err);
        }
        return error.System("cannot create", path, err);
    }
    fd_ = fd;
    size_ = 0;
    path_ = path;
    return true;
}

// Loops because a system write may take fewer bytes than asked. size_ grows with each part, so
// after a failure it still matches what was written. Zero bytes succeed without reaching the fault
// check.
bool OutFile::Write(const void *data, size_t size, Error &error) {
    const char *p = static_cast<const char *>(data);
    WaitAtGate();
    while (size > 0) {
        int faultErr = 0;
        const size_t allowed = AllowedBytes(size, faultErr);
        if (allowed == 0) return error.System("cannot write", path_, faultErr);
        const long long n = osf::Write(fd_, p, allowed);
        if (n < 0) {
            if (errno == EINTR) continue;
            return error.System("cannot write", path_, errno);
        }
        // No progress without an error would loop forever, so it is reported as EIO.
        if (n == 0) return error.System("cannot write", path_, EIO);
        p += n;
        size -= static_cast<size_t>(n);
        size_ += static_cast<uint64_t>(n);
    }
    return true;
}

// osf::Truncate also moves the file position to size. Without that the next Write would go on at
// the old end and leave a gap of zeros.
bool OutFile::Truncate(uint64_t size, Error &error) {
    if (osf::Truncate(fd_, size) != 0) return error.System("cannot cut back", path_, errno);
    size_ = size;
    return true;
}

bool OutFile::Sync(Error &error) {
    if (osf::Sync(fd_) != 0) return error.System("cannot sync", path_, errno);
    return true;
}

bool OutFile::Close(Error &error) {
    if (fd_ < 0) return true;
    const int fd = fd_;
    // Forgotten before the close, so that a failed close is not followed by a second one from
    // Abandon, which could hit a descriptor number reused meanwhile. path_ and size_ stay
    // readable.
    fd_ = -1;
    // A delayed write error of the file system shows here.
    if (osf::Close(fd) != 0 && errno != EINTR) return error.System("cannot close", path_, errno);
    return true;
}

void OutFile::Abandon() {
    if (fd_ >= 0) osf::Close(fd_);
    fd_ = -1;
}

std::string TemporaryPathBeside(const std::string &path) {
    static std::atomic<uint64_t> counter{0};
    static const uint64_t seed = std::random_device{}();
    // The counter separates calls within a process, the seed and process id separate processes.
    // The mask keeps 48 bits, printed as twelve hex digits: "/data/run.csv" gives
    // "/data/.run.csv.", the digits and ".part". Staying in the same folder keeps the later move
    // within one file system.
    const uint64_t tag = seed ^ (static_cast<uint64_t>(osf::ProcessId()) << 32) ^ counter.fetch_add(1);
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".%012llx.part",
                  static_cast<unsigned long long>(tag & 0xffffffffffffULL));
    const size_t separator = LastSeparator(path);
    const std::string prefix = separator == std::string::npos ? "" : path.substr(0, separator + 1);
    return prefix + "." + NameOf(path) + suffix;
}

bool PathExists(const std::string &path) {
    return osf::Exists(path);
}

bool RemoveFile(const std::string &path) { return osf::Remove(path) == 0; }

bool WriteFileWhole(const std::string &path, const void *data, size_t size, bool replace,
                    Error &error) {
    // An early answer that saves writing the data; a path that appears after this check is still
    // caught by the move below.
    if (!replace && PathExists(path)) {
        return error.Set(REC_ERR_EXISTS, "refusing to replace " + path + ": it exists", path,
                         EEXIST);
    }
    const std::string temporary = TemporaryPathBeside(path);
    OutFile file;
    Error local;
    if (!file.Create(temporary, local) || !file.Write(data, size, local) || !file.Close(local)) {
        // Closed before it is removed, because Windows does not normally delete an open file.
        file.Abandon();
        RemoveFile(temporary);
        // The message names the file the caller asked for.
        if (local.code == REC_ERR_IO || local.code == REC_ERR_DISK_FULL) {
            // rfind at position 0 tests for a prefix. A failed close is thus reported as "cannot
            // write" too, since the data may not have reached the file.
            return error.System(local.message.rfind("cannot create", 0) == 0 ? "cannot create"
                                                                              : "cannot write",
                                path, local.sysErrno);
        }
        return error.Set(local.code, local.message, path, local.sysErrno);
    }
    const int moved = osf::Move(temporary, path, replace);
    if (moved != 0) {
        // Saved before RemoveFile, which may overwrite errno.
        const int err = errno;
        RemoveFile(temporary);
        if (err == EEXIST) {
            return error.Set(REC_ERR_EXISTS, "refusing to replace " + path + ": it exists", path,
                             err);
        }
        return error.System("cannot create", path, err);
    }
    return true;
}

}  // namespace rec
