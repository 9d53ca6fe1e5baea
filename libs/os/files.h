// The few file operations the companion libraries write with, on POSIX and
// on Windows (where paths arrive as UTF-8 and go to the wide calls). Each
// returns as its POSIX form does: -1 (or false) with errno set.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#if defined(_WIN32)
#include <io.h>
#include <process.h>
#include <windows.h>
#else
#include <stdio.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>

namespace osf {

#if defined(_WIN32)
// Empty where the path is not valid UTF-8.
inline std::wstring Wide(const std::string &utf8) {
    const int chars = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(),
                                          static_cast<int>(utf8.size()), nullptr, 0);
    if (chars <= 0) return {};
    std::wstring wide(static_cast<size_t>(chars), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()),
                        wide.data(), chars);
    return wide;
}

inline int ErrnoOf(DWORD windowsError) {
    switch (windowsError) {
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS: return EEXIST;
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND: return ENOENT;
        case ERROR_ACCESS_DENIED: return EACCES;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL: return ENOSPC;
        default: return EIO;
    }
}

// A new file for writing; an existing one is never opened (EEXIST).
inline int CreateExclusive(const std::string &path) {
    const std::wstring wide = Wide(path);
    if (wide.empty()) {
        errno = EINVAL;
        return -1;
    }
    return _wopen(wide.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                  _S_IREAD | _S_IWRITE);
}
inline long long Write(int fd, const char *data, size_t size) {
    return _write(fd, data, static_cast<unsigned>(size > 0x40000000u ? 0x40000000u : size));
}
inline int Truncate(int fd, uint64_t size) {
    const errno_t err = _chsize_s(fd, static_cast<long long>(size));
    if (err != 0) errno = err;
    return err == 0 && _lseeki64(fd, static_cast<long long>(size), SEEK_SET) >= 0 ? 0 : -1;
}
inline int Sync(int fd) { return _commit(fd); }
inline int Close(int fd) { return _close(fd); }
inline int Remove(const std::string &path) { return _wunlink(Wide(path).c_str()); }
inline unsigned long long ProcessId() { return static_cast<unsigned long long>(_getpid()); }
inline bool Exists(const std::string &path) {
    if (GetFileAttributesW(Wide(path).c_str()) != INVALID_FILE_ATTRIBUTES) return true;
    const DWORD err = GetLastError();
    return err != ERROR_FILE_NOT_FOUND && err != ERROR_PATH_NOT_FOUND;
}
// Moves from onto to; without replace an existing to is kept (EEXIST).
inline int Move(const std::string &from, const std::string &to, bool replace) {
    if (MoveFileExW(Wide(from).c_str(), Wide(to).c_str(), replace ? MOVEFILE_REPLACE_EXISTING : 0)) {
        return 0;
    }
    errno = ErrnoOf(GetLastError());
    return -1;
}
#else
inline int CreateExclusive(const std::string &path) {
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
}
inline long long Write(int fd, const char *data, size_t size) { return ::write(fd, data, size); }
inline int Truncate(int fd, uint64_t size) {
    if (::ftruncate(fd, static_cast<off_t>(size)) != 0) return -1;
    return ::lseek(fd, static_cast<off_t>(size), SEEK_SET) < 0 ? -1 : 0;
}
inline int Sync(int fd) { return ::fsync(fd); }
inline int Close(int fd) { return ::close(fd); }
inline int Remove(const std::string &path) { return ::unlink(path.c_str()); }
inline unsigned long long ProcessId() { return static_cast<unsigned long long>(::getpid()); }
inline bool Exists(const std::string &path) {
    struct stat info;
    if (::lstat(path.c_str(), &info) == 0) return true;
    return errno != ENOENT;
}
// Moves from onto to; without replace an existing to is kept (EEXIST).
inline int Move(const std::string &from, const std::string &to, bool replace) {
    if (replace) return ::rename(from.c_str(), to.c_str());
    int moved = ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
    if (moved != 0 && (errno == EINVAL || errno == ENOSYS)) {
        // A file system without the flag: a hard link fails on an existing name too.
        moved = ::link(from.c_str(), to.c_str());
        if (moved == 0) ::unlink(from.c_str());
    }
    return moved;
}
#endif

}  // namespace osf
