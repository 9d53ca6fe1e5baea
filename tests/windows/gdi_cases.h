// The pictures that are drawn twice, through real GDI on a DIB section
// (gdi_reference, a Windows program run under Wine) and through the raster
// surface (gdi_comparison_test, on the build machine), and then compared pixel
// by pixel. Both sides compile this same table, so both make exactly the same
// drawing calls: the SDK's three drawing exports on several panels, and bare
// pen strokes that pin down the line and dot rules on their own. The data are
// made with integer arithmetic alone, so no C library can make them differ.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <SDKVarnokDLL/sdk_api.h>

namespace gdicmp {

struct Case {
    std::string name;  // also the image file's name, without ".ppm"
    int32_t width;
    int32_t height;
    std::function<void(SdkDeviceContext)> draw;
};

// Every case, in a fixed order; names are unique.
std::vector<Case> AllCases();

// The five drawing operations on this platform's device context (named apart
// from GDI's own, which they call on Windows).
uintptr_t NewPen(SdkDeviceContext dc, int style, uint32_t color);
uintptr_t SwapPen(SdkDeviceContext dc, uintptr_t object);
void StrokeMoveTo(SdkDeviceContext dc, int x, int y);
void StrokeLineTo(SdkDeviceContext dc, int x, int y);
void FreePen(SdkDeviceContext dc, uintptr_t object);

// Reference images are binary PPM files (P6, maxval 255, RGB).
std::string ImageFileName(const Case &c);

}  // namespace gdicmp
