// The first error of a recording, as the C interface reports it.
#pragma once

#include <string>

#include <SDKVarnokDLL/sdk_recording.h>

namespace rec {

struct Error {
    int code = REC_OK;
    int sysErrno = 0;
    std::string path;
    std::string message;

    bool ok() const { return code == REC_OK; }
    // Sets the error unless one is set already: the first failure is the one
    // that explains the others.
    bool Set(int errorCode, std::string errorMessage, std::string errorPath = {},
             int errnoValue = 0);
    // "cannot write PATH: No space left on device": REC_ERR_DISK_FULL for a
    // full disk or quota, else REC_ERR_IO.
    bool System(const char *what, const std::string &errorPath, int errnoValue);
};

// ENOSPC, or EDQUOT where the system has quotas.
bool IsDiskFull(int errnoValue);

void CopyToStatus(const Error &error, RecStatus *status);

}  // namespace rec
