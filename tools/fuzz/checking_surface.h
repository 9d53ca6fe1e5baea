// A drawing surface for the render harness that checks, call by call, what a
// device context may expect of the SDK's drawing exports: pens of one pixel
// in a known style, selected before anything is drawn and deleted only once
// deselected, the pen of entry selected again and every created pen deleted
// on return, and every pixel drawn inside the plot area.
#pragma once

#include <cstdint>
#include <set>

#include <SDKVarnokDLL/sdk_api.h>

namespace fuzz {

class CheckingSurface {
public:
    // Segments must lie in [left, right] x [top, bottom] (the far edges
    // included: LineTo stops short of them). A dot, a one-pixel step that sets
    // only its start pixel, sits one column right of its sample and so may lie
    // one past the right edge. `drawable` false: nothing may be drawn.
    struct Bounds {
        int32_t left, top, right, bottom;
        bool drawable;
    };

    explicit CheckingSurface(Bounds bounds);
    SdkDrawSurface *table() { return &table_; }

    // After the export returned: the pen of entry is selected and no pen of
    // the call is left alive.
    void CheckBalanced() const;

private:
    static uintptr_t CreatePen(void *context, int style, int width, uint32_t color);
    static uintptr_t SelectObject(void *context, uintptr_t object);
    static int MoveToEx(void *context, int x, int y);
    static int LineTo(void *context, int x, int y);
    static int DeleteObject(void *context, uintptr_t object);

    void CheckPixel(int x, int y, int rightSlack) const;

    static constexpr uintptr_t kEntryPen = 0x1000;
    SdkDrawSurface table_;
    Bounds bounds_;
    uintptr_t nextPen_ = 0x2000;
    uintptr_t selected_ = kEntryPen;
    std::set<uintptr_t> alive_;
    bool moved_ = false;
    int x_ = 0, y_ = 0;  // current position
};

}  // namespace fuzz
