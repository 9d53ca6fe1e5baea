#include "surfaces/png_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#if defined(_WIN32)
#include <io.h>
#include <process.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <new>
#include <string>

#include "surfaces/png_encoder.h"

namespace surf {

namespace {

#if defined(_WIN32)
std::wstring Wide(const std::string &utf8) {
    const int chars = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(),
                                          static_cast<int>(utf8.size()), nullptr, 0);
    if (chars <= 0) return {};
    std::wstring wide(static_cast<size_t>(chars), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()),
                        wide.data(), chars);
    return wide;
}

int OpenExclusive(const std::string &path) {
    const std::wstring wide = Wide(path);
    if (wide.empty()) return -1;
    return _wopen(wide.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                  _S_IREAD | _S_IWRITE);
}
int ProcessId() { return _getpid(); }
int WriteSome(int fd, const char *data, size_t length) {
    return _write(fd, data, static_cast<unsigned>(length > 0x40000000u ? 0x40000000u : length));
}
int CloseFile(int fd) { return _close(fd); }
void Remove(const std::string &path) { _wunlink(Wide(path).c_str()); }
// Windows' rename keeps an existing target: replacing it is asked for.
bool ReplaceWith(const std::string &from, const std::string &to) {
    return MoveFileExW(Wide(from).c_str(), Wide(to).c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}
#else
int OpenExclusive(const std::string &path) {
    return open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
}
int ProcessId() { return static_cast<int>(getpid()); }
ssize_t WriteSome(int fd, const char *data, size_t length) { return write(fd, data, length); }
int CloseFile(int fd) { return close(fd); }
void Remove(const std::string &path) { unlink(path.c_str()); }
bool ReplaceWith(const std::string &from, const std::string &to) {
    return std::rename(from.c_str(), to.c_str()) == 0;
}
#endif

// A name beside path that no other writer uses, opened exclusively.
int CreateTemporaryBeside(const std::string &path, std::string &temporaryPath) {
    static std::atomic<unsigned> counter{0};
    constexpr int kAttempts = 16;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        temporaryPath = path + ".tmp-" + std::to_string(ProcessId()) + "-" +
                        std::to_string(counter.fetch_add(1));
        const int fd = OpenExclusive(temporaryPath);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

bool WriteAll(int fd, const std::string &bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const auto wrote = WriteSome(fd, bytes.data() + done, bytes.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return false;
        done += static_cast<size_t>(wrote);
    }
    return true;
}

bool WriteThroughTemporary(const std::string &path, const uint8_t *pixels, int32_t width,
                           int32_t height, int32_t stride) {
    std::string bytes;
    if (stride < 0 || !EncodePng(pixels, width, height, static_cast<size_t>(stride),
                                 PngCompression::Default, bytes)) {
        return false;
    }
    std::string temporaryPath;
    const int fd = CreateTemporaryBeside(path, temporaryPath);
    if (fd < 0) return false;
    bool written = WriteAll(fd, bytes);
    // A full disk may show only when the file is closed.
    if (CloseFile(fd) != 0) written = false;
    if (written && ReplaceWith(temporaryPath, path)) return true;
    Remove(temporaryPath);
    return false;
}

}  // namespace

bool WritePngFile(const char *path, const uint8_t *pixels, int32_t width, int32_t height,
                  int32_t stride) {
    if (path == nullptr || *path == '\0') return false;
    try {
        return WriteThroughTemporary(path, pixels, width, height, stride);
    } catch (const std::bad_alloc &) {
        return false;
    }
}

}  // namespace surf
