// The scope command's roll measurements with peak detect: the extremes (and
// so Vpp and clipping) are those the device saw over the points' intervals,
// and points that alias the signal measure nothing valid.
#include <gtest/gtest.h>

#include <algorithm>

#include "varnok-scope/scope_run.h"

namespace {

using scope::DisplayMode;
using scope::ScopeOptions;
using scope::ScopeRun;

constexpr uint16_t kGap = 300;

ScopeRun RollRun(const ScopeOptions &options, bool alias) {
    ScopeRun run{options, {}, {}, {}, {}, {}};
    run.settings.channels[0].enabled = true;
    run.settings.channels[0].voltsPerDiv = 0.5;
    run.settings.channels[0].zeroLevel = 128;
    scope::RollCapture &roll = run.roll;
    roll.points = SDK_ROLL_POINTS;
    roll.pointIntervalSeconds = 0.002;
    for (size_t p = 0; p < SDK_ROLL_POINTS; ++p) {
        // A slow triangle, 40 points a period, 60 codes of swing; with alias,
        // each point's interval spans 120 codes the points never show.
        const int phase = static_cast<int>(p % 40);
        const uint16_t point = static_cast<uint16_t>(97 + (phase < 20 ? 3 * phase : 3 * (40 - phase)));
        roll.roll[0][p] = point;
        roll.minimum[0][p] = alias ? 67 : point;
        roll.maximum[0][p] = alias ? 187 : point;
    }
    roll.minimum[1].fill(kGap);
    roll.maximum[1].fill(kGap);
    roll.pointsAlias[0] = alias;
    return run;
}

TEST(RollMeasure, VppIsTheEnvelopesAndAliasingPointsMeasureNothingValid) {
    ScopeOptions options;
    options.mode = DisplayMode::Roll;

    ScopeRun plain = RollRun(options, false);
    scope::MeasureRun(plain);
    const scope::ChannelMeasurement &p = plain.measured[0];
    EXPECT_EQ(p.minCode, 97);
    EXPECT_EQ(p.maxCode, 157);
    ASSERT_TRUE(p.frequencyHz);
    EXPECT_NEAR(*p.frequencyHz, 1.0 / (40 * 0.002), 0.5);

    ScopeRun aliased = RollRun(options, true);
    scope::MeasureRun(aliased);
    const scope::ChannelMeasurement &a = aliased.measured[0];
    EXPECT_EQ(a.minCode, 67);
    EXPECT_EQ(a.maxCode, 187);
    EXPECT_DOUBLE_EQ(a.vpp, 120.0 / 32.0 * 0.5);
    EXPECT_FALSE(a.frequencyHz);
    EXPECT_TRUE(std::none_of(std::begin(a.all.values), std::end(a.all.values),
                             [](const MeasValue &v) { return v.status == MEAS_STATUS_VALID; }));
}

}  // namespace
