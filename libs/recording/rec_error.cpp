/*
 * Keeps the first failure of a recording and copies it into the fixed-size status struct of the C
 * interface. System builds the text and code from an errno value and goes through Set, so an error
 * already held stays as it is.
 */
#include "recording/rec_error.h"

#include <cerrno>
#include <cstring>

namespace rec {

// Returns false in both cases, so a failing function can report and leave in one return statement.
bool Error::Set(int errorCode, std::string errorMessage, std::string errorPath, int errnoValue) {
    if (code != REC_OK) return false;
    code = errorCode;
    message = std::move(errorMessage);
    path = std::move(errorPath);
    sysErrno = errnoValue;
    return false;
}

bool IsDiskFull(int errnoValue) {
#if defined(EDQUOT)
    if (errnoValue == EDQUOT) return true;
#endif
    return errnoValue == ENOSPC;
}

bool Error::System(const char *what, const std::string &errorPath, int errnoValue) {
    char buffer[256];
#if defined(_WIN32)
    if (strerror_s(buffer, sizeof buffer, errnoValue) != 0) buffer[0] = '\0';
    const char *text = buffer;
#else
    // The GNU form returns the message, which may or may not be buffer.
    const char *text = strerror_r(errnoValue, buffer, sizeof buffer);
#endif
    return Set(IsDiskFull(errnoValue) ? REC_ERR_DISK_FULL : REC_ERR_IO,
               std::string(what) + " " + errorPath + ": " + text, errorPath, errnoValue);
}

namespace {

void CopyText(char *to, size_t capacity, const std::string &from) {
    // One byte is kept for the terminator: with a capacity of 8, ten bytes of text become seven
    // and a NUL.
    const size_t n = from.size() < capacity - 1 ? from.size() : capacity - 1;
    std::memcpy(to, from.data(), n);
    to[n] = '\0';
}

}  // namespace

void CopyToStatus(const Error &error, RecStatus *status) {
    if (!status) return;
    status->code = error.code;
    status->sysErrno = error.sysErrno;
    CopyText(status->path, sizeof status->path, error.path);
    CopyText(status->message, sizeof status->message, error.message);
}

}  // namespace rec
