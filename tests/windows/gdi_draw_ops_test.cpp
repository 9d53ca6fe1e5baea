// The drawing exports on a real GDI device context (a memory DC with a DIB
// section, under Wine): each leaves the DC with the pen it had on entry and
// deletes every pen it created. The pixels themselves are compared with the
// raster surface elsewhere (gdi_comparison_test).
#include <gtest/gtest.h>
#include <windows.h>

#include <array>
#include <functional>
#include <string>

#include <SDKVarnokDLL/sdk_api.h>

namespace {

// GDI hands out about 65 000 objects to a process; more calls than that
// would run out if a call kept a pen.
constexpr int kCallsBeyondTheHandleLimit = 70000;

class MemoryDc {
public:
    MemoryDc(int width, int height) : dc_(CreateCompatibleDC(nullptr)) {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(info.bmiHeader);
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void *bits = nullptr;
        bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        previous_ = SelectObject(dc_, bitmap_);
        SetBkMode(dc_, TRANSPARENT);
    }
    ~MemoryDc() {
        SelectObject(dc_, previous_);
        DeleteObject(bitmap_);
        DeleteDC(dc_);
    }
    HDC Get() const { return dc_; }
    COLORREF Pixel(int x, int y) const { return GetPixel(dc_, x, y); }

private:
    HDC dc_;
    HBITMAP bitmap_;
    HGDIOBJ previous_;
};

const PanelRect kPanel{520, 420, 10, 10, 10, 10};
const PenColor kColor{300, 0, 0};

struct Export {
    std::string name;
    std::function<uint16_t(HDC)> call;
};

std::array<uint16_t, SDK_DISPLAY_POINTS> Flat(uint16_t code) {
    std::array<uint16_t, SDK_DISPLAY_POINTS> samples;
    samples.fill(code);
    return samples;
}

std::array<uint16_t, SDK_XY_POINTS> XyFlat(uint16_t code) {
    std::array<uint16_t, SDK_XY_POINTS> samples;
    samples.fill(code);
    return samples;
}

const auto kTrace = Flat(100);
const auto kXy = XyFlat(128);

std::vector<Export> Exports() {
    return {
        {"grid", [](HDC dc) { return sdMainPanelDrawGrid(dc, &kPanel); }},
        {"trace_vector", [](HDC dc) { return sdDisplayData(dc, &kPanel, 1, kTrace.data(), &kColor); }},
        {"trace_dot", [](HDC dc) { return sdDisplayData(dc, &kPanel, 0, kTrace.data(), &kColor); }},
        {"xy_vector", [](HDC dc) { return sdDisplayDataXYMode(dc, &kPanel, 1, kXy.data(), kXy.data()); }},
        {"xy_dot", [](HDC dc) { return sdDisplayDataXYMode(dc, &kPanel, 0, kXy.data(), kXy.data()); }},
    };
}

TEST(GdiDrawOps, EachExportDrawsAndPutsTheCallersPenBack) {
    for (const Export &e : Exports()) {
        SCOPED_TRACE(e.name);
        MemoryDc dc(520, 420);
        HPEN own = CreatePen(PS_SOLID, 1, RGB(1, 2, 3));
        SelectObject(dc.Get(), own);

        EXPECT_EQ(e.call(dc.Get()), 1);

        EXPECT_EQ(SelectObject(dc.Get(), GetStockObject(BLACK_PEN)), own);
        DeleteObject(own);
    }
    // The drawing itself reached the DIB: the vector trace's level 100 in its
    // pen's colour (red 300 & 0xFF = 44).
    MemoryDc dc(520, 420);
    sdDisplayData(dc.Get(), &kPanel, 1, kTrace.data(), &kColor);
    EXPECT_EQ(dc.Pixel(10 + 250, 10 + (255 - 100) * 400 / 256), RGB(44, 0, 0));
}

TEST(GdiDrawOps, NoExportKeepsAPen) {
    // Samples that draw nothing keep the trace and X-Y calls cheap; their pens
    // are still created and must still be deleted.
    const auto gaps = Flat(300);
    const auto invalid = XyFlat(256);
    const PanelRect tiny{2, 2, 0, 0, 0, 0};
    MemoryDc dc(4, 4);
    for (int i = 0; i < kCallsBeyondTheHandleLimit; ++i) {
        sdDisplayData(dc.Get(), &tiny, 1, gaps.data(), &kColor);
        sdDisplayDataXYMode(dc.Get(), &tiny, 1, invalid.data(), invalid.data());
    }
    for (int i = 0; i < kCallsBeyondTheHandleLimit; ++i) sdMainPanelDrawGrid(dc.Get(), &tiny);

    HPEN probe = CreatePen(PS_SOLID, 1, RGB(1, 2, 3));
    EXPECT_NE(probe, nullptr) << "GDI ran out of objects: a drawing export keeps its pens";
    DeleteObject(probe);
}

}  // namespace
