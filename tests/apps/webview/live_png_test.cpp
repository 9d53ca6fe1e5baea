// The live stream's PNG encoder against libpng's reader: every image reads
// back to its own pixels, whatever its runs (across rows, at each length a
// match splits at) and its stride.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "webview/live_png.h"

namespace webview {
namespace {

// An RGB image of three bytes a pixel whose rows start stride bytes apart. Stride may exceed width
// * 3, and the bytes between are padding that the encoder has to skip.
struct Image {
    int width = 0, height = 0;
    size_t stride = 0;
    std::vector<uint8_t> pixels;
    uint8_t *Row(int y) { return pixels.data() + static_cast<size_t>(y) * stride; }
};

Image Blank(int width, int height, size_t padding) {
    // With width 321 and padding 5 the stride is 321 * 3 + 5 = 968 bytes, so the rows do not start
    // at multiples of the pixel size.
    Image image{width, height, static_cast<size_t>(width) * 3 + padding, {}};
    // The padding holds bytes that must not reach the file.
    image.pixels.assign(image.stride * static_cast<size_t>(height), 0xA5);
    for (int y = 0; y < height; ++y) std::fill_n(image.Row(y), width * 3, uint8_t{16});
    return image;
}

// The pixels libpng reads back, rows packed.
std::vector<uint8_t> Decoded(const std::string &bytes, int &width, int &height) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    // On failure here or in the second step the vector is empty and width and height keep the
    // caller's values. ExpectReadsBack passes zeros, so a file that libpng rejects fails on its
    // size before the pixels are compared.
    if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size())) return {};
    png.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> out(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, out.data(), 0, nullptr)) return {};
    width = static_cast<int>(png.width);
    height = static_cast<int>(png.height);
    return out;
}

void ExpectReadsBack(const Image &image) {
    LivePngEncoder encoder;
    std::string bytes;
    ASSERT_TRUE(encoder.Encode(image.pixels.data(), image.width, image.height, image.stride, bytes));
    int width = 0, height = 0;
    const std::vector<uint8_t> read = Decoded(bytes, width, height);
    ASSERT_EQ(width, image.width);
    ASSERT_EQ(height, image.height);
    for (int y = 0; y < image.height; ++y) {
        const uint8_t *want = image.pixels.data() + static_cast<size_t>(y) * image.stride;
        // The source advances by stride and the decoded rows by width * 3, as libpng was asked for
        // packed rows. Comparing width * 3 bytes leaves the padding out.
        ASSERT_TRUE(std::equal(want, want + image.width * 3, read.data() + static_cast<size_t>(y) * image.width * 3))
            << "row " << y;
    }
}

TEST(LivePng, EveryImageReadsBackToItsPixels) {
    // A fixed seed gives the same noise in each run, so a failure can be repeated.
    std::mt19937 random(7);
    struct Case {
        const char *what;
        int width, height;
        size_t padding;
        int kind;  // 0 flat, 1 noise, 2 runs of every length, 3 sparse detail
    };
    const Case cases[] = {
        {"one pixel", 1, 1, 0, 0},
        {"flat, runs across rows and past 258", 800, 60, 0, 0},
        {"flat, padded rows", 321, 17, 5, 0},
        {"noise: no runs", 97, 31, 3, 1},
        {"runs of 1 .. 270 bytes", 400, 40, 0, 2},
        {"a screen's sparse detail", 800, 600, 0, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Image image = Blank(c.width, c.height, c.padding);
        for (int y = 0; y < c.height; ++y) {
            uint8_t *row = image.Row(y);
            const int bytes = c.width * 3;
            if (c.kind == 1) {
                for (int i = 0; i < bytes; ++i) row[i] = static_cast<uint8_t>(random());
            } else if (c.kind == 2) {
                // Runs of the Sub filter's zero at each length in turn.
                int length = 1 + y % 7 * 40, i = 0;
                // Runs grow by one byte and the last is cut at the row's end. Row 0 starts at 1:
                // the lengths 1 to 48 fill 1176 of its 1200 bytes, and the run of 49 keeps 24. Row
                // 6 starts at 241, so long runs occur too.
                while (i < bytes) {
                    const uint8_t v = static_cast<uint8_t>(random());
                    for (int k = 0; k < length && i < bytes; ++k, ++i) row[i] = v;
                    length = length % 270 + 1;
                }
            } else if (c.kind == 3) {
                for (int k = 0; k < 12; ++k) row[random() % bytes] = static_cast<uint8_t>(random());
            }
        }
        ExpectReadsBack(image);
    }
}

// Refusals must rest on the arguments alone: the array holds three bytes, so reading a row of
// 16385 pixels would run past it. The old text shows that a refusal also empties the output.
TEST(LivePng, AnImageItCannotTakeGivesNoBytes) {
    LivePngEncoder encoder;
    std::string bytes = "old";
    const uint8_t pixel[3] = {1, 2, 3};
    EXPECT_FALSE(encoder.Encode(pixel, 0, 1, 3, bytes));
    EXPECT_TRUE(bytes.empty());
    EXPECT_FALSE(encoder.Encode(nullptr, 1, 1, 3, bytes));
    EXPECT_FALSE(encoder.Encode(pixel, 16385, 1, 3, bytes));
}

}  // namespace
}  // namespace webview
