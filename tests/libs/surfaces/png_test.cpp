#include <gtest/gtest.h>
#include <png.h>
#include <signal.h>
#include <sys/resource.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <SDKVarnokDLL/sdk_surfaces.h>
#include "tests/libs/surfaces/png_read.h"
#include "tests/libs/surfaces/raster.h"

namespace {

namespace fs = std::filesystem;
using rastertest::Raster;

class PngTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::path(::testing::TempDir()) /
                  ("png_test_" + std::to_string(::getpid()) + "_" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    std::vector<fs::path> FolderEntries() const {
        std::vector<fs::path> entries;
        for (const auto &entry : fs::directory_iterator(folder_)) entries.push_back(entry.path());
        return entries;
    }

    // Noise does not compress, so the file is as large as the image.
    static void FillWithNoise(SurfRaster *surface) {
        std::mt19937 random(7);
        uint8_t *pixels = surfRasterPixels(surface);
        const size_t bytes =
            static_cast<size_t>(surfRasterStride(surface)) * surfRasterHeight(surface);
        for (size_t i = 0; i < bytes; ++i) pixels[i] = static_cast<uint8_t>(random());
    }

    fs::path folder_;
};

TEST_F(PngTest, WrittenImageReadsBackIdentically) {
    Raster raster(37, 23, 0x102030);
    FillWithNoise(raster.Surface());
    raster.UsePen(SDK_PS_DOT, 0xFFFFFF);
    raster.Line(0, 0, 36, 22);

    const fs::path path = folder_ / "image.png";
    ASSERT_EQ(surfRasterWritePng(raster.Surface(), path.c_str()), 1);

    const pngtest::Image image = pngtest::ReadRgb(path);
    ASSERT_EQ(image.width, 37);
    ASSERT_EQ(image.height, 23);
    const uint8_t *pixels = surfRasterPixels(raster.Surface());
    EXPECT_EQ(image.rgb, std::vector<uint8_t>(pixels, pixels + 37 * 3 * 23));
    EXPECT_EQ(FolderEntries(), std::vector<fs::path>{path});
}

TEST_F(PngTest, RewritingReplacesTheWholeFile) {
    const fs::path path = folder_ / "image.png";
    Raster large(64, 64);
    FillWithNoise(large.Surface());
    ASSERT_EQ(surfRasterWritePng(large.Surface(), path.c_str()), 1);
    Raster small(2, 1, 0x0000FF);
    ASSERT_EQ(surfRasterWritePng(small.Surface(), path.c_str()), 1);
    const pngtest::Image image = pngtest::ReadRgb(path);
    EXPECT_EQ(image.width, 2);
    EXPECT_EQ(image.rgb, (std::vector<uint8_t>{255, 0, 0, 255, 0, 0}));
}

TEST_F(PngTest, FailedWritesLeaveNoFileBehind) {
    Raster raster(8, 8);
    EXPECT_EQ(surfRasterWritePng(raster.Surface(), (folder_ / "missing" / "a.png").c_str()), 0);
    EXPECT_EQ(surfRasterWritePng(raster.Surface(), ""), 0);
    // A folder in the way: the image is encoded, the rename fails.
    fs::create_directory(folder_ / "taken.png");
    EXPECT_EQ(surfRasterWritePng(raster.Surface(), (folder_ / "taken.png").c_str()), 0);
    EXPECT_EQ(FolderEntries(), std::vector<fs::path>{folder_ / "taken.png"});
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
        const auto previousHandler = signal(SIGXFSZ, SIG_IGN);
        rlimit limited = saved;
        limited.rlim_cur = 1000;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
        const int written = surfRasterWritePng(raster.Surface(), path.c_str());
        setrlimit(RLIMIT_FSIZE, &saved);
        signal(SIGXFSZ, previousHandler);

        EXPECT_EQ(written, 0);
        EXPECT_EQ(FolderEntries(), std::vector<fs::path>{path});
        std::string content;
        std::getline(std::ifstream(path), content);
        EXPECT_EQ(content, "previous");
    }
}

}  // namespace
