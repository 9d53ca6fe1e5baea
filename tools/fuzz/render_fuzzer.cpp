// Rendering: panels, margins, modes, colours and samples from the input, drawn
// on a surface that checks every position, the pens and their balance. The
// sample buffers are exactly 500 (Y-T) and 501 (X-Y) words.
#include <cstdint>

#include <SDKVarnokDLL/sdk_api.h>
#include "tools/fuzz/checking_surface.h"
#include "tools/fuzz/fuzz_input.h"

namespace {

using fuzz::Check;
using fuzz::ExactBuffer;

PanelRect PanelFrom(FuzzedDataProvider &in) {
    PanelRect p;
    // Mostly screen-sized panels and small margins; any words sometimes.
    p.width = fuzz::WordIn(in, 0, 2000);
    p.height = fuzz::WordIn(in, 0, 2000);
    p.left = fuzz::WordIn(in, 0, 100);
    p.right = fuzz::WordIn(in, 0, 100);
    p.top = fuzz::WordIn(in, 0, 100);
    p.bottom = fuzz::WordIn(in, 0, 100);
    return p;
}

fuzz::CheckingSurface::Bounds BoundsOf(const PanelRect &p) {
    const int32_t right = static_cast<int32_t>(p.width) - p.right;
    const int32_t bottom = static_cast<int32_t>(p.height) - p.bottom;
    return {p.left, p.top, right, bottom, right >= p.left && bottom >= p.top};
}

// Codes on screen mostly, with the above-screen (256..299) and gap (300+)
// markers among them.
void FillCodes(FuzzedDataProvider &in, ExactBuffer &buffer) {
    if (in.ConsumeBool()) {
        fuzz::FillSamples(in, buffer.data(), buffer.size());
        return;
    }
    for (size_t i = 0; i < buffer.size(); ++i) {
        buffer[i] = in.ConsumeBool() ? in.ConsumeIntegral<uint8_t>() : fuzz::WordIn(in, 0, 310);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzedDataProvider in(data, size);
    const PanelRect panel = PanelFrom(in);
    const uint16_t drawMode = fuzz::Word(in, {1, 0, 2});
    fuzz::CheckingSurface surface(BoundsOf(panel));
    uint16_t result = 0;
    switch (in.ConsumeIntegralInRange<int>(0, 2)) {
        case 0:
            result = sdMainPanelDrawGrid(surface.table(), &panel);
            break;
        case 1: {
            ExactBuffer samples(SDK_DISPLAY_POINTS);
            FillCodes(in, samples);
            const PenColor color{fuzz::AnyWord(in), fuzz::AnyWord(in),
                                 fuzz::AnyWord(in)};
            result = sdDisplayData(surface.table(), &panel, drawMode, samples.data(), &color);
            break;
        }
        default: {
            ExactBuffer x(SDK_XY_POINTS), y(SDK_XY_POINTS);
            FillCodes(in, x);
            FillCodes(in, y);
            result = sdDisplayDataXYMode(surface.table(), &panel, drawMode, x.data(), y.data());
            break;
        }
    }
    Check(result == 1, "the drawing exports return 1");
    surface.CheckBalanced();
    return 0;
}
