// The three drawing exports on a 520 x 420 raster surface (plot area 500 x
// 400): the graticule, one vector trace of 500 display points, and an X-Y
// figure of 501 points. The plain forms make the same calls on the same
// surface, so their ratio shows what the SDK adds to the surface's work.
#include <memory>

#include <SDKVarnokDLL/sdk_api.h>
#include "tools/bench/bench_support.h"
#include "tools/bench/drawing_support.h"
#include "tools/bench/plain_baselines.h"

namespace bench {
namespace {

using Grid = uint16_t (*)(SdkDeviceContext, const PanelRect *);
using Trace = uint16_t (*)(SdkDeviceContext, const PanelRect *, uint16_t, const uint16_t *,
                           const PenColor *);
using XY = uint16_t (*)(SdkDeviceContext, const PanelRect *, uint16_t, const uint16_t *,
                        const uint16_t *);

Body DrawGrid(Grid draw) {
    return [=](benchmark::State &state) {
        Screen screen;
        for (auto _ : state) {
            draw(screen.dc(), &kPanel);
            benchmark::ClobberMemory();
        }
    };
}

Body DrawTrace(Trace draw) {
    return [=](benchmark::State &state) {
        Screen screen;
        const std::vector<uint16_t> points = DisplayPoints(51);
        for (auto _ : state) {
            draw(screen.dc(), &kPanel, SDK_DRAW_VECTOR, points.data(), &kCh1Color);
            benchmark::ClobberMemory();
        }
    };
}

Body DrawXY(XY draw) {
    return [=](benchmark::State &state) {
        Screen screen;
        const std::vector<uint16_t> x = ScopeSignal(52, 501, 167.0, 120.0);
        const std::vector<uint16_t> y = ScopeSignal(53, 501, 101.0, 120.0);
        for (auto _ : state) {
            draw(screen.dc(), &kPanel, SDK_DRAW_VECTOR, x.data(), y.data());
            benchmark::ClobberMemory();
        }
    };
}

}  // namespace

void RegisterDrawingBenchmarks() {
    RegisterPair("MainPanelDrawGrid", DrawGrid(sdMainPanelDrawGrid), DrawGrid(baseline::DrawGrid));
    RegisterPair("DisplayData/vector", DrawTrace(sdDisplayData), DrawTrace(baseline::DrawTrace));
    RegisterPair("DisplayDataXYMode/vector", DrawXY(sdDisplayDataXYMode), DrawXY(baseline::DrawXY));
}

}  // namespace bench
