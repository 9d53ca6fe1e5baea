// One whole frame as an application's loop handles it: the readout of both
// channels of a 32768-sample record through the instant driver, sin(x)/x at
// time base 3 on CH1, the decimation of both channels to display points; and
// then the drawing of the graticule and the two traces on the raster surface
// (and on a surface that sets no pixel: the SDK's own share); the same
// processing on a CH1 signal clipped on the rails; and the frame rate an
// application sees, acquiring, reconstructing, decimating and drawing each
// frame, beside the USB 2.0 bound of the same frame.
#include <SDKVarnokDLL/sdk_api.h>
#include "acquisition/frame_readout.h"
#include "core/module_state.h"
#include "tools/bench/bench_support.h"
#include "tools/bench/drawing_support.h"
#include "tools/bench/instant_driver.h"
#include "tools/bench/plain_baselines.h"

namespace bench {
namespace {

constexpr float kGain1 = 1.05f;
constexpr float kGain2 = 0.97f;
constexpr uint16_t kTimeDiv = 3;

// Both channels' 32768 bytes at the 53.248 MB/s a USB 2.0 bulk pipe carries
// at best: 1.23 ms a frame.
constexpr double kUsbFrameBytes = 2 * 32768;
constexpr double kUsbBytesPerSecond = 53.248e6;

struct Frame {
    explicit Frame(double amplitude = kInRangeAmplitude) {
        instant::InstallWithFrame(ScopeSignal(61, 32768, 97.0, amplitude),
                                  ScopeSignal(62, 32768, 1511.0, 90.0));
        sdk::State().ch1Gain[0] = kGain1;
        sdk::State().ch2Gain[0] = kGain2;
    }
    std::vector<uint16_t> ch1 = std::vector<uint16_t>(32768);
    std::vector<uint16_t> ch2 = std::vector<uint16_t>(32768);
    std::vector<uint16_t> trace = std::vector<uint16_t>(32768);
    std::vector<uint16_t> points1 = std::vector<uint16_t>(SDK_DISPLAY_POINTS);
    std::vector<uint16_t> points2 = std::vector<uint16_t>(SDK_DISPLAY_POINTS);
    ControlData control{0, 2, kTimeDiv, 50, 0, 0};
    LevelData levels{128, 120, 0, 0, 0};
};

void ProcessSdk(Frame &f) {
    sdk::ReadFrameCalibrated(0, f.ch1.data(), f.ch2.data(), &f.control, &f.levels, 2, 0, 0);
    sdChannelDataBuffer(&f.control, SDK_RECONSTRUCT_SINC, f.trace.data(), f.ch1.data());
    sdGetDisplayData(&f.control, f.points1.data(), f.trace.data());
    sdGetDisplayData(&f.control, f.points2.data(), f.ch2.data());
}

void ProcessPlain(Frame &f) {
    baseline::ReadFrameCalibrated(0, f.ch1.data(), f.ch2.data(), &f.control, &f.levels, kGain1,
                               kGain2);
    baseline::ChannelDataBuffer(&f.control, SDK_RECONSTRUCT_SINC, f.trace.data(), f.ch1.data());
    baseline::GetDisplayData(&f.control, f.points1.data(), f.trace.data());
    baseline::GetDisplayData(&f.control, f.points2.data(), f.ch2.data());
}

template <typename Surface>
void DrawSdk(Frame &f, Surface &screen) {
    sdMainPanelDrawGrid(screen.dc(), &kPanel);
    sdDisplayData(screen.dc(), &kPanel, SDK_DRAW_VECTOR, f.points1.data(), &kCh1Color);
    sdDisplayData(screen.dc(), &kPanel, SDK_DRAW_VECTOR, f.points2.data(), &kCh2Color);
}

template <typename Surface>
void DrawPlain(Frame &f, Surface &screen) {
    baseline::DrawGrid(screen.dc(), &kPanel);
    baseline::DrawTrace(screen.dc(), &kPanel, SDK_DRAW_VECTOR, f.points1.data(), &kCh1Color);
    baseline::DrawTrace(screen.dc(), &kPanel, SDK_DRAW_VECTOR, f.points2.data(), &kCh2Color);
}

template <void (*Process)(Frame &)>
void Processing(benchmark::State &state) {
    Frame frame;
    for (auto _ : state) {
        Process(frame);
        benchmark::ClobberMemory();
    }
}

template <void (*Process)(Frame &)>
void ProcessingRailClipped(benchmark::State &state) {
    Frame frame(kRailAmplitude);
    for (auto _ : state) {
        Process(frame);
        benchmark::ClobberMemory();
    }
}

template <typename Surface, void (*Process)(Frame &), void (*Draw)(Frame &, Surface &)>
void FrameRate(benchmark::State &state) {
    Frame frame;
    Surface screen;
    for (auto _ : state) {
        Process(frame);
        Draw(frame, screen);
        benchmark::ClobberMemory();
    }
    state.counters["frames_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["usb2_bound_frames_per_s"] = kUsbBytesPerSecond / kUsbFrameBytes;
}

template <typename Surface, void (*Process)(Frame &), void (*Draw)(Frame &, Surface &)>
void Drawing(benchmark::State &state) {
    Frame frame;
    Surface screen;
    Process(frame);
    for (auto _ : state) {
        Draw(frame, screen);
        benchmark::ClobberMemory();
    }
}

}  // namespace

void RegisterWholeFrameBenchmarks() {
    RegisterPair("WholeFrame/processing", Processing<ProcessSdk>, Processing<ProcessPlain>);
    RegisterPair("WholeFrame/processing/rail-clipped", ProcessingRailClipped<ProcessSdk>,
                 ProcessingRailClipped<ProcessPlain>);
    RegisterPair("WholeFrame/frame-rate", FrameRate<Screen, ProcessSdk, DrawSdk<Screen>>,
                 FrameRate<Screen, ProcessPlain, DrawPlain<Screen>>);
    RegisterPair("WholeFrame/drawing", Drawing<Screen, ProcessSdk, DrawSdk<Screen>>,
                 Drawing<Screen, ProcessPlain, DrawPlain<Screen>>);
    // The SDK's own share of the drawing, with no pixel set.
    RegisterPair("WholeFrame/drawing-null-surface",
                 Drawing<NullScreen, ProcessSdk, DrawSdk<NullScreen>>,
                 Drawing<NullScreen, ProcessPlain, DrawPlain<NullScreen>>);
}

}  // namespace bench
