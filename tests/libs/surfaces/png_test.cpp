/*
 * Checks that raster images are written as PNG files, and encoded in memory, without losing a
 * pixel or leaving stray files. Each test works in a folder of its own, fills a raster with noise,
 * writes or encodes it, and decodes the result through libpng for a byte comparison with the
 * raster's pixels. Listing the folder afterwards shows whether anything but the finished file
 * remains. The failure tests make the path, the rename, the disk space or the sink refuse, and
 * expect a failure result with the earlier state intact.
 */
#include <gtest/gtest.h>
#include <png.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <SDKVarnokDLL/sdk_surfaces.h>
#include "surfaces/png_encoder.h"
#include "tests/libs/surfaces/png_read.h"
#include "tests/libs/surfaces/raster.h"

namespace {

namespace fs = std::filesystem;
using rastertest::Raster;

class PngTest : public ::testing::Test {
protected:
    // The process id and the test's name go into the folder name, so tests run in parallel don't
    // meet in one folder. Removing it first clears what an interrupted run with the same id may
    // have left.
    void SetUp() override {
        folder_ = fs::path(::testing::TempDir()) /
                  ("png_test_" + std::to_string(::getpid()) + "_" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    // Lists only the top level, in the unspecified order of the directory iterator. The tests
    // compare it with a single entry, so no sorting is needed.
    std::vector<fs::path> FolderEntries() const {
        std::vector<fs::path> entries;
        for (const auto &entry : fs::directory_iterator(folder_)) entries.push_back(entry.path());
        return entries;
    }

    // Noise does not compress, so the file is as large as the image.
    static void FillWithNoise(SurfRaster *surface) {
        // The fixed seed gives the same bytes in each run and for each raster of the same size.
        std::mt19937 random(7);
        uint8_t *pixels = surfRasterPixels(surface);
        // Widening before the multiplication keeps the product out of int range limits.
        const size_t bytes =
            static_cast<size_t>(surfRasterStride(surface)) * surfRasterHeight(surface);
        for (size_t i = 0; i < bytes; ++i) pixels[i] = static_cast<uint8_t>(random());
    }

    fs::path folder_;
};

TEST_F(PngTest, WrittenImageReadsBackIdentically) {
    Raster raster(37, 23, 0x102030);
    FillWithNoise(raster.Surface());
    // A dotted line over the noise puts drawn pixels into the image as well as raw bytes.
    raster.UsePen(SDK_PS_DOT, 0xFFFFFF);
    raster.Line(0, 0, 36, 22);

    const fs::path path = folder_ / "image.png";
    ASSERT_EQ(surfRasterWritePng(raster.Surface(), path.c_str()), 1);

    const pngtest::Image image = pngtest::ReadRgb(path);
    ASSERT_EQ(image.width, 37);
    ASSERT_EQ(image.height, 23);
    const uint8_t *pixels = surfRasterPixels(raster.Surface());
    // The comparison takes the rows as packed, 37 * 3 = 111 bytes each and 2553 in all, which is
    // how the reader returns them.
    EXPECT_EQ(image.rgb, std::vector<uint8_t>(pixels, pixels + 37 * 3 * 23));
    // The target must be the only entry, so a temporary file that outlived the write would fail
    // here.
    EXPECT_EQ(FolderEntries(), std::vector<fs::path>{path});
}

TEST_F(PngTest, RewritingReplacesTheWholeFile) {
    const fs::path path = folder_ / "image.png";
    Raster large(64, 64);
    FillWithNoise(large.Surface());
    ASSERT_EQ(surfRasterWritePng(large.Surface(), path.c_str()), 1);
    // Colours hold red in the low byte, so 0x0000FF comes back as the bytes 255, 0, 0. Six bytes
    // at width 2 also fix the height at 1.
    Raster small(2, 1, 0x0000FF);
    ASSERT_EQ(surfRasterWritePng(small.Surface(), path.c_str()), 1);
    const pngtest::Image image = pngtest::ReadRgb(path);
    EXPECT_EQ(image.width, 2);
    EXPECT_EQ(image.rgb, (std::vector<uint8_t>{255, 0, 0, 255, 0, 0}));
}

TEST_F(PngTest, FailedWritesLeaveNoFileBehind) {
    Raster raster(8, 8);
    // The parent folder doesn't exist and must not be created by the write; the folder listing at
    // the end would show it.
    EXPECT_EQ(surfRasterWritePng(raster.Surface(), (folder_ / "missing" / "a.png").c_str()), 0);
    EXPECT_EQ(surfRasterWritePng(raster.Surface(), ""), 0);
    // A folder in the way: the image is encoded, the rename fails.
    fs::create_directory(folder_ / "taken.png");
    EXPECT_EQ(surfRasterWritePng(raster.Surface(), (folder_ / "taken.png").c_str()), 0);
    EXPECT_EQ(FolderEntries(), std::vector<fs::path>{folder_ / "taken.png"});
    // The listing doesn't look inside folders, so this checks separately that nothing was put into
    // the one in the way.
    EXPECT_TRUE(fs::is_empty(folder_ / "taken.png"));
}

TEST_F(PngTest, RunningOutOfRoomKeepsTheOldFileAndLeavesNoPart) {
    // A file-size limit makes every write past 1000 bytes fail, as a full
    // disk would: for the large image while it is encoded, for the small one
    // (which fits in the stream's buffer) only when the file is closed.
    const int sides[] = {200, 30};
    for (int side : sides) {
        SCOPED_TRACE(side);
        const fs::path path = folder_ / "image.png";
        { std::ofstream(path) << "previous"; }
        Raster raster(side, side);
        FillWithNoise(raster.Surface());

        rlimit saved{};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
        // Exceeding the limit raises SIGXFSZ, which ends the process by default. Ignored, it lets
        // the write fail with an error that the encoder can report. It must be in place before the
        // limit is lowered.
        const auto previousHandler = signal(SIGXFSZ, SIG_IGN);
        rlimit limited = saved;
        // Only the soft limit changes; an unprivileged process could not raise a lowered hard
        // limit again.
        limited.rlim_cur = 1000;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
        const int written = surfRasterWritePng(raster.Surface(), path.c_str());
        // The limit is lifted before the signal's handler returns, and both before the checks, so
        // that files written by the test framework are not cut short.
        setrlimit(RLIMIT_FSIZE, &saved);
        signal(SIGXFSZ, previousHandler);

        EXPECT_EQ(written, 0);
        EXPECT_EQ(FolderEntries(), std::vector<fs::path>{path});
        std::string content;
        std::getline(std::ifstream(path), content);
        EXPECT_EQ(content, "previous");
    }
}

// The encoder in memory: the file's bytes exactly for the default form, the
// same pixels for the fast one, rows taken stride bytes apart, appended after
// what the string held.
TEST_F(PngTest, EncodedInMemoryAsTheFileIsAndFromPaddedRows) {
    Raster raster(41, 17, 0x405060);
    FillWithNoise(raster.Surface());
    const fs::path path = folder_ / "image.png";
    ASSERT_EQ(surfRasterWritePng(raster.Surface(), path.c_str()), 1);
    std::ifstream in(path, std::ios::binary);
    // Stream buffer iterators take every byte, where formatted input would skip whitespace. The
    // extra parentheses keep the line from being parsed as a function declaration.
    const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

    // The same pixels, each row followed by 5 bytes that must not be read.
    const uint8_t *packed = surfRasterPixels(raster.Surface());
    const size_t rowBytes = 41 * 3, stride = rowBytes + 5;
    // Rows are 123 bytes of pixels in a stride of 128. An encoder that ignored the stride would
    // take 0xEE bytes as pixels and shift each row after the first.
    std::vector<uint8_t> padded(stride * 17, 0xEE);
    for (size_t row = 0; row < 17; ++row) {
        std::copy_n(packed + row * static_cast<size_t>(surfRasterStride(raster.Surface())),
                    rowBytes, padded.begin() + static_cast<std::ptrdiff_t>(row * stride));
    }

    for (const auto compression : {surf::PngCompression::Default, surf::PngCompression::Fast}) {
        SCOPED_TRACE(static_cast<int>(compression));
        std::string bytes = "kept";
        ASSERT_TRUE(surf::EncodePng(padded.data(), 41, 17, stride, compression, bytes));
        ASSERT_EQ(bytes.substr(0, 4), "kept");
        const std::string png = bytes.substr(4);
        // Only the default form is what the file writer uses, so only its bytes can be compared;
        // the fast form is held to the same pixels further down.
        if (compression == surf::PngCompression::Default) {
            EXPECT_EQ(png, file);
        }

        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        ASSERT_TRUE(png_image_begin_read_from_memory(&image, png.data(), png.size()));
        // The format has to be chosen after the header is read and before the size is taken, since
        // the buffer size depends on it.
        image.format = PNG_FORMAT_RGB;
        ASSERT_EQ(image.width, 41u);
        ASSERT_EQ(image.height, 17u);
        std::vector<uint8_t> decoded(PNG_IMAGE_SIZE(image));
        ASSERT_TRUE(png_image_finish_read(&image, nullptr, decoded.data(), 0, nullptr));
        EXPECT_EQ(decoded, std::vector<uint8_t>(packed, packed + rowBytes * 17));
    }
}

// A sink that refuses its bytes fails the encoding, which stops there.
TEST_F(PngTest, ASinkThatFailsEndsTheEncoding) {
    Raster raster(64, 64);
    FillWithNoise(raster.Surface());
    struct Counter {
        int calls = 0;
        size_t bytes = 0;
    } counter;
    // The lambda captures nothing, so it can be passed as a plain function pointer; its counter
    // travels through the context argument.
    const auto refuseSecond = [](void *context, const uint8_t *, size_t length) {
        auto *seen = static_cast<Counter *>(context);
        // The refused call is counted too. A count of exactly 2 therefore shows that the encoder
        // offered nothing more after the refusal.
        if (++seen->calls == 2) return false;
        seen->bytes += length;
        return true;
    };
    EXPECT_FALSE(surf::EncodePng(surfRasterPixels(raster.Surface()), 64, 64,
                                 static_cast<size_t>(surfRasterStride(raster.Surface())),
                                 surf::PngCompression::Default, refuseSecond, &counter));
    EXPECT_EQ(counter.calls, 2);
}

}  // namespace
