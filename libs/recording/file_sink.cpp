#include "recording/file_sink.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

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
    bool gateOpen = true;
    bool armed = false;
    uint64_t remaining = 0;
    int errnoValue = 0;
};

FaultState &Faults() {
    static FaultState state;
    return state;
}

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
    const size_t allowed = size < f.remaining ? size : static_cast<size_t>(f.remaining);
    f.remaining -= allowed;
    return allowed;
}

std::string FolderOf(const std::string &path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string NameOf(const std::string &path) {
    const size_t slash = path.rfind('/');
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
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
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

bool OutFile::Write(const void *data, size_t size, Error &error) {
    const char *p = static_cast<const char *>(data);
    WaitAtGate();
    while (size > 0) {
        int faultErr = 0;
        const size_t allowed = AllowedBytes(size, faultErr);
        if (allowed == 0) return error.System("cannot write", path_, faultErr);
        const ssize_t n = ::write(fd_, p, allowed);
        if (n < 0) {
            if (errno == EINTR) continue;
            return error.System("cannot write", path_, errno);
        }
        if (n == 0) return error.System("cannot write", path_, EIO);
        p += n;
        size -= static_cast<size_t>(n);
        size_ += static_cast<uint64_t>(n);
    }
    return true;
}

bool OutFile::Truncate(uint64_t size, Error &error) {
    if (::ftruncate(fd_, static_cast<off_t>(size)) != 0) {
        return error.System("cannot cut back", path_, errno);
    }
    if (::lseek(fd_, static_cast<off_t>(size), SEEK_SET) < 0) {
        return error.System("cannot seek in", path_, errno);
    }
    size_ = size;
    return true;
}

bool OutFile::Sync(Error &error) {
    if (::fsync(fd_) != 0) return error.System("cannot sync", path_, errno);
    return true;
}

bool OutFile::Close(Error &error) {
    if (fd_ < 0) return true;
    const int fd = fd_;
    fd_ = -1;
    // A delayed write error of the file system shows here.
    if (::close(fd) != 0 && errno != EINTR) return error.System("cannot close", path_, errno);
    return true;
}

void OutFile::Abandon() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

std::string TemporaryPathBeside(const std::string &path) {
    static std::atomic<uint64_t> counter{0};
    static const uint64_t seed = std::random_device{}();
    const uint64_t tag = seed ^ (static_cast<uint64_t>(::getpid()) << 32) ^ counter.fetch_add(1);
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".%012llx.part",
                  static_cast<unsigned long long>(tag & 0xffffffffffffULL));
    const std::string folder = FolderOf(path);
    const std::string prefix = path.find('/') == std::string::npos ? "" : folder + "/";
    return prefix + "." + NameOf(path) + suffix;
}

bool PathExists(const std::string &path) {
    struct stat info;
    if (::lstat(path.c_str(), &info) == 0) return true;
    return errno != ENOENT;
}

bool WriteFileWhole(const std::string &path, const void *data, size_t size, bool replace,
                    Error &error) {
    if (!replace && PathExists(path)) {
        return error.Set(REC_ERR_EXISTS, "refusing to replace " + path + ": it exists", path,
                         EEXIST);
    }
    const std::string temporary = TemporaryPathBeside(path);
    OutFile file;
    Error local;
    if (!file.Create(temporary, local) || !file.Write(data, size, local) || !file.Close(local)) {
        file.Abandon();
        ::unlink(temporary.c_str());
        // The message names the file the caller asked for.
        if (local.code == REC_ERR_IO) {
            return error.System(local.message.rfind("cannot create", 0) == 0 ? "cannot create"
                                                                              : "cannot write",
                                path, local.sysErrno);
        }
        return error.Set(local.code, local.message, path, local.sysErrno);
    }
    int moved;
    if (replace) {
        moved = ::rename(temporary.c_str(), path.c_str());
    } else {
        moved = ::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE);
        if (moved != 0 && (errno == EINVAL || errno == ENOSYS)) {
            // A file system without the flag: a hard link fails on an existing name too.
            moved = ::link(temporary.c_str(), path.c_str());
            if (moved == 0) ::unlink(temporary.c_str());
        }
    }
    if (moved != 0) {
        const int err = errno;
        ::unlink(temporary.c_str());
        if (err == EEXIST) {
            return error.Set(REC_ERR_EXISTS, "refusing to replace " + path + ": it exists", path,
                             err);
        }
        return error.System("cannot create", path, err);
    }
    return true;
}

}  // namespace rec
