/*
 * Chooses axes for the channels' magnitude spectra, turns the spectra into display codes for the
 * SDK's trace drawing, and writes labels, figures and peak markers on the canvas.
 * ChooseSpectrumAxes comes first: its span, top level and step per division feed the trace points,
 * the label texts and the pixel positions. DrawSpectrumTraces and DrawSpectrumLabels each compute
 * the axes anew from the same SpectrumScreen, so both must be given the same one for markers to
 * sit on their traces. The labels go on after the traces, because their header rows paint over
 * what lies beneath.
 */
#include "screen/fft_plot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "screen/quantities.h"

namespace scope {
namespace {

constexpr int kDivisionsAcross = 10;
constexpr int kDivisionsDown = 8;
constexpr double kSpanHarmonics = 11.0;    // the span reaches 11 x the fundamental
constexpr double kFineScaleRangeDb = 70.0;  // floor within this of the top: 10 dB/div
constexpr unsigned kMarkedPeaks = 5;        // numbered lines per channel
constexpr double kCodeSpan = 256.0;         // codes from the bottom edge to the top

// The smallest 1, 2 or 5 times a power of ten at or above x (> 0).
double Nice125Ceil(double x) {
    // The decade is the power of ten at or below x, and the first step that reaches x wins: 11000
    // has decade 10000, 1 x falls short, so the result is 20000. The 1e-12 slack keeps a value
    // that rounding pushed just above a step on that step. The 10 entry serves values between 5
    // and 10 decades, such as 7, which gives 10.
    const double decade = std::pow(10.0, std::floor(std::log10(x)));
    for (const double step : {1.0, 2.0, 5.0, 10.0}) {
        if (step * decade >= x * (1.0 - 1e-12)) return step * decade;
    }
    return 10.0 * decade;
}

// The frequency of the last bin: 501 bins of 100 Hz end at 50 kHz. The size must not be zero, or
// the subtraction wraps; callers test Shown first.
double Nyquist(const ChannelSpectrum &s) {
    return s.result.binWidth * static_cast<double>(s.magnitude.size() - 1);
}

// The gate before a spectrum is plotted. It takes null, and what passes has a bin besides DC and a
// positive, finite bin width, which the divisions by binWidth below rely on.
bool Shown(const ChannelSpectrum *s) {
    return s && s->valid && s->magnitude.size() > 1 && s->result.binWidth > 0.0 &&
           std::isfinite(s->result.binWidth);
}

// The fundamental's frequency, or the largest line's when none stands out.
double LineFrequency(const ChannelSpectrum &s) {
    if (s.result.frequency.status != MEAS_STATUS_NO_FUNDAMENTAL && s.result.frequency.value > 0.0)
        return s.result.frequency.value;
    return 0.0;
}

PenColor PenOf(Rgb color) { return PenColor{color.r, color.g, color.b}; }

// Removes the minus sign from a value that rounds to zero: -0.04 with one decimal prints as "-0.0"
// and becomes "0.0". "-0.5" also enters the branch, but its 5 clears the flag and the sign stays.
std::string Fixed(double value, int decimals) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    std::string s = text;
    if (s == "-0" || s.rfind("-0.", 0) == 0) {
        // "-0.0" reads as a sign that is not there.
        bool zero = true;
        for (char c : s) zero = zero && (c == '-' || c == '0' || c == '.');
        if (zero) s.erase(0, 1);
    }
    return s;
}

// A figure with its unit, or "--" where its status says it means nothing.
std::string Figure(const MeasValue &v, const char *unit, int decimals) {
    // A clipped figure is still printed; SpectrumFiguresText adds the clipping note at the end of
    // the line.
    if (v.status != MEAS_STATUS_VALID && v.status != MEAS_STATUS_CLIPPED) return "--";
    return Fixed(v.value, decimals) + " " + unit;
}

}  // namespace

double AxisLevel(double magnitude, int32_t unit) {
    if (unit == MEAS_SPECTRUM_VRMS) return magnitude;
    if (unit == MEAS_SPECTRUM_V_PER_RTHZ) {
        // 0.001 V/rtHz gives -60. Zero has no logarithm, so it takes the library's floor level and
        // the scale stays finite.
        return magnitude > 0.0 ? 20.0 * std::log10(magnitude) : MEAS_SPECTRUM_FLOOR_DB;
    }
    return magnitude;  // dBV, dBFS
}

// Works in two passes, since the level scale counts just the bins inside the span and so needs the
// span first. With no shown channel it returns the default scale over half the sample rate.
SpectrumAxes ChooseSpectrumAxes(const SpectrumScreen &screen) {
    SpectrumAxes axes;
    const int32_t unit = screen.settings.unit;
    axes.decibels = unit != MEAS_SPECTRUM_VRMS;
    axes.perDiv = unit == MEAS_SPECTRUM_V_PER_RTHZ ? 20.0 : 10.0;
    axes.top = unit == MEAS_SPECTRUM_VRMS ? 1.0 : 0.0;
    if (!axes.decibels) axes.perDiv = axes.top / kDivisionsDown;

    // The span: from the first shown channel with a fundamental.
    double nyquist = screen.sampleRateHz / 2.0;
    // Zero stands for no fundamental found yet. The limit comes from the first shown channel,
    // while the fundamental may come from the second if the first has none.
    double fundamental = 0.0;
    bool any = false;
    for (const ChannelSpectrum *s : screen.channels) {
        if (!Shown(s)) continue;
        if (!any) nyquist = Nyquist(*s);
        any = true;
        if (fundamental == 0.0) fundamental = LineFrequency(*s);
    }
    axes.spanHz = nyquist;
    // A 1 kHz fundamental asks for 11 kHz and gets 20 kHz, unless the last bin lies lower, at 10
    // kHz say, which then becomes the span.
    if (fundamental > 0.0) axes.spanHz = std::min(nyquist, Nice125Ceil(kSpanHarmonics * fundamental));
    // The negated test also catches NaN. FrequencyToX divides by the span, so it has to leave here
    // positive.
    if (!(axes.spanHz > 0.0)) axes.spanHz = 1.0;
    if (!any) return axes;

    // The levels within the span.
    double highest = -HUGE_VAL;
    std::vector<double> levels;
    for (const ChannelSpectrum *s : screen.channels) {
        if (!Shown(s)) continue;
        // The last bin inside the span: 20 kHz with 100 Hz bins gives 200, held to the bins that
        // exist.
        const size_t last = std::min(s->magnitude.size() - 1,
                                     static_cast<size_t>(axes.spanHz / s->result.binWidth));
        for (size_t k = 1; k <= last; ++k) {  // DC's bin left out of the scale
            const double level = AxisLevel(s->magnitude[k], unit);
            highest = std::max(highest, level);
            levels.push_back(level);
        }
    }
    if (levels.empty()) return axes;
    if (!axes.decibels) {
        // Dividing by 7.5 rather than 8 leaves at least about half a division free above the
        // highest line: 1 V gives 0.133, rounded up to 0.2 V a division and a top of 1.6 V. The
        // lower bound keeps the argument of Nice125Ceil above zero for an all-zero spectrum.
        axes.perDiv = Nice125Ceil(std::max(highest, 1e-12) / (kDivisionsDown - 0.5));
        axes.top = axes.perDiv * kDivisionsDown;
        return axes;
    }
    const double step = unit == MEAS_SPECTRUM_V_PER_RTHZ ? 20.0 : 10.0;
    // A highest level of -12.3 dB rounds up to a top of -10. One of -0.5 rounds to negative zero,
    // which the addition turns into plain zero.
    axes.top = std::ceil(highest / step) * step + 0.0;  // + 0.0: no "-0"
    if (unit != MEAS_SPECTRUM_V_PER_RTHZ) {
        // Partial sorting is enough to put the median at the middle index. The levels of both
        // channels are pooled, so they share one scale.
        std::nth_element(levels.begin(), levels.begin() + static_cast<long>(levels.size() / 2),
                         levels.end());
        const double floor = levels[levels.size() / 2];
        // Eight divisions of 10 dB show 80 dB, so a median up to 70 dB down keeps at least a
        // division below it. With the top at -10 and the median at -95 the distance is 85, and the
        // step becomes 20 dB.
        axes.perDiv = axes.top - floor > kFineScaleRangeDb ? 20.0 : 10.0;
    }
    return axes;
}

// With plotTop 20, plotHeight 400 and a 16 pixel font the gap is 8, both halves are 196 high and
// the lower one starts at 224. An odd pixel goes to the lower half. The panel margins must change
// along with the plot fields, because the SDK draws from the panel while labels and markers use
// the plot fields.
SplitAreas SplitLayout(const ScreenLayout &layout) {
    const int gap = std::max(2, layout.fontPixels / 2);
    const int upperHeight = (layout.plotHeight - gap) / 2;
    const int lowerTop = layout.plotTop + upperHeight + gap;
    SplitAreas areas{layout, layout};
    areas.upper.plotHeight = upperHeight;
    areas.upper.panel.bottom =
        static_cast<uint16_t>(layout.panel.height - layout.plotTop - upperHeight);
    areas.lower.plotTop = lowerTop;
    areas.lower.plotHeight = layout.plotTop + layout.plotHeight - lowerTop;
    areas.lower.panel.top = static_cast<uint16_t>(lowerTop);
    return areas;
}

std::array<uint16_t, SDK_DISPLAY_POINTS> SpectrumDisplayPoints(const ChannelSpectrum &spectrum,
                                                               const SpectrumAxes &axes,
                                                               int32_t unit) {
    std::array<uint16_t, SDK_DISPLAY_POINTS> points{};
    // All-zero codes put the trace on the bottom edge.
    if (!Shown(&spectrum)) return points;
    const double bottom = axes.top - axes.perDiv * kDivisionsDown;
    const double range = axes.perDiv * kDivisionsDown;
    const double binWidth = spectrum.result.binWidth;
    const size_t last = spectrum.magnitude.size() - 1;
    const auto level = [&](size_t k) { return AxisLevel(spectrum.magnitude[k], unit); };
    const double columnHz = axes.spanHz / SDK_DISPLAY_POINTS;
    for (size_t i = 0; i < SDK_DISPLAY_POINTS; ++i) {
        const double f0 = static_cast<double>(i) * columnHz;
        const double f1 = f0 + columnHz;
        // The first bin at or above the column's start. With a 20 kHz span a column is 40 Hz wide;
        // with 100 Hz bins, column 2 (80 to 120 Hz) starts at bin 1 and takes it. Taking the
        // highest bin keeps a narrow line visible when many bins share a column.
        const size_t first = static_cast<size_t>(std::ceil(f0 / binWidth));
        double value = -HUGE_VAL;
        for (size_t k = first; k <= last && static_cast<double>(k) * binWidth < f1; ++k) {
            value = std::max(value, level(k));
        }
        if (value == -HUGE_VAL) {  // no bin in the column: between its neighbours
            // The column's middle in bins: column 1 (40 to 80 Hz) with 100 Hz bins gives 0.6, so
            // the value is 0.4 of bin 0's level plus 0.6 of bin 1's. Mixing levels rather than
            // magnitudes draws a straight line on the chosen scale.
            const double at = (f0 + f1) / 2.0 / binWidth;
            const size_t below = std::min(static_cast<size_t>(at), last);
            const size_t above = std::min(below + 1, last);
            const double t = std::clamp(at - static_cast<double>(below), 0.0, 1.0);
            value = level(below) * (1.0 - t) + level(above) * t;
        }
        // With the top at 0 and 10 dB a division the bottom is -80, so -20 dB gives 60 / 80 x 256
        // = 192. A level exactly at the top gives 256 and is held to 255.
        const double code = std::floor((value - bottom) / range * kCodeSpan);
        points[i] = static_cast<uint16_t>(std::clamp(code, 0.0, 255.0));
    }
    return points;
}

int FrequencyToX(const ScreenLayout &area, const SpectrumAxes &axes, double hz) {
    // 5 kHz on a 20 kHz span lands 125 pixels into a 500 pixel area. Nothing is clamped here, so
    // DrawSpectrumLabels skips peaks beyond the span first.
    return area.plotLeft + static_cast<int>(std::floor(hz / axes.spanHz * area.plotWidth));
}

int LevelToY(const ScreenLayout &area, const SpectrumAxes &axes, double level) {
    const double fromTop = (axes.top - level) / (axes.perDiv * kDivisionsDown);
    const double clamped = std::clamp(fromTop, 0.0, 1.0);
    // Scaling by the height less one keeps the bottom level on the area's last row: in 401 rows,
    // -20 dB under a top of 0 at 10 dB a division is row 100. Levels off the scale stick to the
    // nearer edge.
    return area.plotTop + static_cast<int>(std::floor(clamped * (area.plotHeight - 1)));
}

std::string SpectrumLevelLabel(const SpectrumAxes &axes, int32_t unit, int line) {
    const double level = axes.top - axes.perDiv * line;
    if (unit == MEAS_SPECTRUM_VRMS) return FormatSetting(level, "V");
    if (unit == MEAS_SPECTRUM_V_PER_RTHZ) {
        // The axis holds decibels, so the label converts back: -60 reads as 0.001 V/√Hz.
        return FormatSetting(std::pow(10.0, level / 20.0), "V/\u221AHz");
    }
    return Fixed(level, 0) + " " + SpectrumUnitLabel(unit);
}

std::string SpectrumFrequencyLabel(const SpectrumAxes &axes, int division) {
    return FormatSetting(axes.spanHz * division / kDivisionsAcross, "Hz");
}

std::string SpectrumFiguresText(const ChannelSpectrum &s, int32_t unit) {
    // The exits run from the most general failure to the most specific: no spectrum, no
    // fundamental, an unusable frequency, then unusable figures, where the fundamental is still
    // given.
    if (!s.valid) return std::string("no spectrum: ") + measStatusText(s.error);
    const MeasSpectrumResult &r = s.result;
    if (r.frequency.status == MEAS_STATUS_NO_FUNDAMENTAL) {
        return std::string("no fundamental (") + measStatusText(r.frequency.status) + ")";
    }
    if (r.frequency.status != MEAS_STATUS_VALID && r.frequency.status != MEAS_STATUS_CLIPPED) {
        return std::string("figures ") + measStatusText(r.frequency.status);
    }
    std::string text = FormatMeasured(r.frequency.value, "Hz");
    // The fundamental's amplitude (its lobe's power) in the spectrum's unit; a
    // line has no density, so V/rtHz gives it in Vrms.
    const double amplitude = r.amplitude.value;
    if (amplitude > 0.0 && (unit == MEAS_SPECTRUM_DBV || unit == MEAS_SPECTRUM_DBFS)) {
        // The dBFS reference is the RMS value of a sine whose peak-to-peak swing is fullScale: 8 V
        // gives 2.83 Vrms, so 0.283 Vrms reads -20.0 dBFS.
        const double reference = unit == MEAS_SPECTRUM_DBV ? 1.0 : r.fullScale / (2.0 * std::sqrt(2.0));
        text += " " + Fixed(20.0 * std::log10(amplitude / reference), 1) + " " + SpectrumUnitLabel(unit);
    } else if (amplitude > 0.0) {
        text += " " + FormatMeasured(amplitude, "Vrms");
    }
    // SINAD's status decides for the whole group of figures; past this point Figure still replaces
    // single unusable ones with "--".
    if (r.sinad.status != MEAS_STATUS_VALID && r.sinad.status != MEAS_STATUS_CLIPPED) {
        return text + ", figures " + measStatusText(r.sinad.status);
    }
    text += ", THD " + Figure(r.thd, "dBc", 1) + ", SINAD " + Figure(r.sinad, "dB", 1) + ", SFDR " +
            Figure(r.sfdr, "dBc", 1) + ", ENOB " + Figure(r.enob, "bits", 2);
    if (r.sinad.status == MEAS_STATUS_CLIPPED) text += " (clipped)";
    return text;
}

void DrawSpectrumTraces(SdkDeviceContext dc, const ScreenLayout &area,
                        const SpectrumScreen &screen, DrawStyle drawStyle) {
    // The grid goes first so that the traces lie over it, and channel 2 then lies over channel 1.
    sdMainPanelDrawGrid(dc, &area.panel);
    const SpectrumAxes axes = ChooseSpectrumAxes(screen);
    for (int ch = 0; ch < 2; ++ch) {
        const ChannelSpectrum *s = screen.channels[ch];
        if (!Shown(s)) continue;
        const auto points = SpectrumDisplayPoints(*s, axes, screen.settings.unit);
        const PenColor pen = PenOf(kChannelColors[ch]);
        sdDisplayData(dc, &area.panel, ChoiceOf(drawStyle).word, points.data(), &pen);
    }
}

void DrawSpectrumLabels(Canvas &canvas, TextRenderer &text, int fontPixels,
                        const ScreenLayout &area, const SpectrumScreen &screen) {
    const SpectrumAxes axes = ChooseSpectrumAxes(screen);
    const int32_t unit = screen.settings.unit;
    const int size = std::max(9, fontPixels * 4 / 5);
    const int cap = text.CapHeight(size);
    const int pad = std::max(2, size / 4);
    const int right = area.plotLeft + area.plotWidth;
    const int bottom = area.plotTop + area.plotHeight;

    // Levels under every other grid line (each line on a short area), at the left.
    const int every = area.plotHeight / kDivisionsDown < 2 * (cap + pad) ? 2 : 1;
    for (int line = 0; line < kDivisionsDown; line += every) {
        const int y = area.plotTop + line * area.plotHeight / kDivisionsDown;
        text.Draw(canvas, area.plotLeft + pad, y + pad + cap, SpectrumLevelLabel(axes, unit, line),
                  size, kDimLabel);
    }
    // Frequencies above the bottom edge, every other division.
    for (int division = 0; division <= kDivisionsAcross; division += 2) {
        const std::string label = SpectrumFrequencyLabel(axes, division);
        const int x = area.plotLeft + division * area.plotWidth / kDivisionsAcross;
        const int width = text.Measure(label, size);
        // The outer labels are shifted inward to stay within the plot area; the others are centred
        // on their grid line.
        const int left = division == 0 ? x + pad
                         : division == kDivisionsAcross ? x - width - pad
                                                        : x - width / 2;
        text.Draw(canvas, left, bottom - pad, label, size, kDimLabel);
    }

    // The settings, top right: window, scale, averaging.
    std::string settings = std::string(WindowLabel(screen.settings.window)) + "  ";
    settings += axes.decibels ? Fixed(axes.perDiv, 0) + " dB/div"
                              : FormatSetting(axes.perDiv, "V") + "/div";
    if (screen.framesAveraged > 1) settings += "  avg " + std::to_string(screen.framesAveraged);
    // Header rows on the plot's black, so that the traces under them do not
    // cross the letters.
    const auto header = [&](const std::string &line, int baseline, Rgb color) {
        const int width = text.Measure(line, size);
        const int x = right - width - pad;
        canvas.FillRect(x - pad, baseline - cap - pad / 2 - 1, right - 1, baseline + pad / 2 + 2,
                        kPlotBackground);
        text.Draw(canvas, x, baseline, line, size, color);
    };
    header(settings, area.plotTop + pad + cap, kLabel);

    // Each channel's figures, one row each under the settings row, and its
    // largest lines numbered.
    int row = 1;
    for (int ch = 0; ch < 2; ++ch) {
        const ChannelSpectrum *s = screen.channels[ch];
        // A channel that is on but has no usable spectrum still gets a row, which tells why; the
        // markers are then skipped.
        if (!s) continue;
        const Rgb color = kChannelColors[ch];
        const std::string line = "CH" + std::to_string(ch + 1) + " " + SpectrumFiguresText(*s, unit);
        header(line, area.plotTop + pad + cap + row * (cap + pad + pad), color);
        ++row;
        if (!Shown(s)) continue;
        unsigned marked = 0;
        for (const MeasSpectrumPeak &peak : s->peaks) {
            if (marked == kMarkedPeaks) break;
            // Skipped before counting, so the numbers on screen run on without gaps.
            if (peak.frequency > axes.spanHz) continue;
            ++marked;
            const int x = FrequencyToX(area, axes, peak.frequency);
            const int h = std::max(3, cap / 2);
            // The marker stays inside the plot area, also over a line at the top.
            const int tip = std::max(area.plotTop + h, LevelToY(area, axes, AxisLevel(peak.level, unit)) - 2);
            // Builds a triangle pointing down at the line, from the tip upward: rows 1, 3, 5 and 7
            // pixels wide for h = 4.
            for (int dy = 0; dy < h; ++dy) {
                canvas.FillRect(x - dy, tip - dy, x + dy + 1, tip - dy + 1, color);
            }
            const std::string number = std::to_string(marked);
            // The number sits above the marker, but its baseline is held low enough for the digits
            // to stay inside the area near the top.
            const int numberY = std::max(area.plotTop + cap + 1, tip - h - 1);
            text.Draw(canvas, x - text.Measure(number, size) / 2, numberY, number, size, color);
        }
    }
}

}  // namespace scope
