// The screen the drawing benchmarks draw on: a raster surface of 520 x 420
// pixels with all four margins 10, and a trace of 500 display points.
#pragma once

#include <cstdint>
#include <vector>

#include <SDKVarnokDLL/sdk_api.h>
#include <SDKVarnokDLL/sdk_surfaces.h>
#include "tools/bench/bench_support.h"

namespace bench {

inline constexpr PanelRect kPanel{520, 420, 10, 10, 10, 10};
inline constexpr PenColor kCh1Color{255, 255, 0};
inline constexpr PenColor kCh2Color{0, 255, 255};

class Screen {
public:
    Screen() : raster_(surfRasterCreate(kPanel.width, kPanel.height)) {}
    ~Screen() { surfRasterDestroy(raster_); }
    Screen(const Screen &) = delete;
    Screen &operator=(const Screen &) = delete;

    SdkDeviceContext dc() { return surfRasterDrawSurface(raster_); }

private:
    SurfRaster *raster_;
};

// A surface whose five operations do nothing (pens are handed out and
// selected, no pixel is set): drawing on it times the SDK's own share of the
// drawing, the positions and calls, without a rasteriser's.
class NullScreen {
public:
    NullScreen() {
        table_.context = this;
        table_.createPen = [](void *context, int, int, uint32_t) -> uintptr_t {
            return ++static_cast<NullScreen *>(context)->lastPen_;
        };
        table_.selectObject = [](void *context, uintptr_t object) -> uintptr_t {
            NullScreen *self = static_cast<NullScreen *>(context);
            const uintptr_t previous = self->selected_;
            self->selected_ = object;
            return previous;
        };
        table_.moveToEx = [](void *, int, int) { return 1; };
        table_.lineTo = [](void *, int, int) { return 1; };
        table_.deleteObject = [](void *, uintptr_t) { return 1; };
    }
    NullScreen(const NullScreen &) = delete;
    NullScreen &operator=(const NullScreen &) = delete;

    SdkDeviceContext dc() { return &table_; }

private:
    SdkDrawSurface table_{};
    uintptr_t lastPen_ = 1;
    uintptr_t selected_ = 1;
};

// 500 display points of a scope signal, decimated as sdGetDisplayData does.
inline std::vector<uint16_t> DisplayPoints(uint32_t seed) {
    const std::vector<uint16_t> record = ScopeSignal(seed, 32768, 2311.0);
    std::vector<uint16_t> points(SDK_DISPLAY_POINTS);
    const ControlData control{0, 2, 5, 50, 0, 0};
    sdGetDisplayData(&control, points.data(), record.data());
    return points;
}

}  // namespace bench
