// sdChannelDataBuffer at every fast time base: hold and sin(x)/x where the
// mode can be chosen (0..3), linear at all ten; sin(x)/x with the coefficient
// table cached and with a rebuild on every call (the factor alternates
// between A and B).
#include <string>

#include "bench/bench_support.h"
#include "bench/plain_baselines.h"
#include "sdk/sdk_api.h"

namespace bench {
namespace {

// With captureChannels 2, CH1 as the trigger source takes factor A and the
// third source factor B.
constexpr uint16_t kFactorASource = SDK_TRIGGER_SOURCE_CH1;
constexpr uint16_t kFactorBSource = SDK_TRIGGER_SOURCE_EXT;

using Reconstruct = uint16_t (*)(const ControlData *, uint16_t, uint16_t *, const uint16_t *);

uint16_t Sdk(const ControlData *control, uint16_t mode, uint16_t *destination,
             const uint16_t *source) {
    return sdChannelDataBuffer(control, mode, destination, source);
}

Body Reconstruction(Reconstruct reconstruct, uint16_t timeDiv, uint16_t mode, bool rebuild) {
    return [=](benchmark::State &state) {
        const std::vector<uint16_t> source = ScopeSignal(21, 10240, 97.0);
        std::vector<uint16_t> destination(32768);
        ControlData control{kFactorASource, SDK_CAPTURE_BOTH, timeDiv, 50, 0, 0};
        for (auto _ : state) {
            if (rebuild) {
                control.triggerSource =
                    control.triggerSource == kFactorASource ? kFactorBSource : kFactorASource;
            }
            reconstruct(&control, mode, destination.data(), source.data());
            benchmark::DoNotOptimize(destination.data());
            benchmark::ClobberMemory();
        }
    };
}

void Register(const std::string &name, uint16_t timeDiv, uint16_t mode, bool rebuild = false) {
    RegisterPair(name, Reconstruction(Sdk, timeDiv, mode, rebuild),
                 Reconstruction(baseline::ChannelDataBuffer, timeDiv, mode, rebuild));
}

}  // namespace

void RegisterReconstructionBenchmarks() {
    for (uint16_t timeDiv = 0; timeDiv <= 3; ++timeDiv) {
        const std::string tb = "/tb" + std::to_string(timeDiv);
        Register("ChannelDataBuffer/sinc" + tb + "/cached", timeDiv, SDK_RECONSTRUCT_SINC);
        Register("ChannelDataBuffer/sinc" + tb + "/rebuild", timeDiv, SDK_RECONSTRUCT_SINC, true);
        Register("ChannelDataBuffer/hold" + tb, timeDiv, SDK_RECONSTRUCT_HOLD);
    }
    for (uint16_t timeDiv = 0; timeDiv <= 9; ++timeDiv) {
        Register("ChannelDataBuffer/linear/tb" + std::to_string(timeDiv), timeDiv,
                 SDK_RECONSTRUCT_LINEAR);
    }
}

}  // namespace bench
