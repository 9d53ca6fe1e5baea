// The build machine's half of the screen comparison: each case of
// screen_cases.h drawn here must have exactly the pixels of the PNG that the
// Windows build drew under Wine (read back with libpng), and stb's encoder
// here must give that file's bytes exactly, as it does on Windows.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "surfaces/png_encoder.h"
#include "tests/windows/screen_cases.h"

namespace {

// Pixels as three bytes each, red first, with no padding between rows.
struct Decoded {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
};

// Returns false when the file cannot be opened or decoded; out may then be partly filled.
bool ReadPng(const std::string &path, Decoded &out) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    // Must be set before PNG_IMAGE_SIZE, which works out the buffer size from the format. libpng
    // then converts whatever the file stores to 8-bit RGB.
    image.format = PNG_FORMAT_RGB;
    out.width = static_cast<int>(image.width);
    out.height = static_cast<int>(image.height);
    out.rgb.resize(PNG_IMAGE_SIZE(image));
    // A row stride of 0 tells libpng to pack the rows tightly, which the pixel index in the test
    // relies on.
    return png_image_finish_read(&image, nullptr, out.rgb.data(), 0, nullptr) != 0;
}

// A file that cannot be opened gives an empty string, not an error.
std::string ReadBytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class ScreenComparison : public ::testing::TestWithParam<screen_cases::Case> {
protected:
    static void SetUpTestSuite() {
        const auto font = scope::FindDefaultFont();
        ASSERT_TRUE(font) << scope::MissingFontMessage();
        std::string error;
        // One renderer serves all cases of the suite; release hands it to the static pointer, and
        // TearDownTestSuite deletes it.
        text_ = scope::TextRenderer::Open(*font, error).release();
        ASSERT_NE(text_, nullptr) << error;
    }
    static void TearDownTestSuite() {
        delete text_;
        text_ = nullptr;
    }
    static scope::TextRenderer *text_;
};
scope::TextRenderer *ScreenComparison::text_ = nullptr;

TEST_P(ScreenComparison, SamePixelsAndBytesAsTheWindowsBuild) {
    const screen_cases::Case &c = GetParam();
    // A failed assertion in SetUpTestSuite leaves text_ null, so each case stops here instead of
    // dereferencing it.
    ASSERT_NE(text_, nullptr);
    SurfRaster *raster = screen_cases::Compose(c, *text_);
    ASSERT_NE(raster, nullptr);
    const std::string path = std::string(SDK_SCREEN_IMAGES_DIR) + "/" + c.name + ".png";
    Decoded windows;
    ASSERT_TRUE(ReadPng(path, windows)) << path;
    ASSERT_EQ(windows.width, c.width);
    ASSERT_EQ(windows.height, c.height);
    const uint8_t *here = surfRasterPixels(raster);
    const size_t stride = static_cast<size_t>(surfRasterStride(raster));
    int differing = 0;
    std::ostringstream first;
    for (int y = 0; y < c.height; ++y) {
        for (int x = 0; x < c.width; ++x) {
            const uint8_t *a = here + static_cast<size_t>(y) * stride + static_cast<size_t>(x) * 3;
            // The two sides are addressed differently: the raster by its own stride, the decoded
            // image by width alone. At width 800, pixel (2, 1) of the decoded image starts at byte
            // (800 + 2) * 3 = 2406.
            const uint8_t *b = windows.rgb.data() + (static_cast<size_t>(y) * c.width + x) * 3;
            if (a[0] != b[0] || a[1] != b[1] || a[2] != b[2]) {
                if (differing++ == 0) {
                    // The casts make the stream print numbers; a uint8_t would come out as a
                    // character.
                    first << "first at (" << x << ", " << y << "): here " << int(a[0]) << ","
                          << int(a[1]) << "," << int(a[2]) << " Windows " << int(b[0]) << ","
                          << int(b[1]) << "," << int(b[2]);
                }
            }
        }
    }
    // Not fatal, so the encoder is still checked after a pixel difference. The byte check below
    // can then fail for that reason alone, so read this result first.
    EXPECT_EQ(differing, 0) << first.str();

    std::string bytes;
    ASSERT_TRUE(surf::EncodePngStb(here, c.width, c.height, stride,
                                        surf::PngCompression::Default, bytes));
    // Compared inside EXPECT_TRUE so that a failure does not print two binary files.
    EXPECT_TRUE(bytes == ReadBytes(path)) << "stb's encoder gives other bytes here than on Windows";
    surfRasterDestroy(raster);
}

INSTANTIATE_TEST_SUITE_P(Cases, ScreenComparison, ::testing::ValuesIn(screen_cases::Cases()),
                         [](const auto &info) { return info.param.name; });

}  // namespace
