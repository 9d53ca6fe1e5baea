#include "simulator/frame_render.h"

#include <algorithm>
#include <cmath>

#include "simulator/front_end.h"
#include "simulator/front_end_tables.h"
#include "simulator/signal_model.h"

namespace sim {
namespace {

constexpr double kTopCode = 255.0;

uint16_t ConverterCode(double code) {
    if (!(code > 0.0)) return 0;  // also catches NaN
    if (code >= kTopCode) return static_cast<uint16_t>(kTopCode);
    return static_cast<uint16_t>(std::lround(code));
}

}  // namespace

void RenderChannel(const ChannelPicture &picture, uint16_t zeroLevel, const NoiseKey &key,
                   const SampleTimes &times, uint16_t *out, uint32_t n) {
    const double zeroLine = kTopCode - zeroLevel;
    const double codesPerVolt = kCodesPerDiv / picture.voltsPerDiv;
    for (uint32_t k = 0; k < n; ++k) {
        const uint32_t index = std::max(k, times.firstIndex);
        const double t =
            times.origin + times.step * static_cast<double>(static_cast<int64_t>(index) - times.anchor);
        const double volts = FrontEndVolts(picture.signal, picture.coupling, picture.bandwidthHz, t) +
                             RandomVolts(picture.signal, picture.coupling, key, index);
        out[k] = ConverterCode(zeroLine + volts * codesPerVolt / picture.gain);
    }
}

}  // namespace sim
