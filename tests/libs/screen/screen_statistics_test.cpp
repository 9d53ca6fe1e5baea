// The statistics table of the screen: a row per channel with a record and
// quantity of the label row, drawn over the foot of the plot, and nothing
// drawn without a record.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <SDKVarnokDLL/sdk_surfaces.h>
#include "screen/screen.h"
#include "screen/text_renderer.h"

namespace {

using scope::StatisticsRow;

// A record of so many frames with no quantity filled in. The reset comes first because the struct
// is about to be used whole, and frames is set after it so that the reset cannot undo it. The
// tests then fill in only the quantities they need.
MeasStatistics Record(uint32_t frames) {
    MeasStatistics record{};
    measStatisticsReset(&record);
    record.frames = frames;
    return record;
}

TEST(ScreenStatistics, RowsGiveEachQuantityOfEachChannelWithARecord) {
    MeasStatistics ch1 = Record(10);
    MeasStatistic &freq = ch1.values[MEAS_FREQUENCY];
    // Nine of the ten frames gave a value, which the last column shows as "9/10".
    freq.count = 9;
    freq.mean = 1000.0;
    freq.minimum = 990.0;
    freq.maximum = 1010.0;
    freq.deviation = 5.0;
    MeasStatistic &vpp = ch1.values[MEAS_PEAK_TO_PEAK];
    vpp.count = 1;  // one value: no deviation
    vpp.mean = vpp.minimum = vpp.maximum = 2.0;
    MeasStatistics ch2 = Record(10);  // no valid value at all

    scope::ScreenContent content;
    content.channels[0].enabled = true;
    content.channels[1].enabled = true;
    // The order here is the order of a channel's rows: Vpp comes before Freq for CH1, then again
    // for CH2.
    content.measureSet = {MEAS_PEAK_TO_PEAK, MEAS_FREQUENCY};
    // The content holds pointers to the two local records, so they must outlive every use of it.
    content.statistics = {&ch1, &ch2};
    const std::vector<StatisticsRow> expected = {
        {"CH1 Vpp", "mean 2.00 V", "min 2.00 V", "max 2.00 V", "\u03c3 --", "1/10"},
        {"CH1 Freq", "mean 1.00 kHz", "min 990 Hz", "max 1.01 kHz", "\u03c3 5.00 Hz", "9/10"},
        {"CH2 Vpp", "mean --", "min --", "max --", "\u03c3 --", "0/10"},
        {"CH2 Freq", "mean --", "min --", "max --", "\u03c3 --", "0/10"},
    };
    EXPECT_EQ(scope::StatisticsRows(content), expected);

    // A channel that is off, or without a record, has no row.
    content.channels[1].enabled = false;
    // CH2 still has its record here; being off is enough to drop its rows, which leaves CH1's two.
    EXPECT_EQ(scope::StatisticsRows(content).size(), 2u);
    // CH1 stays enabled, so this time it is the missing record alone that empties the table.
    content.statistics[0] = nullptr;
    EXPECT_TRUE(scope::StatisticsRows(content).empty());
}

// The pixels of a screen of content.
std::vector<uint32_t> Compose(const scope::ScreenContent &content, scope::TextRenderer &text) {
    std::unique_ptr<SurfRaster, decltype(&surfRasterDestroy)> raster(surfRasterCreate(800, 600),
                                                                     surfRasterDestroy);
    // An EXPECT, since gtest's ASSERT macros return without a value and cannot be used in a
    // function that returns one.
    EXPECT_TRUE(scope::ComposeScreen(raster.get(), text, scope::LayoutFor(800, 600), content));
    std::vector<uint32_t> pixels;
    for (int y = 0; y < 600; ++y) {
        // Row by row, so pixel (x, y) lands at y * 800 + x, the index both comparisons below use.
        for (int x = 0; x < 800; ++x) pixels.push_back(surfRasterGetPixel(raster.get(), x, y));
    }
    return pixels;
}

TEST(ScreenStatistics, TheTableCoversTheFootOfThePlotOnly) {
    const auto font = scope::FindDefaultFont();
    ASSERT_TRUE(font) << scope::MissingFontMessage();
    std::string error;
    const std::unique_ptr<scope::TextRenderer> text = scope::TextRenderer::Open(*font, error);
    ASSERT_TRUE(text) << error;

    MeasStatistics record = Record(4);
    record.values[MEAS_FREQUENCY].count = 4;
    record.values[MEAS_FREQUENCY].mean = 1000.0;
    scope::ScreenContent content;
    content.channels[0].enabled = true;
    // Composed before the record is set, so that any pixel differing from the second picture was
    // drawn for the table.
    const std::vector<uint32_t> plain = Compose(content, *text);
    content.statistics[0] = &record;
    const std::vector<uint32_t> table = Compose(content, *text);

    const scope::ScreenLayout layout = scope::LayoutFor(800, 600);
    const int plotBottom = layout.plotTop + layout.plotHeight;
    int changed = 0;
    for (int y = 0; y < 600; ++y) {
        for (int x = 0; x < 800; ++x) {
            if (plain[y * 800 + x] == table[y * 800 + x]) continue;
            ++changed;
            // The bounds are strict: the plot's own edge column at plotLeft must stay as it was,
            // too.
            ASSERT_GT(x, layout.plotLeft) << y;
            ASSERT_LT(x, layout.plotLeft + layout.plotWidth) << y;
            ASSERT_LT(y, plotBottom) << x;
            // A table this short has to stay within the lowest quarter of the plot.
            ASSERT_GT(y, plotBottom - layout.plotHeight / 4) << x;
        }
    }
    // Without a least count, the loop would also pass if no table were drawn at all.
    EXPECT_GT(changed, 1000) << "two rows of text on their backing";

    // Every quantity of both channels: more rows than the plot holds, cut to
    // those that fit, and nothing drawn beyond the plot.
    content.channels[1].enabled = true;
    content.statistics[1] = &record;
    content.measureSet.clear();
    for (int32_t q = 0; q < MEAS_QUANTITY_COUNT; ++q) content.measureSet.push_back(q);
    // A new baseline without records: the second channel and the longer measure set may alter the
    // picture by themselves, and compared with plain those changes would count as the table's.
    content.statistics = {nullptr, nullptr};
    const std::vector<uint32_t> labels = Compose(content, *text);
    content.statistics = {&record, &record};
    const std::vector<uint32_t> full = Compose(content, *text);
    changed = 0;
    for (int y = 0; y < 600; ++y) {
        for (int x = 0; x < 800; ++x) {
            if (labels[y * 800 + x] == full[y * 800 + x]) continue;
            ++changed;
            ASSERT_GT(x, layout.plotLeft) << y;
            ASSERT_LT(x, layout.plotLeft + layout.plotWidth) << y;
            // The long table may climb past the lowest quarter, so only the plot's top limits it
            // now.
            ASSERT_GT(y, layout.plotTop) << x;
            ASSERT_LT(y, plotBottom) << x;
        }
    }
    EXPECT_GT(changed, 10000);
}

}  // namespace
