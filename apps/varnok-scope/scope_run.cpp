#include "scope_run.h"

#include <span>

namespace scope {

void MeasureRun(ScopeRun &run) {
    for (int ch = 0; ch < 2; ++ch) {
        const ChannelSettings &channel = run.settings.channels[ch];
        if (!channel.enabled) continue;
        if (run.options.mode == DisplayMode::Roll) {
            // The newest points sit at the end of the roll buffer.
            const auto &roll = run.roll.roll[ch];
            const size_t taken = std::min<size_t>(run.roll.points, roll.size());
            const std::span<const uint16_t> points(roll.data() + roll.size() - taken, taken);
            run.measured[ch] = MeasureChannel(points, channel.zeroLevel, channel.voltsPerDiv,
                                              run.roll.pointIntervalSeconds);
        } else {
            const std::span<const uint16_t> frame(run.acquisition.frames[ch].data(),
                                                  run.settings.recordLength());
            run.measured[ch] = MeasureChannel(frame, channel.zeroLevel, channel.voltsPerDiv,
                                              1.0 / run.settings.timeBase.sampleRateHz);
        }
    }
}

}  // namespace scope
