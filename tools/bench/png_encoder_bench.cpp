// The two PNG encoders (surfaces/png_encoder.h), stb_image_write's
// compressor (Windows) beside libpng (Linux), on the live view's frames:
// a composed 800x600 and 1024x768 screen with two traces. Each run reports
// the time per frame and the bytes of the PNG (counter "png_bytes").
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "screen/screen.h"
#include "surfaces/png_encoder.h"

namespace {

// Owns its raster: the destructor releases it, so a Frame is to be handed out by reference, since
// a copy would destroy the same raster twice.
struct Frame {
    SurfRaster *raster = nullptr;
    ~Frame() { surfRasterDestroy(raster); }
};

// A screen as the live view composes it: both channels on, sine and square.
const Frame &ComposedFrame(int width, int height) {
    static Frame frames[2];
    // The width alone picks the slot: 800 takes slot 0, 1024 takes slot 1. A further size needs a
    // slot of its own, or it would get back the raster already composed for another width.
    Frame &frame = frames[width > 800 ? 1 : 0];
    if (frame.raster) return frame;
    std::string error;
    const auto fontPath = scope::FindDefaultFont();
    // Without a font no screen can be composed, so the whole program stops instead of timing an
    // empty frame.
    auto text = fontPath ? scope::TextRenderer::Open(*fontPath, error) : nullptr;
    if (!text) {
        std::fprintf(stderr, "png_encoder_bench: %s\n", scope::MissingFontMessage().c_str());
        std::abort();
    }
    static std::vector<uint16_t> points[2];
    for (int ch = 0; ch < 2; ++ch) {
        points[ch].resize(500);
        for (int i = 0; i < 500; ++i) {
            // 0.05 rad a point gives CH1 a period of about 126 points, some four cycles in 500;
            // CH2 runs at twice that. The sine stays within 48..208, and the cast drops the
            // fraction.
            const double phase = i * 0.05 * (ch + 1);
            const double value = ch == 0 ? 128 + 80 * std::sin(phase) : (std::sin(phase) > 0 ? 60 : 190);
            points[ch][i] = static_cast<uint16_t>(value);
        }
    }
    frame.raster = surfRasterCreate(width, height);
    scope::ScreenContent content;
    for (int ch = 0; ch < 2; ++ch) {
        content.channels[ch].enabled = true;
        content.display[ch] = points[ch].data();
    }
    scope::ComposeScreen(frame.raster, *text, scope::LayoutFor(width, height), content);
    return frame;
}

// Arguments: width, fast (1) or default (0) compression.
void BM_PngStb(benchmark::State &state) {
    const int width = static_cast<int>(state.range(0));
    const int height = width * 3 / 4;
    // Composed before the loop, so neither the font nor the drawing enters the time per frame.
    const Frame &frame = ComposedFrame(width, height);
    const auto compression = state.range(1) ? surf::PngCompression::Fast : surf::PngCompression::Default;
    std::string bytes;
    for (auto _ : state) {
        // The string outlives the pass and clearing it normally keeps its capacity, so later
        // passes can reuse the memory.
        bytes.clear();
        surf::EncodePngStb(surfRasterPixels(frame.raster), width, height,
                             static_cast<size_t>(surfRasterStride(frame.raster)), compression, bytes);
        benchmark::DoNotOptimize(bytes.data());
    }
    // The size after the last pass, one PNG and not a sum over the passes.
    state.counters["png_bytes"] = static_cast<double>(bytes.size());
}

// Takes the same cached frame and arguments as BM_PngStb, so the two differ only in the encoder
// called.
void BM_PngLibpng(benchmark::State &state) {
    const int width = static_cast<int>(state.range(0));
    const int height = width * 3 / 4;
    const Frame &frame = ComposedFrame(width, height);
    const auto compression = state.range(1) ? surf::PngCompression::Fast : surf::PngCompression::Default;
    std::string bytes;
    for (auto _ : state) {
        bytes.clear();
        surf::EncodePng(surfRasterPixels(frame.raster), width, height,
                                   static_cast<size_t>(surfRasterStride(frame.raster)), compression,
                                   bytes);
        benchmark::DoNotOptimize(bytes.data());
    }
    state.counters["png_bytes"] = static_cast<double>(bytes.size());
}

}  // namespace

// Four runs: each width with fast, then default compression.
BENCHMARK(BM_PngStb)->ArgsProduct({{800, 1024}, {1, 0}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngLibpng)->ArgsProduct({{800, 1024}, {1, 0}})->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
