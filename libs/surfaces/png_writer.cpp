/*
 * Encodes the pixels to PNG in memory first, so a failed encode leaves the disk untouched. The
 * bytes then go to a freshly created file beside the target, which is closed and moved over the
 * target only if every step before succeeded. WritePngFile is the outer guard: it refuses a null
 * or empty path and turns an allocation failure into false.
 */
#include "surfaces/png_writer.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <new>
#include <string>

#include "os/files.h"
#include "surfaces/png_encoder.h"

namespace surf {

namespace {

// A name beside path that no other writer uses, opened exclusively.
int CreateTemporaryBeside(const std::string &path, std::string &temporaryPath) {
    // Shared by all threads of the process; with the process id in the name, two writers running
    // at once get different names.
    static std::atomic<unsigned> counter{0};
    constexpr int kAttempts = 16;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        temporaryPath = path + ".tmp-" + std::to_string(osf::ProcessId()) + "-" +
                        std::to_string(counter.fetch_add(1));
        const int fd = osf::CreateExclusive(temporaryPath);
        // Only a name already taken is worth another try; any other error ends the loop at once
        // with the negative descriptor.
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

bool WriteAll(int fd, const std::string &bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const auto wrote = osf::Write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        // A write that returns 0 counts as failure, since retrying it could loop forever; a short
        // write just advances done, so 10 bytes may go as 4 and then 6.
        if (wrote <= 0) return false;
        done += static_cast<size_t>(wrote);
    }
    return true;
}

bool WriteThroughTemporary(const std::string &path, const uint8_t *pixels, int32_t width,
                           int32_t height, int32_t stride) {
    std::string bytes;
    // The sign test must come before the cast, which would turn -1 into a huge size_t.
    if (stride < 0 || !EncodePng(pixels, width, height, static_cast<size_t>(stride),
                                 PngCompression::Default, bytes)) {
        return false;
    }
    std::string temporaryPath;
    const int fd = CreateTemporaryBeside(path, temporaryPath);
    if (fd < 0) return false;
    bool written = WriteAll(fd, bytes);
    // A full disk may show only when the file is closed.
    if (osf::Close(fd) != 0) written = false;
    if (written && osf::Move(temporaryPath, path, true) == 0) return true;
    osf::Remove(temporaryPath);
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
