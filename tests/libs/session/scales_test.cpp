// The one table of the scales (sdk_scales.h) against everything that hands
// the scales out or models them: the simulated front end's own steps and
// rates, the SDK's time-base table, the session's choice tables and the
// measurement library's calls.
#include <gtest/gtest.h>

#include <cmath>

#include <SDKVarnokDLL/sdk_api.h>
#include <SDKVarnokDLL/sdk_measure.h>
#include <SDKVarnokDLL/sdk_scales.h>
#include <SDKVarnokDLL/sdk_session.h>
#include "simulator/front_end_tables.h"

namespace {

using sdk_scales::kSecondsPerDiv;
using sdk_scales::kVoltsPerDiv;

TEST(Scales, TheVoltsPerDivSeriesIsTheFrontEndsEverywhere) {
    ASSERT_EQ(kVoltsPerDiv.size(), sim::kVoltsPerDiv.size());
    ASSERT_EQ(sesChoiceCount(SES_SETTING_VOLTS_PER_DIV), static_cast<int32_t>(kVoltsPerDiv.size()));
    for (uint16_t i = 0; i < kVoltsPerDiv.size(); ++i) {
        EXPECT_EQ(kVoltsPerDiv[i], sim::kVoltsPerDiv[i]) << i;
        SesChoice row{};
        ASSERT_EQ(sesGetChoice(SES_SETTING_VOLTS_PER_DIV, i, &row), SES_OK);
        EXPECT_EQ(row.number, kVoltsPerDiv[i]) << row.token;
        double v = 0.0;
        ASSERT_EQ(measVoltsPerDiv(i, &v), MEAS_OK);
        EXPECT_EQ(v, kVoltsPerDiv[i]) << i;
    }
    EXPECT_EQ(sdk_scales::VoltsPerDivOf(99), kVoltsPerDiv.back()) << "the front end's last step";
}

TEST(Scales, TheTimePerDivSeriesIsTheSdksAndTheDevicesRates) {
    ASSERT_EQ(sesChoiceCount(SES_SETTING_TIME_PER_DIV), static_cast<int32_t>(kSecondsPerDiv.size()));
    for (uint16_t tb = 0; tb < kSecondsPerDiv.size(); ++tb) {
        // Where the SDK's table writes a time per division, it is this one.
        double written = std::nan("");
        sdDisplaySampling(1, 1, 0, tb, 0, &written);
        if (!std::isnan(written)) {
            EXPECT_DOUBLE_EQ(written, kSecondsPerDiv[tb]) << tb;
        }
        // From time base 10 on one division spans 1000 samples of the device.
        if (tb > sdk_scales::kLastReconstructedTimeDiv) {
            EXPECT_NEAR(sim::SampleRateHz(tb, 2) * kSecondsPerDiv[tb], 1000.0, 1e-6) << tb;
        }
        SesChoice row{};
        ASSERT_EQ(sesGetChoice(SES_SETTING_TIME_PER_DIV, tb, &row), SES_OK);
        EXPECT_EQ(row.number, kSecondsPerDiv[tb]) << row.token;
        double t = 0.0;
        ASSERT_EQ(measTimePerDiv(tb, &t), MEAS_OK);
        EXPECT_EQ(t, kSecondsPerDiv[tb]) << tb;
    }
}

}  // namespace
