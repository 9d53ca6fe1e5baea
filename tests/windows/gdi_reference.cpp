// gdi_reference OUTDIR: draws every case of gdi_cases.h through GDI on a
// top-down 32-bit DIB section (black, background mode TRANSPARENT, so the
// dot pattern's gaps stay untouched) and writes each image as OUTDIR/<name>.ppm.
// The images are what real GDI draws; the raster surface must match them.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tests/windows/gdi_cases.h"

namespace {

// Draws each shared case with GDI into a bitmap whose memory the program can read, then saves that
// memory as a PPM file. main hands the cases to Draw one by one; Draw sets up a fresh DC and
// bitmap, runs the case and passes the raw pixels to WritePpm.
bool WritePpm(const std::string &path, const uint8_t *bgrx, int32_t width, int32_t height) {
    FILE *file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    std::fprintf(file, "P6\n%d %d\n255\n", width, height);
    std::vector<uint8_t> row(static_cast<size_t>(width) * 3);
    bool ok = true;
    for (int32_t y = 0; y < height && ok; ++y) {
        const uint8_t *source = bgrx + static_cast<size_t>(y) * width * 4;
        for (int32_t x = 0; x < width; ++x) {
            // A 32-bit DIB stores blue, green, red and an unused byte, while PPM wants red first.
            // Its rows need no padding, so width * 4 is the full stride.
            row[x * 3 + 0] = source[x * 4 + 2];
            row[x * 3 + 1] = source[x * 4 + 1];
            row[x * 3 + 2] = source[x * 4 + 0];
        }
        ok = std::fwrite(row.data(), 1, row.size(), file) == row.size();
    }
    // fclose comes first so that the file is closed even after a failed write; its own result
    // catches data that could not be flushed.
    return std::fclose(file) == 0 && ok;
}

bool Draw(const gdicmp::Case &c, const std::string &outDir) {
    HDC dc = CreateCompatibleDC(nullptr);
    if (!dc) return false;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = c.width;
    info.bmiHeader.biHeight = -c.height;  // top-down: row 0 is y 0
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void *bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bitmap || !bits) {
        DeleteDC(dc);
        return false;
    }
    std::memset(bits, 0, static_cast<size_t>(c.width) * c.height * 4);
    HGDIOBJ previousBitmap = SelectObject(dc, bitmap);
    SetBkMode(dc, TRANSPARENT);

    c.draw(dc);
    // GDI may batch drawing calls, so they must be finished before the bits are read directly.
    GdiFlush();
    const bool written = WritePpm(outDir + "/" + gdicmp::ImageFileName(c),
                                  static_cast<const uint8_t *>(bits), c.width, c.height);

    // The bitmap must be out of the DC before it can be deleted.
    SelectObject(dc, previousBitmap);
    DeleteObject(bitmap);
    DeleteDC(dc);
    return written;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: gdi_reference OUTDIR\n");
        return 2;
    }
    const std::string outDir = argv[1];
    // The result is ignored because the folder may already exist; if it cannot be created, each
    // case fails at fopen and is counted.
    CreateDirectoryA(outDir.c_str(), nullptr);
    int failures = 0;
    const std::vector<gdicmp::Case> cases = gdicmp::AllCases();
    for (const gdicmp::Case &c : cases) {
        if (!Draw(c, outDir)) {
            std::fprintf(stderr, "gdi_reference: could not draw or write %s\n", c.name.c_str());
            ++failures;
        }
    }
    std::printf("gdi_reference: %zu images in %s, %d failed\n", cases.size(), outDir.c_str(),
                failures);
    return failures == 0 ? 0 : 1;
}
