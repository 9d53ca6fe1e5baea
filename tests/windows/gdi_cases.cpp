#include "tests/windows/gdi_cases.h"

#include <array>
#include <cstdlib>

namespace gdicmp {

#if defined(_WIN32)

uintptr_t NewPen(SdkDeviceContext, int style, uint32_t color) {
    return reinterpret_cast<uintptr_t>(::CreatePen(style, 1, static_cast<COLORREF>(color)));
}
uintptr_t SwapPen(SdkDeviceContext dc, uintptr_t object) {
    return reinterpret_cast<uintptr_t>(::SelectObject(dc, reinterpret_cast<HGDIOBJ>(object)));
}
void StrokeMoveTo(SdkDeviceContext dc, int x, int y) { ::MoveToEx(dc, x, y, nullptr); }
void StrokeLineTo(SdkDeviceContext dc, int x, int y) { ::LineTo(dc, x, y); }
void FreePen(SdkDeviceContext, uintptr_t object) {
    ::DeleteObject(reinterpret_cast<HGDIOBJ>(object));
}

#else

uintptr_t NewPen(SdkDeviceContext dc, int style, uint32_t color) {
    return dc->createPen(dc->context, style, 1, color);
}
uintptr_t SwapPen(SdkDeviceContext dc, uintptr_t object) {
    return dc->selectObject(dc->context, object);
}
void StrokeMoveTo(SdkDeviceContext dc, int x, int y) { dc->moveToEx(dc->context, x, y); }
void StrokeLineTo(SdkDeviceContext dc, int x, int y) { dc->lineTo(dc->context, x, y); }
void FreePen(SdkDeviceContext dc, uintptr_t object) { dc->deleteObject(dc->context, object); }

#endif

std::string ImageFileName(const Case &c) { return c.name + ".ppm"; }

namespace {

// A fixed linear congruential sequence, the same on every platform.
class Sequence {
public:
    explicit Sequence(uint32_t seed) : state_(seed) {}
    // 0 .. limit - 1
    int32_t Next(int32_t limit) {
        state_ = state_ * 1103515245u + 12345u;
        return static_cast<int32_t>((state_ >> 8) % static_cast<uint32_t>(limit));
    }
    int32_t Between(int32_t low, int32_t high) { return low + Next(high - low + 1); }

private:
    uint32_t state_;
};

int32_t Triangle(int32_t i, int32_t period, int32_t low, int32_t high) {
    const int32_t half = period / 2;
    const int32_t phase = i % period;
    const int32_t rise = phase <= half ? phase : period - phase;
    return low + (high - low) * rise / half;
}

using Samples = std::array<uint16_t, SDK_DISPLAY_POINTS>;
using XySamples = std::array<uint16_t, SDK_XY_POINTS>;

// Rails, runs, codes above the screen, gap markers, full-height jumps, steep
// ramps and flat stretches, in that order along the trace.
Samples RailsTrace() {
    Samples s{};
    Sequence random(7);
    int32_t walk = 128;
    for (int32_t i = 0; i < static_cast<int32_t>(s.size()); ++i) {
        int32_t v;
        if (i < 40) v = Triangle(i, 40, 30, 225);
        else if (i < 60) v = 0;
        else if (i < 80) v = 255;
        else if (i < 90) v = 256 + (i - 80) * 5;  // 256..301: the last one is a gap
        else if (i == 90) v = 100;
        else if (i == 91) v = 320;
        else if (i == 92) v = 100;
        else if (i == 93) v = 65535;
        else if (i < 100) v = 50;
        else if (i < 200) {
            walk += random.Between(-20, 20);
            walk = walk < 0 ? 0 : (walk > 255 ? 255 : walk);
            v = walk;
        } else if (i < 230) v = (i % 2) ? 255 : 0;
        else if (i < 260) v = (i % 2) ? 254 : 1;
        else if (i < 300) v = (i * 7) % 256;
        else if (i < 400) v = random.Between(0, 310);
        else if (i < 450) v = 128;
        else v = ((i - 450) * 26) % 256;
        s[i] = static_cast<uint16_t>(v);
    }
    s[499] = 255;
    return s;
}

Samples RandomTrace() {
    Samples s{};
    Sequence random(11);
    for (uint16_t &v : s) v = static_cast<uint16_t>(random.Between(0, 255));
    return s;
}

// A Lissajous figure touching codes 0 and 255 on both axes, with the first
// point and runs of five points invalid on one axis or the other.
void XyFigure(XySamples &x, XySamples &y) {
    for (int32_t k = 0; k < static_cast<int32_t>(x.size()); ++k) {
        x[k] = static_cast<uint16_t>(Triangle(k, 98, 0, 255));
        y[k] = static_cast<uint16_t>(Triangle(k + 15, 62, 0, 255));
        if (k % 37 >= 5 && k % 37 <= 9) {
            if (k % 2) x[k] = 256;
            else y[k] = 400;
        }
    }
    x[0] = 300;
}

struct Panel {
    const char *name;
    PanelRect rect;
};

// width, height, left, right, top, bottom
const Panel kPanels[] = {
    {"p520x420", {520, 420, 10, 10, 10, 10}},          // plot 500 x 400
    {"p640x480_odd", {640, 480, 37, 20, 15, 28}},      // plot 583 x 437
    {"p165x120", {165, 120, 10, 10, 10, 10}},          // plot 145 x 100
    {"p120x100", {120, 100, 10, 10, 10, 10}},          // plot 100 x 80: ticks of 1
    {"p119x99", {119, 99, 10, 10, 10, 10}},            // plot 99 x 79: ticks of 0
    {"p800x600_nomargin", {800, 600, 0, 0, 0, 0}},     // far edges outside the image
    {"p1023x767", {1023, 767, 3, 1, 2, 5}},            // plot 1019 x 760
    {"p200x150_negative", {200, 150, 150, 100, 10, 10}},  // margins wider than the panel
};

void AddFigures(std::vector<Case> &cases) {
    static const Samples rails = RailsTrace();
    static const Samples random = RandomTrace();
    static XySamples xyX{}, xyY{};
    XyFigure(xyX, xyY);
    static const PenColor railsColor{300, 255, 0};  // low bytes: 0x00FF2C
    static const PenColor randomColor{0, 200, 255};

    for (const Panel &panel : kPanels) {
        const PanelRect rect = panel.rect;
        const std::string prefix = std::string(panel.name) + "_";
        const int32_t w = rect.width;
        const int32_t h = rect.height;
        cases.push_back({prefix + "grid", w, h,
                         [rect](SdkDeviceContext dc) { sdMainPanelDrawGrid(dc, &rect); }});
        cases.push_back({prefix + "trace_vector_rails", w, h, [rect](SdkDeviceContext dc) {
                             sdDisplayData(dc, &rect, 1, rails.data(), &railsColor);
                         }});
        cases.push_back({prefix + "trace_vector_random", w, h, [rect](SdkDeviceContext dc) {
                             sdDisplayData(dc, &rect, 1, random.data(), &randomColor);
                         }});
        cases.push_back({prefix + "trace_dot_rails", w, h, [rect](SdkDeviceContext dc) {
                             sdDisplayData(dc, &rect, 0, rails.data(), &railsColor);
                         }});
        cases.push_back({prefix + "xy_vector", w, h, [rect](SdkDeviceContext dc) {
                             sdDisplayDataXYMode(dc, &rect, 1, xyX.data(), xyY.data());
                         }});
        cases.push_back({prefix + "xy_dot", w, h, [rect](SdkDeviceContext dc) {
                             sdDisplayDataXYMode(dc, &rect, 2, xyX.data(), xyY.data());
                         }});
        // A whole screen: pen state must not leak from one export to the next.
        cases.push_back({prefix + "screen", w, h, [rect](SdkDeviceContext dc) {
                             sdMainPanelDrawGrid(dc, &rect);
                             sdDisplayData(dc, &rect, 1, rails.data(), &railsColor);
                             sdDisplayData(dc, &rect, 2, random.data(), &randomColor);
                             sdDisplayDataXYMode(dc, &rect, 1, xyX.data(), xyY.data());
                         }});
    }
}

// One pen for a stroke case; the DC gets its own pen back afterwards.
template <typename Draw>
void WithPen(SdkDeviceContext dc, int style, uint32_t color, Draw &&draw) {
    const uintptr_t pen = NewPen(dc, style, color);
    const uintptr_t previous = SwapPen(dc, pen);
    draw();
    SwapPen(dc, previous);
    FreePen(dc, pen);
}

// Every direction and length up to reach, one line a cell, from the cell's
// centre: no two lines share a pixel.
Case Fan(const char *name, int style, int32_t reach) {
    const int32_t cell = 2 * reach + 2;
    const int32_t side = (2 * reach + 1) * cell;
    return {name, side, side, [=](SdkDeviceContext dc) {
                WithPen(dc, style, 0xFFFFFF, [&] {
                    for (int32_t dy = -reach; dy <= reach; ++dy) {
                        for (int32_t dx = -reach; dx <= reach; ++dx) {
                            const int32_t cx = (dx + reach) * cell + cell / 2;
                            const int32_t cy = (dy + reach) * cell + cell / 2;
                            StrokeMoveTo(dc, cx, cy);
                            StrokeLineTo(dc, cx + dx, cy + dy);
                        }
                    }
                });
            }};
}

// Long lines in every direction, many with ends far outside the image.
Case LongLines(const char *name, int style, uint32_t seed, int32_t count) {
    return {name, 700, 500, [=](SdkDeviceContext dc) {
                Sequence random(seed);
                for (int32_t i = 0; i < count; ++i) {
                    const uint32_t color = static_cast<uint32_t>(random.Next(0x1000000)) | 0x404040u;
                    const int32_t reach = (i % 4 == 0) ? 70000 : 400;
                    const int32_t x0 = random.Between(-reach, 700 + reach);
                    const int32_t y0 = random.Between(-reach, 500 + reach);
                    const int32_t x1 = random.Between(0, 699);
                    const int32_t y1 = random.Between(0, 499);
                    WithPen(dc, style, color, [&] {
                        if (i % 2) {
                            StrokeMoveTo(dc, x0, y0);
                            StrokeLineTo(dc, x1, y1);
                        } else {
                            StrokeMoveTo(dc, x1, y1);
                            StrokeLineTo(dc, x0, y0);
                        }
                    });
                }
            }};
}

// Chains of short LineTo strokes with one dotted pen: shows whether the dot
// pattern restarts at each LineTo, at a MoveToEx, or at a new pen.
Case DotChains() {
    return {"stroke_dot_chains", 400, 300, [](SdkDeviceContext dc) {
                WithPen(dc, SDK_PS_DOT, 0xFFFFFF, [&] {
                    for (int32_t length = 1; length <= 8; ++length) {
                        const int32_t row = 4 + (length - 1) * 6;
                        // Along a row, one stroke after another.
                        StrokeMoveTo(dc, 2, row);
                        for (int32_t k = 1; k <= 8; ++k) StrokeLineTo(dc, 2 + k * length, row);
                        // The same with a MoveToEx to the current point before each.
                        for (int32_t k = 0; k < 8; ++k) {
                            StrokeMoveTo(dc, 100 + k * length, row);
                            StrokeLineTo(dc, 100 + (k + 1) * length, row);
                        }
                        // Down a column, and a staircase of diagonal strokes.
                        const int32_t column = 200 + (length - 1) * 6;
                        StrokeMoveTo(dc, column, 2);
                        for (int32_t k = 1; k <= 8; ++k) StrokeLineTo(dc, column, 2 + k * length);
                        StrokeMoveTo(dc, 260 + length * 16, 100);
                        for (int32_t k = 1; k <= 6; ++k) {
                            StrokeLineTo(dc, 260 + length * 16 + (k % 2 ? length : 0), 100 + k * length);
                        }
                        // Leftwards and upwards.
                        StrokeMoveTo(dc, 190, 150 + row);
                        for (int32_t k = 1; k <= 8; ++k) StrokeLineTo(dc, 190 - k * length, 150 + row);
                        StrokeMoveTo(dc, 200 + (length - 1) * 6, 290);
                        for (int32_t k = 1; k <= 8; ++k) {
                            StrokeLineTo(dc, 200 + (length - 1) * 6, 290 - k * length);
                        }
                    }
                });
                // A new dotted pen in the middle of a run of strokes.
                WithPen(dc, SDK_PS_DOT, 0x00FF00, [&] {
                    StrokeMoveTo(dc, 2, 250);
                    StrokeLineTo(dc, 7, 250);
                });
                WithPen(dc, SDK_PS_DOT, 0x0000FF, [&] { StrokeLineTo(dc, 20, 250); });
            }};
}

// Strokes that draw nothing or only clipped parts.
Case Degenerate() {
    return {"stroke_degenerate", 64, 48, [](SdkDeviceContext dc) {
                WithPen(dc, SDK_PS_SOLID, 0xFFFFFF, [&] {
                    StrokeMoveTo(dc, 10, 10);
                    StrokeLineTo(dc, 10, 10);  // to the current point: nothing
                    StrokeMoveTo(dc, -5, 20);
                    StrokeLineTo(dc, 0, 20);  // ends on the edge, entirely outside
                    StrokeMoveTo(dc, 63, -40);
                    StrokeLineTo(dc, 63, 100);  // along the last column
                    StrokeMoveTo(dc, -65535, 47);
                    StrokeLineTo(dc, 65535, 47);  // along the last row, both ends far out
                    StrokeMoveTo(dc, -100, -75);
                    StrokeLineTo(dc, 164, 123);  // through the image corner to corner
                });
                WithPen(dc, SDK_PS_DOT, 0x00FFFF, [&] {
                    StrokeMoveTo(dc, -7, 5);
                    StrokeLineTo(dc, 40, 5);  // the pattern starts outside the image
                    StrokeMoveTo(dc, 50, -3);
                    StrokeLineTo(dc, 50, 30);
                });
            }};
}

}  // namespace

std::vector<Case> AllCases() {
    std::vector<Case> cases;
    cases.push_back(Fan("stroke_solid_fan", SDK_PS_SOLID, 11));
    cases.push_back(Fan("stroke_dot_fan", SDK_PS_DOT, 16));
    cases.push_back(LongLines("stroke_solid_long", SDK_PS_SOLID, 3, 200));
    cases.push_back(LongLines("stroke_dot_long", SDK_PS_DOT, 5, 120));
    cases.push_back(DotChains());
    cases.push_back(Degenerate());
    AddFigures(cases);
    return cases;
}

}  // namespace gdicmp
