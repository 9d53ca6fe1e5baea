// The five drawing operations that the screen exports use, behind one narrow
// interface over SdkDeviceContext. On Windows they are GDI's own
// (CreatePen, SelectObject, MoveToEx, LineTo, DeleteObject on the HDC); on
// every other platform they call through the application's SdkDrawSurface
// table, whose operations have the same meaning: SelectObject returns the
// object it replaces and LineTo draws up to, not including, its end point.
// The results of the operations are not examined: drawing reports no failure.
#pragma once

#include <cstdint>

#include <SDKVarnokDLL/sdk_api.h>

namespace sdk::draw {

// A pen or any other drawing object, as the platform hands it out.
using ObjectHandle = uintptr_t;

// Every pen of the SDK is a one-pixel cosmetic pen.
constexpr int kPenWidth = 1;

ObjectHandle CreatePen(SdkDeviceContext dc, int style, int width, uint32_t color);
ObjectHandle SelectObject(SdkDeviceContext dc, ObjectHandle object);
void MoveTo(SdkDeviceContext dc, int x, int y);
void LineTo(SdkDeviceContext dc, int x, int y);
void DeleteObject(SdkDeviceContext dc, ObjectHandle object);

// One pen for the length of a scope: created and selected on construction;
// on destruction the pen it replaced is selected back and this one deleted,
// so the device context leaves a drawing export with the pen it came with.
class ScopedPen {
public:
    ScopedPen(SdkDeviceContext dc, int style, uint32_t color)
        : dc_(dc), pen_(CreatePen(dc, style, kPenWidth, color)), previous_(SelectObject(dc, pen_)) {}
    ~ScopedPen() {
        SelectObject(dc_, previous_);
        DeleteObject(dc_, pen_);
    }
    ScopedPen(const ScopedPen &) = delete;
    ScopedPen &operator=(const ScopedPen &) = delete;

private:
    SdkDeviceContext dc_;
    ObjectHandle pen_;
    ObjectHandle previous_;
};

}  // namespace sdk::draw
