// The settings' JSON form: what the server sends back is a change it accepts,
// and a refused change names the key that was wrong.
#include <gtest/gtest.h>

#include "webview/live_settings.h"

namespace webview {
namespace {

TEST(LiveSettings, TheWholeJsonFormIsAnAcceptedChangeThatRestoresEverySetting) {
    LiveSettings changed;
    changed.mode = DisplayMode::Roll;
    changed.timeDiv = 22;
    changed.reconstruction = Reconstruction::Hold;
    changed.drawStyle = DrawStyle::Dots;
    changed.channels[1] = ChannelSettings{false, 2, Coupling::Ground, -3.25};
    changed.trigger = TriggerSettings{1, Slope::Falling, -0.4, 80, Sweep::Normal};
    changed.signals[0] = SignalSettings{Waveform::Pulse, 123.5, 3.0, 0.25, 0.1, 0.02};

    LiveSettings restored;
    std::string error;
    ASSERT_TRUE(ApplyChange(LiveSettings{}, ToJson(changed), restored, error)) << error;
    EXPECT_EQ(ToJson(restored), ToJson(changed));
}

TEST(LiveSettings, ARefusedChangeLeavesTheResultUntouched) {
    LiveSettings result;
    result.timeDiv = 3;
    std::string error;
    // The first key is valid, the second is not: nothing of the change applies.
    EXPECT_FALSE(ApplyChange(LiveSettings{}, {{"timeDiv", 5}, {"mode", "polar"}}, result, error));
    EXPECT_EQ(result.timeDiv, 3);
    EXPECT_NE(error.find("mode must be one of yt, xy, roll"), std::string::npos) << error;
}

TEST(LiveSettings, AMessageQuotesALongValueCutShort) {
    LiveSettings result;
    std::string error;
    EXPECT_FALSE(ApplyChange(LiveSettings{}, {{"mode", std::string(8000, 'x')}}, result, error));
    EXPECT_LT(error.size(), 200u) << error;
}

}  // namespace
}  // namespace webview
