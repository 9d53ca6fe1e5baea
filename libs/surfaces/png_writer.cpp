#include "surfaces/png_writer.h"

#include <fcntl.h>
#include <png.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <new>
#include <string>

namespace surf {

namespace {

// libpng reports errors by a long jump back to EncodePng; nothing is printed.
[[noreturn]] void OnPngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void OnPngWarning(png_structp, png_const_charp) {}

// Only C objects live between the setjmp and the libpng calls that may jump
// back to it.
bool EncodePng(FILE *file, const uint8_t *pixels, int32_t width, int32_t height,
               int32_t stride) {
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, OnPngError, OnPngWarning);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int32_t row = 0; row < height; ++row) {
        png_write_row(png, pixels + static_cast<size_t>(row) * static_cast<size_t>(stride));
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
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
    bool written = EncodePng(file, pixels, width, height, stride);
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
