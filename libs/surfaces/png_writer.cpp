#include "surfaces/png_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <new>
#include <string>

#include "surfaces/png_encoder.h"

namespace surf {

namespace {

bool WriteToFile(void *context, const uint8_t *data, size_t length) {
    return std::fwrite(data, 1, length, static_cast<FILE *>(context)) == length;
}

// A name beside path that no other writer uses, opened exclusively.
int CreateTemporaryBeside(const std::string &path, std::string &temporaryPath) {
    static std::atomic<unsigned> counter{0};
    constexpr int kAttempts = 16;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        temporaryPath = path + ".tmp-" + std::to_string(getpid()) + "-" +
                        std::to_string(counter.fetch_add(1));
        const int fd = open(temporaryPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

bool WriteThroughTemporary(const std::string &path, const uint8_t *pixels, int32_t width,
                           int32_t height, int32_t stride) {
    std::string temporaryPath;
    const int fd = CreateTemporaryBeside(path, temporaryPath);
    if (fd < 0) return false;
    FILE *file = fdopen(fd, "wb");
    if (file == nullptr) {
        close(fd);
        unlink(temporaryPath.c_str());
        return false;
    }
    bool written = EncodePng(pixels, width, height, static_cast<size_t>(stride),
                             PngCompression::Default, WriteToFile, file);
    // A full disk may show only when the last buffer is flushed.
    if (std::fclose(file) != 0) written = false;
    if (written && std::rename(temporaryPath.c_str(), path.c_str()) == 0) return true;
    unlink(temporaryPath.c_str());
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
