// Draws every case of gdi_cases.h through the raster surface and compares it
// pixel by pixel with the image that real GDI drew for it (gdi_reference,
// under Wine). GDI is the reference: every differing pixel is a fault of the
// raster surface. On a difference the raster image is written beside the
// reference one as <name>.raster.png, and the first differing pixels are
// listed.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <SDKVarnokDLL/sdk_surfaces.h>
#include "tests/windows/gdi_cases.h"

#ifndef SDK_GDI_IMAGES_DIR
#error "SDK_GDI_IMAGES_DIR: the folder of gdi_reference's images"
#endif

namespace {

struct Image {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> rgb;
    uint32_t At(int32_t x, int32_t y) const {
        const uint8_t *p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
        return p[0] | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16;
    }
};

bool ReadPpm(const std::string &path, Image &image) {
    std::ifstream file(path, std::ios::binary);
    std::string magic;
    int maxValue = 0;
    if (!(file >> magic >> image.width >> image.height >> maxValue) || magic != "P6" ||
        maxValue != 255 || image.width < 1 || image.height < 1) {
        return false;
    }
    file.get();  // the one whitespace byte before the pixels
    image.rgb.resize(static_cast<size_t>(image.width) * image.height * 3);
    file.read(reinterpret_cast<char *>(image.rgb.data()), static_cast<std::streamsize>(image.rgb.size()));
    return static_cast<size_t>(file.gcount()) == image.rgb.size();
}

struct RasterDeleter {
    void operator()(SurfRaster *surface) const { surfRasterDestroy(surface); }
};

std::string Hex(uint32_t color) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%06X", color);
    return text;
}

class GdiComparison : public ::testing::TestWithParam<gdicmp::Case> {};

}  // namespace

namespace gdicmp {
void PrintTo(const Case &c, std::ostream *out) { *out << c.name; }
}  // namespace gdicmp

namespace {

TEST_P(GdiComparison, RasterSurfaceSetsExactlyGdisPixels) {
    const gdicmp::Case &c = GetParam();
    const std::string referencePath = std::string(SDK_GDI_IMAGES_DIR) + "/" + gdicmp::ImageFileName(c);
    Image gdi;
    ASSERT_TRUE(ReadPpm(referencePath, gdi)) << "no GDI image at " << referencePath;
    ASSERT_EQ(gdi.width, c.width);
    ASSERT_EQ(gdi.height, c.height);

    std::unique_ptr<SurfRaster, RasterDeleter> raster(surfRasterCreate(c.width, c.height));
    ASSERT_NE(raster, nullptr);
    c.draw(surfRasterDrawSurface(raster.get()));

    int64_t differing = 0;
    std::ostringstream first;
    for (int32_t y = 0; y < c.height; ++y) {
        for (int32_t x = 0; x < c.width; ++x) {
            const uint32_t expected = gdi.At(x, y);
            const uint32_t actual = surfRasterGetPixel(raster.get(), x, y);
            if (expected == actual) continue;
            if (++differing <= 20) {
                first << "\n  (" << x << ", " << y << "): GDI " << Hex(expected) << ", raster "
                      << Hex(actual);
            }
        }
    }
    if (differing != 0) {
        const std::string rasterPath = std::string(SDK_GDI_IMAGES_DIR) + "/" + c.name + ".raster.png";
        surfRasterWritePng(raster.get(), rasterPath.c_str());
        ADD_FAILURE() << c.name << ": " << differing << " pixels differ from GDI's" << first.str()
                      << "\n  raster image: " << rasterPath;
    }
}

INSTANTIATE_TEST_SUITE_P(AllCases, GdiComparison, ::testing::ValuesIn(gdicmp::AllCases()),
                         [](const ::testing::TestParamInfo<gdicmp::Case> &info) {
                             return info.param.name;
                         });

}  // namespace
