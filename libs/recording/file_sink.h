// Files of a recording: plain descriptors (POSIX, or the C runtime's on
// Windows), so that every failure is
// known with its path and errno, and one fault seam that the tests use to
// make a write fail as a full disk or a failing drive does.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "recording/rec_error.h"

namespace rec {

class OutFile {
public:
    OutFile() = default;
    OutFile(const OutFile &) = delete;
    OutFile &operator=(const OutFile &) = delete;
    ~OutFile();

    // Creates path, which must not exist (O_EXCL).
    bool Create(const std::string &path, Error &error);
    // Writes all of data at the end; on failure the file may hold part of it
    // (the caller cuts it back with Truncate).
    bool Write(const void *data, size_t size, Error &error);
    bool Truncate(uint64_t size, Error &error);
    bool Sync(Error &error);
    bool Close(Error &error);
    // Closes without reporting, for paths that already failed.
    void Abandon();

    bool isOpen() const { return fd_ >= 0; }
    uint64_t size() const { return size_; }
    const std::string &path() const { return path_; }

private:
    int fd_ = -1;
    uint64_t size_ = 0;
    std::string path_;
};

// A name for a temporary file in the folder of path: ".NAME.XXXXXX.part".
std::string TemporaryPathBeside(const std::string &path);

// Writes data to a temporary file beside path and moves it to path: the file
// appears whole or not at all. Without replace an existing path is kept
// (REC_ERR_EXISTS). No temporary file is left on failure.
bool WriteFileWhole(const std::string &path, const void *data, size_t size, bool replace,
                    Error &error);

// true when path exists (as anything); errors other than "not found" count as
// existing, so that nothing is overwritten unseen.
bool PathExists(const std::string &path);

// Removes the file at path; false (errno set) when it cannot.
bool RemoveFile(const std::string &path);

// The fault seam: after failAfterBytes more bytes have been written by
// OutFile::Write in this process, every write fails with errnoValue (ENOSPC
// for a full disk, EIO for a failing drive); the write that crosses the limit
// writes the bytes below it first, as a disk filling up does.
struct WriteFault {
    uint64_t failAfterBytes = 0;
    int errnoValue = 0;
};
void SetWriteFault(std::optional<WriteFault> fault);

// A slow disk on demand: while the gate is shut, OutFile::Write waits.
void SetWriteGate(bool open);

}  // namespace rec
