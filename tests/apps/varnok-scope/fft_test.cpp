// The spectrum modes' parts: their options, the time base they slow autoset
// to, the average over frames, and the spectrum as the screen draws it
// (checked on the pixels, without a reference image).
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <SDKVarnokDLL/sdk_surfaces.h>
#include "screen/fft_plot.h"
#include "varnok-scope/options.h"
#include "varnok-scope/fft_run.h"

namespace scope {
namespace {

// Puts a program name in front, as argv[0] would have it, so that the cases list their options
// alone and the count still includes the name.
CommandLine Parse(std::vector<const char *> args) {
    args.insert(args.begin(), "varnok-scope");
    return ParseCommandLine(static_cast<int>(args.size()), args.data());
}

// The number cases fix which message wins: twenty nines overflow yet are reported as out of range,
// while -1 and 4x are refused as not whole numbers.
TEST(SpectrumOptions, GoodAndBadValues) {
    struct Case {
        const char *what;
        std::vector<const char *> args;
        const char *error;  // a part of the message; null: accepted
    } const cases[] = {
        {"fft", {"--mode", "fft"}, nullptr},
        {"split, every option", {"--mode", "split", "--window", "flattop", "--fft-unit", "v_per_rthz",
                                 "--fft-avg", "1000", "--fft-csv", "s.csv"}, nullptr},
        {"unknown mode lists the spectrum modes", {"--mode", "spectrum"}, "accepted: yt, xy, roll, fft, split"},
        {"unknown window", {"--mode", "fft", "--window", "hamming"},
         "--window \"hamming\" is not a window; accepted: rectangular, hann, blackmanharris, flattop"},
        {"window is case-exact", {"--mode", "fft", "--window", "Hann"}, "is not a window"},
        {"unknown unit", {"--mode", "fft", "--fft-unit", "dB"}, "accepted: vrms, dbv, dbfs, v_per_rthz"},
        {"no frames averaged", {"--mode", "fft", "--fft-avg", "0"}, "is out of range; accepted: 1 to 1000"},
        {"too many", {"--mode", "fft", "--fft-avg", "1001"}, "is out of range"},
        {"huge", {"--mode", "fft", "--fft-avg", "99999999999999999999"}, "is out of range"},
        {"not a number", {"--mode", "fft", "--fft-avg", "4x"}, "is not a whole number"},
        {"negative", {"--mode", "fft", "--fft-avg", "-1"}, "is not a whole number"},
        {"window outside the spectrum", {"--window", "hann"}, "--window applies to --mode fft and --mode split only"},
        {"average in xy", {"--mode", "xy", "--fft-avg", "2"}, "--fft-avg applies to"},
        {"spectrum CSV in roll", {"--mode", "roll", "--fft-csv", "s.csv"}, "--fft-csv applies to"},
        {"empty spectrum CSV", {"--mode", "fft", "--fft-csv", ""}, "is not a file name"},
        {"two outputs on stdout", {"--mode", "fft", "--fft-csv", "-", "--csv", "-"}, "standard output"},
        {"spectrum CSV over the image", {"--mode", "fft", "--fft-csv", "scope.png"}, "a file of its own"},
        {"spectrum CSV over the samples", {"--mode", "fft", "--fft-csv", "a.csv", "--csv", "./a.csv"},
         "a file of its own"},
    };
    for (const Case &c : cases) {
        const CommandLine line = Parse(c.args);
        if (!c.error) {
            EXPECT_EQ(line.outcome, CommandLine::Outcome::Run) << c.what << ": " << line.text;
            // An accepted row has no message to compare, and passing its null pointer to find
            // below would be undefined.
            continue;
        }
        EXPECT_EQ(line.outcome, CommandLine::Outcome::Error) << c.what;
        EXPECT_NE(line.text.find(c.error), std::string::npos) << c.what << ": " << line.text;
    }

    // The frame count given here, 2, is deliberately smaller than the average of 5, so that the
    // two options conflict.
    const ScopeOptions o = Parse({"--mode", "split", "--window", "hann", "--fft-unit", "vrms",
                                  "--fft-avg", "5", "--frames", "2"}).options;
    EXPECT_EQ(o.mode, DisplayMode::Yt);  // acquired as yt
    EXPECT_EQ(o.spectrum.view, SpectrumView::Split);
    EXPECT_EQ(o.spectrum.settings.window, MEAS_WINDOW_HANN);
    EXPECT_EQ(o.spectrum.settings.unit, MEAS_SPECTRUM_VRMS);
    EXPECT_EQ(o.spectrum.settings.average, 5u);
    EXPECT_EQ(o.frames, 5u);  // the average takes the last 5 frames
    // A frame count above the average stays as given: 9 with an average of 2 remains 9. With the
    // case above, the larger of the two wins.
    EXPECT_EQ(Parse({"--mode", "fft", "--frames", "9", "--fft-avg", "2"}).options.frames, 9u);
    // With no options the spectrum is off, but its window and unit already hold their defaults.
    const ScopeOptions plain = Parse({}).options;
    EXPECT_EQ(plain.spectrum.view, SpectrumView::Off);
    EXPECT_EQ(plain.spectrum.settings.window, MEAS_WINDOW_BLACKMAN_HARRIS);
    EXPECT_EQ(plain.spectrum.settings.unit, MEAS_SPECTRUM_DBFS);
}

// At 500 kS/s a 1 kHz signal takes 500 samples a period, so twenty periods need 10000 samples. A
// slower time base lowers the rate and fits more periods into the same record.
TEST(SpectrumTimeBase, SlowsAutosetUntilTheRecordHoldsTwentyPeriods) {
    const uint32_t record = SDK_SHORT_RECORD_SAMPLES;
    for (uint16_t from : {uint16_t{10}, uint16_t{15}, uint16_t{20}}) {
        for (double hz : {50.0, 1000.0, 2e5}) {
            const uint16_t chosen = SpectrumTimeDiv(from, record, hz);
            // Record length over sample rate is the time the record spans; times the frequency, it
            // is the number of periods held.
            const double periods = hz * record / TimeBaseOf(chosen).sampleRateHz;
            EXPECT_GE(chosen, from);
            // The slowest time base is exempt, because there is no slower one to move to when it
            // still holds too few periods.
            if (chosen < kLastTimeDiv) {
                EXPECT_GE(periods, kSpectrumPeriods) << from << " " << hz;
            }
            // The first that does: one step faster holds too few.
            if (chosen > from) {
                // This applies only when the index moved. An unchanged index may hold far more
                // than twenty periods, since the choice never goes faster than the one passed in.
                EXPECT_LT(hz * record / TimeBaseOf(chosen - 1).sampleRateHz, kSpectrumPeriods);
            }
        }
    }
    EXPECT_EQ(SpectrumTimeDiv(15, record, 0.0), 15);     // no frequency: autoset's own
    // 1e-3 Hz has a period of 1000 s, so twenty periods would take 20000 s of record.
    EXPECT_EQ(SpectrumTimeDiv(15, record, 1e-3), kLastTimeDiv);  // none holds them
}

// A frame of a coherent sine: `bin` periods in the samples the spectrum takes.
std::vector<uint16_t> SineFrame(double bin, double amplitudeCodes) {
    std::vector<uint16_t> frame(SDK_SHORT_RECORD_SAMPLES);
    // The frame is still all zeros here; the call serves only to learn how many samples the
    // spectrum takes.
    const double length = static_cast<double>(SpectrumSamples(frame).size());
    for (size_t n = 0; n < frame.size(); ++n) {
        // The phase is zero at sample 2. A whole `bin` closes the sine on itself over `length`
        // samples: 40 periods in 10000 samples are 250 samples each. Amplitude 60 gives codes 67
        // to 187; above 127 the lowest codes would turn negative and wrap in the cast, as nothing
        // clamps them.
        frame[n] = static_cast<uint16_t>(std::lround(
            127.0 + amplitudeCodes * std::sin(2.0 * M_PI * bin * (static_cast<double>(n) - 2.0) / length)));
    }
    return frame;
}

// Over the 10000 samples of the spectrum this makes 50 Hz a bin, which puts bin 40 at 2 kHz.
constexpr double kRate = 500e3;  // 2 ms/div

// The last argument is the time between samples, the inverse of the rate: 2 microseconds at 500
// kS/s. The other settings are fixed, so traces differ only in their codes and rate.
MeasTrace TraceOf(const std::vector<uint16_t> &frame, double rate = kRate) {
    return SpectrumTraceOf(frame, 128, 0, 1.0, 1.0 / rate);
}

TEST(SpectrumAverage, RestartsOnOtherSettingsAndSlidesOverTheLatestFrames) {
    const std::vector<uint16_t> frame = SineFrame(40, 60);
    const SpectrumSettings four{MEAS_WINDOW_HANN, MEAS_SPECTRUM_DBFS, 4};
    SpectrumAverager cumulative(SpectrumAverager::Kind::Cumulative);
    int32_t error = MEAS_OK;
    // Six frames against an average of 4 show that the cumulative kind goes on counting past that
    // setting, unlike the sliding kind below.
    for (int i = 0; i < 6; ++i) ASSERT_TRUE(cumulative.Add(0, TraceOf(frame), four, error)) << error;
    EXPECT_EQ(cumulative.frames(0), 6u);
    // The spectrum of one frame is the reference: averaging equal frames must give the same
    // magnitudes back.
    const ChannelSpectrum once = SpectrumOfFrame(TraceOf(frame), four);
    const ChannelSpectrum six = cumulative.Result(0, four);
    ASSERT_TRUE(six.valid && once.valid);
    EXPECT_EQ(six.result.frames, 6u);
    // A step of 97 spreads the checks over the whole spectrum without comparing every bin.
    for (size_t k = 0; k < once.magnitude.size(); k += 97) {
        EXPECT_NEAR(six.magnitude[k], once.magnitude[k], 1e-9) << k;  // six equal frames
    }

    // Another sample rate starts again; a refused frame changes nothing.
    ASSERT_TRUE(cumulative.Add(0, TraceOf(frame, 2 * kRate), four, error));
    // The count is 1, not 7: at twice the rate each bin is twice as wide, so the old magnitudes
    // belong to other frequencies and cannot be averaged with the new ones.
    EXPECT_EQ(cumulative.frames(0), 1u);
    const std::vector<uint16_t> tooShort(10, 127);
    EXPECT_FALSE(cumulative.Add(0, TraceOf(tooShort), four, error));
    EXPECT_NE(error, MEAS_OK);
    // The refused frame neither counts nor resets the average that the frame before it began.
    EXPECT_EQ(cumulative.frames(0), 1u);
    EXPECT_FALSE(cumulative.Result(1, four).valid);  // CH2 had none

    SpectrumAverager sliding(SpectrumAverager::Kind::Sliding);
    for (int i = 0; i < 7; ++i) ASSERT_TRUE(sliding.Add(1, TraceOf(frame), four, error));
    // Seven frames went in, and the sliding kind keeps the latest four, as the setting asks.
    EXPECT_EQ(sliding.frames(1), 4u);
    EXPECT_EQ(sliding.Result(1, four).result.frames, 4u);
    // Another window counts as other settings.
    const SpectrumSettings flat{MEAS_WINDOW_FLAT_TOP, MEAS_SPECTRUM_DBFS, 4};
    ASSERT_TRUE(sliding.Add(1, TraceOf(frame), flat, error));
    EXPECT_EQ(sliding.frames(1), 1u);
}

// With 500 columns, a 1000 Hz span gives 2 Hz a column. Column 250 contains bin 50 at 500 Hz;
// column 251 contains no bin and is read at its middle, 503 Hz: -10 - 0.3 x 90 = -37 dB. That is
// 43 of the 80 dB above the bottom, and 43 / 80 x 256 = 137.6 gives code 137.
TEST(SpectrumPoints, ColumnsTakeTheirHighestBinOrInterpolate) {
    ChannelSpectrum s;
    s.valid = true;
    s.result.binWidth = 10.0;
    // Bins 0 to 1000 at 10 Hz reach 10 kHz, so the widest span below still has bins up to its end.
    s.magnitude.assign(1001, -100.0);
    s.magnitude[50] = -10.0;  // 500 Hz
    SpectrumAxes axes;
    axes.top = 0.0;
    axes.perDiv = 10.0;  // bottom -80 dB: -10 dB is code 224
    struct Case {
        // The comparison below takes its column and expected code from the row; at 10000 Hz a
        // column is 20 Hz wide, so column 25 holds bins 50 and 51 and column 26 holds 52 and 53.
        const char *what;
        double spanHz;
        size_t column;
        uint16_t code;
    } const cases[] = {
        {"fewer bins than columns: the bin's column", 1000.0, 250, 224},
        {"between bins 50 and 51, 3/10 of the way", 1000.0, 251, 137},
        {"below the bottom held at 0", 1000.0, 100, 0},
        {"two bins a column: the higher", 10000.0, 25, 224},
        {"its neighbour", 10000.0, 26, 0},
    };
    for (const Case &c : cases) {
        axes.spanHz = c.spanHz;
        EXPECT_EQ(SpectrumDisplayPoints(s, axes, MEAS_SPECTRUM_DBFS)[c.column], c.code) << c.what;
    }
    // Unclamped, 12 dB over the top would be 92 / 80 x 256, about 294, which is past the highest
    // code on the screen.
    s.magnitude[50] = 12.0;  // above the top
    // The last case left the span at 10000 Hz, where column 250 would stand at 5 kHz, far from the
    // raised bin.
    axes.spanHz = 1000.0;
    EXPECT_EQ(SpectrumDisplayPoints(s, axes, MEAS_SPECTRUM_DBFS)[250], 255);
}

// Lets unique_ptr release the raster through its own destroy function; unique_ptr does not call a
// deleter for a null pointer.
struct RasterDeleter {
    void operator()(SurfRaster *raster) const { surfRasterDestroy(raster); }
};

// The match is exact in all three components, so a pixel blended with its background does not
// count.
bool IsColor(Rgb a, Rgb b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

// Pixels of a channel's colour in each column of an area, below its header rows.
std::vector<int> ColumnCounts(const Canvas &canvas, const ScreenLayout &area, Rgb color, int fromY) {
    // The result is indexed from the plot's left edge, whereas fromY is a row of the canvas.
    // Callers add plotLeft to get back to canvas columns.
    std::vector<int> counts(static_cast<size_t>(area.plotWidth), 0);
    for (int x = 0; x < area.plotWidth; ++x) {
        for (int y = fromY; y < area.plotTop + area.plotHeight; ++y) {
            counts[static_cast<size_t>(x)] += IsColor(canvas.Get(area.plotLeft + x, y), color);
        }
    }
    return counts;
}

// Blackman-Harris's main lobe spans 4 bins each side of the line: 2 pixels
// at 50 Hz a bin and 100 Hz a pixel, and a column's rounding beside it.
constexpr int kLobePixels = 3;

// Of equal maxima the first wins, so a tie resolves to the left. A vector of zeros gives 0, which
// the tests would see as a tone at the left edge.
int ArgMax(const std::vector<int> &v) {
    return static_cast<int>(std::max_element(v.begin(), v.end()) - v.begin());
}

// GoogleTest builds a new fixture for each test, so every test draws on a raster of its own.
class SpectrumScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::optional<std::string> font = FindDefaultFont();
        // A missing font skips the test rather than failing it. A skip or a failed ASSERT in SetUp
        // also keeps the test body from running, so the bodies use text_ and raster_ unchecked.
        if (!font) GTEST_SKIP() << MissingFontMessage();
        std::string error;
        text_ = TextRenderer::Open(*font, error);
        ASSERT_TRUE(text_) << error;
        raster_.reset(surfRasterCreate(800, 600));
        ASSERT_TRUE(raster_);
    }
    Canvas Pixels() const {
        // The stride is passed apart from the width because a row in memory can be longer than its
        // visible pixels.
        return Canvas{surfRasterPixels(raster_.get()), surfRasterWidth(raster_.get()),
                      surfRasterHeight(raster_.get()), surfRasterStride(raster_.get())};
    }
    std::unique_ptr<TextRenderer> text_;
    std::unique_ptr<SurfRaster, RasterDeleter> raster_;
};

TEST_F(SpectrumScreenTest, TheToneStandsAtItsFrequencyUnderItsLabels) {
    // 2 kHz (bin 40 of 10000 samples at 500 kS/s), 120 codes peak to peak.
    const std::vector<uint16_t> frame = SineFrame(40, 60);
    const SpectrumSettings settings{};
    const ChannelSpectrum ch1 = SpectrumOfFrame(TraceOf(frame), settings);
    ASSERT_TRUE(ch1.valid);
    // The span, the labels and the marker checked below all rest on the tone being found, so the
    // test stops here without it.
    ASSERT_EQ(ch1.result.frequency.status, MEAS_STATUS_VALID);

    SpectrumScreen spectrum;
    spectrum.view = SpectrumView::Spectrum;
    spectrum.settings = settings;
    // The screen holds pointers, not copies: ch1 and spectrum must outlive the ComposeScreen call.
    spectrum.channels[0] = &ch1;
    spectrum.sampleRateHz = kRate;
    const SpectrumAxes axes = ChooseSpectrumAxes(spectrum);
    // 11 x 2 kHz on the next 1-2-5 step; -6.6 dBFS under a top of 0 dBFS.
    EXPECT_EQ(axes.spanHz, 50e3);
    EXPECT_EQ(axes.top, 0.0);
    EXPECT_EQ(SpectrumFrequencyLabel(axes, 0), "0 Hz");
    EXPECT_EQ(SpectrumFrequencyLabel(axes, 2), "10 kHz");
    EXPECT_EQ(SpectrumFrequencyLabel(axes, 10), "50 kHz");
    EXPECT_EQ(SpectrumLevelLabel(axes, MEAS_SPECTRUM_DBFS, 0), "0 dBFS");
    EXPECT_EQ(SpectrumLevelLabel(axes, MEAS_SPECTRUM_DBFS, 1),
              axes.perDiv == 10.0 ? "-10 dBFS" : "-20 dBFS");
    // An amplitude of 60 codes against a full scale of 128 is 20 log10(60 / 128) = -6.58 dB. The
    // text compared ends before the THD figure, whose value is left open.
    EXPECT_NE(SpectrumFiguresText(ch1, MEAS_SPECTRUM_DBFS).find("2.00 kHz -6.6 dBFS, THD "),
              std::string::npos)
        << SpectrumFiguresText(ch1, MEAS_SPECTRUM_DBFS);

    ScreenContent content;
    content.channels[0].enabled = true;
    // With CH2 off, the spectrum drawn is that of CH1 alone.
    content.channels[1].enabled = false;
    content.control.timeDiv = 17;
    content.spectrum = &spectrum;
    const ScreenLayout layout = LayoutFor(800, 600);
    ASSERT_TRUE(ComposeScreen(raster_.get(), *text_, layout, content));
    const Canvas canvas = Pixels();
    // Below the settings and figures rows, the tallest yellow column is the tone's.
    const int below = layout.plotTop + layout.fontPixels * 3;
    const int tone = ArgMax(ColumnCounts(canvas, layout, kChannelColors[0], below));
    // 2 kHz is 1/25 of the 50 kHz span, so about 20 pixels from the left edge at 100 Hz a pixel.
    // An empty plot, found as column 0, would therefore fail the tolerance of 3.
    EXPECT_NEAR(layout.plotLeft + tone, FrequencyToX(layout, axes, 2000.0), kLobePixels);
    // Its marker: the first line's, in the channel's colour just above its tip.
    const int tip = LevelToY(layout, axes, AxisLevel(ch1.peaks.front().level, MEAS_SPECTRUM_DBFS));
    const int x = FrequencyToX(layout, axes, ch1.peaks.front().frequency);
    // Rows count downwards, so tip - 3 lies three pixels above the end of the line.
    EXPECT_TRUE(IsColor(canvas.Get(x, tip - 3), kChannelColors[0]));
    // No Y-T trace marker: the 0 V tag of CH1 is not drawn left of the plot.
    for (int y = layout.plotTop; y < layout.plotTop + layout.plotHeight; ++y) {
        ASSERT_FALSE(IsColor(canvas.Get(layout.plotLeft - 4, y), kChannelColors[0])) << y;
    }
}

TEST_F(SpectrumScreenTest, SplitDrawsTheTracesAboveAndTheSpectrumBelow) {
    const std::vector<uint16_t> frame = SineFrame(40, 60);
    const SpectrumSettings settings{};
    const ChannelSpectrum ch1 = SpectrumOfFrame(TraceOf(frame), settings);
    SpectrumScreen spectrum;
    spectrum.view = SpectrumView::Split;
    spectrum.channels[0] = &ch1;
    spectrum.sampleRateHz = kRate;
    // The array must stay alive until ComposeScreen returns, as the content holds a pointer to it.
    std::array<uint16_t, SDK_DISPLAY_POINTS> flat{};
    flat.fill(127);  // the centre line of the traces' area

    ScreenContent content;
    content.channels[0].enabled = true;
    content.channels[1].enabled = false;
    content.display[0] = flat.data();
    content.control.timeDiv = 17;
    content.spectrum = &spectrum;
    const ScreenLayout layout = LayoutFor(800, 600);
    ASSERT_TRUE(ComposeScreen(raster_.get(), *text_, layout, content));
    const Canvas canvas = Pixels();
    const SplitAreas areas = SplitLayout(layout);
    // The strict comparison asks for a gap between the areas. The pixel checks below tell trace
    // from spectrum by position, so an overlap ends the test.
    ASSERT_LT(areas.upper.plotTop + areas.upper.plotHeight, areas.lower.plotTop);
    EXPECT_EQ(areas.lower.plotTop + areas.lower.plotHeight, layout.plotTop + layout.plotHeight);

    // The row comes from the upper area's own scale; in the full layout code 127 would lie
    // elsewhere.
    const int y = CodeToY(areas.upper, 127);
    int yellow = 0;
    for (int x = areas.upper.plotLeft; x < areas.upper.plotLeft + areas.upper.plotWidth; ++x) {
        yellow += IsColor(canvas.Get(x, y), kChannelColors[0]);
    }
    // A tenth of the width may differ in colour, for instance where something else is drawn over
    // the trace.
    EXPECT_GT(yellow, areas.upper.plotWidth * 9 / 10);  // the flat trace across the upper area
    const SpectrumAxes axes = ChooseSpectrumAxes(spectrum);
    // Counting starts inside the lower area, so the trace, which has the same colour, cannot add
    // to a column.
    const int below = areas.lower.plotTop + layout.fontPixels * 3;
    const int tone = ArgMax(ColumnCounts(canvas, areas.lower, kChannelColors[0], below));
    // The axes are chosen without regard to the area; passing the lower one maps 2 kHz onto its
    // plot.
    EXPECT_NEAR(areas.lower.plotLeft + tone, FrequencyToX(areas.lower, axes, 2000.0), kLobePixels);
}

}  // namespace
}  // namespace scope
