// A frame through the session (acquire, traces, measure both channels) beside
// the same steps called directly on the SDK and the measurement library, in
// one run on the simulated device's instant timing, so that the session's
// cost shows as the difference of the two. Target: the session adds at most
// 5 % to the frame.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <vector>

#include <SDKVarnokDLL/sdk_api.h>
#include <SDKVarnokDLL/sdk_measure.h>
#include <SDKVarnokDLL/sdk_session.h>
#include <SDKVarnokDLL/dso_simulator.h>

namespace {

// The step is given twice because the session takes seconds and the SDK takes an index. Both
// constants, and the 0.5 V/div that goes with kVoltDiv, must name the same steps, or the two
// benchmarks time different frames.
constexpr double kSecondsPerDiv = 2e-4;  // time base 14
constexpr uint16_t kTimeDiv = 14;
constexpr uint16_t kVoltDiv = 5;  // 0.5 V/div

// Both benchmarks call this before their own setup, so they run on the same two signals and the
// same timing. The reset comes first, so that the timing mode and the signals are set on top of
// it.
void SetUpDevice() {
    simReset();
    simSetTimingMode(SIM_TIMING_INSTANT, 1.0);
    const SimSignal sine{SIM_WAVE_SINE, 0, 1000.0, 2.0, 0.0, 0.0, 0.5, 0.01};
    const SimSignal square{SIM_WAVE_SQUARE, 0, 2000.0, 1.0, 0.0, 0.0, 0.5, 0.01};
    simSetSignal(0, SIM_CH1, &sine);
    simSetSignal(0, SIM_CH2, &square);
}

void BM_FrameThroughSession(benchmark::State &state) {
    SetUpDevice();
    SesOpenOptions options{sizeof(SesOpenOptions), 0, 0, SES_TIMING_DEVICE, 0};
    SesSession *session = nullptr;
    if (sesOpen(&options, &session, nullptr) != SES_OK) {
        // Returning here keeps the loop and sesClose away from a session that was not opened.
        state.SkipWithError("no session");
        return;
    }
    SesSettings settings{};
    // The defaults fill the whole struct first; only the time base and the volts/div are then
    // changed, to match the direct run.
    sesDefaultSettings(&settings);
    settings.secondsPerDiv = kSecondsPerDiv;
    settings.channels[0].voltsPerDiv = settings.channels[1].voltsPerDiv = 0.5;
    sesSetSettings(session, &settings, nullptr);
    SesTraces traces{};
    traces.size = sizeof traces;
    SesMeasurement m[2] = {};
    for (auto _ : state) {
        if (sesAcquire(session, 0.0, nullptr) != SES_OK) {
            // SkipWithError only marks the run as failed and does not leave the loop, hence the
            // break; sesClose below is still reached.
            state.SkipWithError("no frame");
            break;
        }
        sesTraces(session, &traces, nullptr);
        for (int ch = 0; ch < 2; ++ch) {
            m[ch].size = sizeof m[ch];
            sesMeasure(session, ch, &m[ch], nullptr);
        }
        // One value of the traces and one of the measurements are marked as used, so that the
        // compiler cannot drop the work as having no effect.
        benchmark::DoNotOptimize(traces.display[0][0]);
        benchmark::DoNotOptimize(m[1].values[MEAS_FREQUENCY].value);
    }
    sesClose(session, nullptr);
}

void BM_FrameDirectOnSdk(benchmark::State &state) {
    SetUpDevice();
    const uint16_t device = 0;
    sdSearchDevice(device);
    sdInitLevelRange(device);
    std::array<uint16_t, 64> calibration{};
    sdGetChannelLevel(device, calibration.data(), 64);
    // These words repeat by hand what DeriveRecords makes of the default settings: trigger on CH1
    // at 50 %, the short record, auto sweep and a rising slope. A changed default has to be
    // changed here too, or the comparison no longer holds.
    ControlData control{SDK_TRIGGER_SOURCE_CH1, SDK_CAPTURE_BOTH, kTimeDiv, 50,
                        SDK_BUFFER_SIZE_SHORT, SDK_ALT_TRIGGER_OFF};
    TriggerData trigger{0, 0, 0, SDK_SWEEP_AUTO, SDK_SLOPE_RISING};
    LevelData levels{128, 128, 128, 128, 128};
    sdSetVoltageAndCoupling(device, kVoltDiv, kVoltDiv, SDK_COUPLING_DC, SDK_COUPLING_DC, 0);
    sdSetOffset(device, &levels, kVoltDiv, kVoltDiv, 0, 0);
    sdSetTriggerAndSampleRate(device, trigger.triggerSetting, &control, trigger.filt2);
    sdSetFilt(device, &trigger);
    sdCaptureStart(device);
    sdTriggerEnabled(device);
    double timePerDiv = 0.0;
    const double rate = sdDisplaySampling(1, 1, 0, kTimeDiv, 0, &timePerDiv) * 1e6;
    std::array<std::vector<uint16_t>, 2> frames, traces;
    // The buffers are sized once, outside the timed loop, so that their allocation does not count
    // as frame time.
    for (auto &f : frames) f.assign(SDK_FRAME_BUFFER_WORDS, 0);
    std::vector<uint16_t> rebuilt(SDK_FRAME_BUFFER_WORDS, 0);
    std::array<std::array<uint16_t, SDK_DISPLAY_POINTS>, 2> display{};
    std::array<std::array<uint16_t, SDK_XY_POINTS>, 2> xy{};
    MeasResults results[2];
    const uint32_t n = SDK_SHORT_RECORD_SAMPLES;
    for (auto _ : state) {
        unsigned polls = 0;
        // A result other than 0 means no frame yet, so the loop polls again. On each 100th poll it
        // also searches for the device, the same spacing as kDeviceCheckPolls.
        while (sdGetData(device, kVoltDiv, kVoltDiv, frames[0].data(), frames[1].data(), &control,
                         &trigger, &levels, 0, 1) != 0) {
            if (++polls % 100 == 0) sdSearchDevice(device);
        }
        sdSearchDevice(device);
        for (int ch = 0; ch < 2; ++ch) {
            // The rebuilding works on a copy, because the XY points and the measurement below
            // still read the frame itself.
            traces[ch] = frames[ch];
            sdChannelDataBuffer(&control, SDK_RECONSTRUCT_SINC, rebuilt.data(),
                                traces[ch].data());
            sdGetDisplayData(&control, display[ch].data(), rebuilt.data());
            traces[ch] = rebuilt;
        }
        for (uint32_t k = 0; k < SDK_XY_POINTS; ++k) {
            // Spreads the XY points evenly from sample 2 to the last one: k = 0 gives 2, and k =
            // SDK_XY_POINTS - 1 gives 2 + n - 3 = n - 1. Multiplying before dividing keeps the
            // integer steps from collapsing.
            const uint32_t index = 2 + k * (n - 3) / (SDK_XY_POINTS - 1);
            xy[0][k] = frames[0][index];
            xy[1][k] = frames[1][index];
        }
        for (int ch = 0; ch < 2; ++ch) {
            // The first two samples are left out, as for XY, so the count is n - 2 and the range
            // ends exactly at the record's end.
            const uint16_t *samples = frames[ch].data() + 2;
            const auto [lo, hi] = std::minmax_element(samples, samples + n - 2);
            // Nothing else reads the two extremes, so without this the search for them could be
            // removed.
            benchmark::DoNotOptimize(*lo + *hi);
            const MeasTrace trace{samples, n - 2, 128, 0, 0.5, 1.0 / rate};
            measWaveform(&trace, nullptr, &results[ch]);
        }
        benchmark::DoNotOptimize(display[0][0]);
        benchmark::DoNotOptimize(results[1].values[MEAS_FREQUENCY].value);
    }
}

// Interleaved, so that a machine that is busier for a while weighs on both.
BENCHMARK(BM_FrameDirectOnSdk)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameThroughSession)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
