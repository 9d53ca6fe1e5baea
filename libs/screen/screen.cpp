/*
 * Draws a complete scope screen into a raster: backgrounds, then the SDK's grid and traces, then
 * markers, statistics table and text bars over them. ComposeScreen runs these steps in order on a
 * ScreenLayout such as LayoutFor derives from the picture's size. On Windows the SDK draws on a
 * copy of the canvas that SdkCanvas writes back in its destructor, so the labels must wait until
 * that object is gone. Painter holds the font size and capital height that the labels share, and
 * StatisticsRows builds the table's text apart from its drawing.
 */
#include "screen/screen.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "screen/quantities.h"
#include "screen/scope_tables.h"
#include "screen/fft_plot.h"
#include "screen/trigger_geometry.h"

namespace scope {
namespace {

constexpr int kDivisionsAcross = 10;
constexpr int kDivisionsDown = 8;
constexpr int kMinFontPixels = 11;
constexpr int kMaxFontPixels = 40;
// This is 1/256: the plot's 8 divisions of 32 codes hold 256 codes.
constexpr double kCodeStep = 0.00390625;  // a code's share of the plot height

PenColor PenOf(Rgb color) { return PenColor{color.r, color.g, color.b}; }

std::string ChannelName(int ch) { return "CH" + std::to_string(ch + 1); }

// Copied into a string so that callers can join the label to other text with +.
template <typename Value>
std::string LabelOf(Value value) {
    return std::string(ChoiceOf(value).label);
}

// Draws the label rows and bars with one renderer at one size.
class Painter {
public:
    // Keeps references to the canvas and the renderer, so both must outlive the painter. The
    // capital height is taken once here because it centres the text and sizes the boxes.
    Painter(Canvas &canvas, TextRenderer &text, int fontPixels)
        : canvas_(canvas), text_(text), size_(fontPixels), cap_(text.CapHeight(fontPixels)) {}

    int TextWidth(const std::string &s) { return text_.Measure(s, size_); }

    // Text whose capitals are centred on centreY; returns the x after it.
    int Text(int x, int centreY, const std::string &s, Rgb color) {
        return text_.Draw(canvas_, x, centreY + cap_ / 2, s, size_, color);
    }

    // A filled box with dark text in it, as scopes mark channel names.
    int Badge(int x, int centreY, const std::string &s, Rgb fill) {
        const int pad = std::max(3, size_ / 4);
        const int w = TextWidth(s) + 2 * pad;
        const int h = cap_ + 2 * pad;
        // The bottom is the top plus h rather than centreY + h / 2, so an odd height keeps its
        // last row: 15 gives 7 rows above the centre, the centre row and 7 below.
        canvas_.FillRect(x, centreY - h / 2, x + w, centreY - h / 2 + h, fill);
        Text(x + pad, centreY, s, kPlotBackground);
        return x + w;
    }

    // An arrow-shaped tag pointing right (to the plot area) or left.
    void Tag(int tipX, int centreY, bool pointsRight, const std::string &s, Rgb fill) {
        const int h = cap_ + std::max(4, size_ / 3);
        const int body = TextWidth(s) + std::max(4, size_ / 3);
        const int tip = h / 2;
        const int outer = pointsRight ? tipX - tip - body : tipX + tip + body;
        // Fills the tag row by row. The pointed edge steps back one pixel for each row away from
        // the centre, while the outer edge stays straight. With h 14 and the tip at x 100,
        // pointing right, the middle row ends at 100 and the outermost rows at 93, where the body
        // begins.
        for (int dy = -h / 2; dy <= h / 2; ++dy) {
            const int edge = pointsRight ? tipX - std::abs(dy) : tipX + std::abs(dy);
            // min and max let one call serve both directions; FillRect leaves out its right and
            // bottom edges, hence the + 1.
            canvas_.FillRect(std::min(edge, outer), centreY + dy, std::max(edge, outer) + 1,
                             centreY + dy + 1, fill);
        }
        const int pad = std::max(2, size_ / 6);
        Text(pointsRight ? outer + pad : tipX + tip + pad, centreY, s, kPlotBackground);
    }

    // A small triangle pointing down at (x, bottomY).
    void DownMarker(int x, int bottomY, Rgb fill) {
        const int h = std::max(4, cap_ * 2 / 3);
        // Rows are drawn from the tip upwards and gain a pixel on either side: 1 wide, then 3,
        // then 5.
        for (int dy = 0; dy < h; ++dy) {
            canvas_.FillRect(x - dy, bottomY - dy, x + dy + 1, bottomY - dy + 1, fill);
        }
    }

    int size() const { return size_; }

private:
    Canvas &canvas_;
    TextRenderer &text_;
    int size_;
    int cap_;
};

#if defined(_WIN32)
// On Windows the SDK draws through GDI: the canvas is copied into a memory
// device context's 24-bit DIB, drawn on, and copied back. GDI sets the same
// pixels for these pens as the raster surface does.
class SdkCanvas {
public:
    // The raster goes unused here; the parameter matches the constructor of the other platforms'
    // class, so ComposeScreen needs no platform condition. When GDI refuses a device context or
    // bitmap, the object still exists but dc() returns null.
    SdkCanvas(Canvas &canvas, SurfRaster *) : canvas_(canvas) {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = canvas.width;
        info.bmiHeader.biHeight = -canvas.height;  // top row first
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 24;
        info.bmiHeader.biCompression = BI_RGB;
        dc_ = CreateCompatibleDC(nullptr);
        if (!dc_) return;
        void *bits = nullptr;
        bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        if (!bitmap_ || !bits) {
            Release();
            return;
        }
        bits_ = static_cast<uint8_t *>(bits);
        // GDI does not delete a bitmap that is still selected into a device context, so the
        // previous object is kept for Release to put back.
        previous_ = SelectObject(dc_, bitmap_);
        // Dotted pens leave their gaps as they were, as on the raster surface.
        SetBkMode(dc_, TRANSPARENT);
        // Brings in what is already on the canvas. Without it the copy back would replace the
        // painted backgrounds with the DIB's initial contents.
        Copy(true);
    }
    ~SdkCanvas() {
        if (bits_) {
            // GDI may batch its drawing calls; the flush makes them reach the bitmap before its
            // bits are read directly.
            GdiFlush();
            Copy(false);
        }
        Release();
    }
    // A copy would own the same GDI handles and release them a second time.
    SdkCanvas(const SdkCanvas &) = delete;
    SdkCanvas &operator=(const SdkCanvas &) = delete;

    // bits_ is set only once both the device context and the bitmap exist, so it doubles as the
    // mark of a successful setup.
    HDC dc() const { return bits_ ? dc_ : nullptr; }

private:
    // DIB rows are BGR, padded to four bytes.
    void Copy(bool intoDib) {
        // A width of 5 needs 15 bytes a row, which this rounds up to 16.
        const size_t dibStride = (static_cast<size_t>(canvas_.width) * 3 + 3) & ~size_t{3};
        for (int y = 0; y < canvas_.height; ++y) {
            uint8_t *rgb = canvas_.pixels + static_cast<size_t>(y) * canvas_.stride;
            uint8_t *bgr = bits_ + static_cast<size_t>(y) * dibStride;
            for (int x = 0; x < canvas_.width; ++x, rgb += 3, bgr += 3) {
                if (intoDib) {
                    bgr[0] = rgb[2], bgr[1] = rgb[1], bgr[2] = rgb[0];
                } else {
                    rgb[0] = bgr[2], rgb[1] = bgr[1], rgb[2] = bgr[0];
                }
            }
        }
    }
    void Release() {
        // The order matters: the bitmap is deselected, then deleted, and the device context goes
        // last.
        if (previous_) SelectObject(dc_, previous_);
        if (bitmap_) DeleteObject(bitmap_);
        if (dc_) DeleteDC(dc_);
        // After a failed setup the constructor calls Release and the destructor calls it again;
        // with the handles nulled, the second call does nothing.
        dc_ = nullptr;
        bitmap_ = nullptr;
        previous_ = nullptr;
        bits_ = nullptr;
    }

    Canvas &canvas_;
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ previous_ = nullptr;
    uint8_t *bits_ = nullptr;
};
#else
// Off Windows the SDK draws straight on the raster surface's table.
class SdkCanvas {
public:
    // Strokes land in the raster's own pixels, so there is nothing to copy back and the canvas is
    // ignored.
    SdkCanvas(Canvas &, SurfRaster *raster) : dc_(surfRasterDrawSurface(raster)) {}
    SdkDeviceContext dc() const { return dc_; }

private:
    SdkDeviceContext dc_ = nullptr;
};
#endif

// XY needs the points of both channels and draws nothing when either is missing. The other modes
// draw one trace per enabled channel and pass over a channel without points.
void DrawTraces(SdkDeviceContext dc, const ScreenLayout &layout, const ScreenContent &c) {
    const uint16_t drawMode = ChoiceOf(c.drawStyle).word;
    if (c.mode == DisplayMode::Xy) {
        if (c.xy[0] && c.xy[1]) sdDisplayDataXYMode(dc, &layout.panel, drawMode, c.xy[0], c.xy[1]);
        return;
    }
    for (int ch = 0; ch < 2; ++ch) {
        if (!c.channels[ch].enabled) continue;
        const PenColor pen = PenOf(kChannelColors[ch]);
        // sdDisplayData takes 500 points: in roll the envelope's (min, max)
        // pairs, drawn as Y-T's are, so that a signal faster than the points
        // shows as a band; without one, the roll buffer's newest 500 of 501.
        const uint16_t *points = c.display[ch];
        if (c.mode == DisplayMode::Roll) {
            points = c.rollEnvelope[ch] ? c.rollEnvelope[ch]
                                        : (c.roll[ch] ? c.roll[ch] + 1 : nullptr);
        }
        if (points) sdDisplayData(dc, &layout.panel, drawMode, points, &pen);
    }
}

// Zero-level tags belong to Y-T and roll, trigger markers to Y-T alone. In XY nothing is drawn
// here, since the screen's height no longer stands for each channel's own voltage.
void DrawMarkers(Painter &paint, const ScreenLayout &layout, const ScreenContent &s) {
    const bool xy = s.mode == DisplayMode::Xy;
    if (!xy) {
        for (int ch = 0; ch < 2; ++ch) {
            if (!s.channels[ch].enabled) continue;
            // The same 0 V code as in CodeToVolts, so the tag points at the channel's 0 V line.
            // Zero level 128 lands half way down the plot.
            const int y = CodeToY(layout, 255.0 - s.channels[ch].zeroLevel);
            paint.Tag(layout.plotLeft - 2, y, true, std::to_string(ch + 1), kChannelColors[ch]);
        }
    }
    if (s.mode == DisplayMode::Yt) {
        const int source = s.triggerChannel;
        const int y = CodeToY(layout, s.triggerLevelCode);
        // A source that is switched off shows no trace to match, so its tag takes the general
        // trigger colour.
        paint.Tag(layout.plotLeft + layout.plotWidth + 2, y, false, "T",
                  s.channels[source].enabled ? kChannelColors[source] : kTriggerMarker);
        const int shift = TriggerSampleShift(s.control, s.interpolation);
        // The trigger position is a percentage of the plot's width, and the shift is in 10240ths
        // of it. On a plot 800 wide, 50 % gives 400 pixels, and a shift of 128 adds 800 * 0.0125 =
        // 10.
        const int x = layout.plotLeft + layout.plotWidth * s.control.hTriggerPos / 100 +
                      static_cast<int>(std::lround(layout.plotWidth * (shift / 10240.0)));
        paint.DownMarker(x, layout.plotTop - 2, kTriggerMarker);
    }
}

// Returns the word and sets its colour through the reference. Roll is tested first, so a rolling
// screen shows neither the waiting nor the trigger state, and waiting in turn hides whether a
// trigger was forced.
std::string StatusWord(const ScreenContent &c, Rgb &color) {
    if (c.mode == DisplayMode::Roll) {
        color = kTriggeredStatus;
        return "Roll";
    }
    if (c.waiting) {
        color = kDimLabel;
        return "Waiting";
    }
    color = c.forced ? kTriggerMarker : kTriggeredStatus;
    return c.forced ? "Auto" : "Trig'd";
}

// The left group runs rightwards from the plot's left edge, each item starting where the last one
// ended plus a gap. The trigger group is built leftwards from the right edge and is left out in
// roll.
void DrawTopBar(Painter &paint, const ScreenLayout &layout, const ScreenContent &o) {
    const TimeBase timeBase = TimeBaseOf(o.control.timeDiv);
    const int y = layout.topBar / 2;
    const int gap = paint.size();
    int x = layout.plotLeft;
    Rgb statusColor{};
    const std::string status = StatusWord(o, statusColor);
    x = paint.Badge(x, y, status, statusColor) + gap;
    const SpectrumView view = o.spectrum ? o.spectrum->view : SpectrumView::Off;
    const std::string mode = view == SpectrumView::Spectrum ? "FFT"
                             : view == SpectrumView::Split  ? LabelOf(o.mode) + " + FFT"
                                                            : LabelOf(o.mode);
    x = paint.Text(x, y, mode, kLabel) + gap;
    if (o.mode != DisplayMode::Roll) {
        x = paint.Text(x, y, LabelOf(o.sweep) + " sweep", kLabel) + gap;
    }
    // Roll shows the rate of its points when that is known; a rate of 0 falls back to the time
    // base's sample rate.
    const bool pointRate = o.mode == DisplayMode::Roll && o.rollPointRateHz > 0.0;
    x = paint.Text(x, y, FormatSetting(pointRate ? o.rollPointRateHz : timeBase.sampleRateHz, "S/s"),
                   kLabel) + gap;
    const std::string record = o.mode == DisplayMode::Roll
                                   ? std::to_string(o.rollPoints) + " points"
                                   : std::string(RecordChoice(o.longRecord).label) + " record";
    paint.Text(x, y, record, kDimLabel);

    if (o.mode == DisplayMode::Roll) return;
    const int source = o.triggerChannel;
    std::string trigger = ChannelName(source) + " " + LabelOf(o.slope) + " " +
                          FormatSetting(o.triggerLevelV, "V");
    if (o.softTriggerApplied) trigger += " soft";
    const std::string position = std::to_string(o.control.hTriggerPos) + "%";
    const int right = layout.plotLeft + layout.plotWidth;
    // Text is drawn from its left end, so each right-hand item is measured first and placed so
    // that it ends where the next one starts.
    const int positionX = right - paint.TextWidth(position);
    paint.Text(positionX, y, position, kDimLabel);
    const int triggerX = positionX - gap / 2 - paint.TextWidth(trigger);
    paint.Text(triggerX, y, trigger, kChannelColors[source]);
    // Half the font size allows for the badge's padding, about a quarter on either side of the
    // letter.
    paint.Badge(triggerX - gap / 2 - paint.TextWidth("T") - paint.size() / 2, y, "T",
                kTriggerMarker);
}

// Writes settings on the first row and measurements on the second. The two rows advance their own
// x, so a long list of measurements does not push the next channel's settings aside.
void DrawBottomBar(Painter &paint, const ScreenLayout &layout, const ScreenContent &o) {
    const ScreenContent &s = o;
    const int rowHeight = layout.bottomBar / 2;
    // The bar does not always fill the space under the plot; half of what is left over goes above
    // the rows. In an 800 x 600 picture 63 pixels lie under the plot and the bar takes 60, so the
    // rows move down by 1.
    const int firstRow = layout.plotTop + layout.plotHeight + rowHeight / 2 +
                         (layout.panel.height - layout.plotTop - layout.plotHeight -
                          layout.bottomBar) / 2;
    const int secondRow = firstRow + rowHeight;
    const int gap = paint.size();
    const bool xy = o.mode == DisplayMode::Xy;
    int x = layout.plotLeft;
    int measureX = layout.plotLeft;
    for (int ch = 0; ch < 2; ++ch) {
        const ScreenChannel &channel = s.channels[ch];
        const Rgb color = kChannelColors[ch];
        std::string name = ChannelName(ch);
        if (xy) name = (ch == 0 ? "X " : "Y ") + name;
        if (!channel.enabled) {
            x = paint.Badge(x, firstRow, name, kDimLabel) + gap / 2;
            x = paint.Text(x, firstRow, "off", kDimLabel) + 2 * gap;
            // measureX stays where it was, so the next channel's measurements move up to the left.
            continue;
        }
        x = paint.Badge(x, firstRow, name, color) + gap / 2;
        x = paint.Text(x, firstRow,
                       VoltsPerDivLabel(channel.voltDiv) + "/div " + LabelOf(channel.coupling),
                       color) +
            2 * gap;

        const ChannelMeasurement &m = o.measured[ch];
        std::string measure = ChannelName(ch);
        for (const int32_t q : o.measureSet) {
            // Peak-to-peak comes from MeasureChannel's own extremes, which carry no status, so it
            // is marked valid here. The other quantities index the results directly, so measureSet
            // must hold valid quantity numbers.
            const MeasValue value = q == MEAS_PEAK_TO_PEAK ? MeasValue{m.vpp, MEAS_STATUS_VALID, 0}
                                                           : m.all.values[q];
            const std::string label = q == MEAS_FREQUENCY ? "Freq" : QuantityLabel(q);
            measure += "  " + label + " " + ScreenValue(q, value);
        }
        if (m.clipped) measure += "  clipped";
        measureX = paint.Text(measureX, secondRow, measure, color) + 2 * gap;
    }
    const std::string timeBase = FormatSetting(TimeBaseOf(s.control.timeDiv).secondsPerDiv, "s") + "/div";
    const int right = layout.plotLeft + layout.plotWidth;
    paint.Text(right - paint.TextWidth(timeBase), firstRow, timeBase, kLabel);
}

// The statistics table over the foot of the plot: opaque, as a bench
// scope lays its table over the traces, columns aligned.
void DrawStatistics(Painter &paint, const ScreenLayout &layout, Canvas &canvas,
                    const ScreenContent &o) {
    // Comes back empty when no enabled channel has statistics; then no box is drawn either.
    std::vector<StatisticsRow> rows = StatisticsRows(o);
    if (rows.empty()) return;
    const int gap = paint.size();
    const int rowHeight = paint.size() * 3 / 2;
    const int pad = gap / 2;
    // Rows beyond the plot's height are left to the summary, and a last row says so.
    const size_t fitting = static_cast<size_t>(std::max(1, (layout.plotHeight - 2 * pad) / rowHeight));
    // The notice takes a row itself, so one fewer is kept. With 10 rows and room for 6, five stay
    // and the last reads "+5 more".
    if (rows.size() > fitting) {
        const size_t more = rows.size() - (fitting - 1);
        rows.resize(fitting - 1);
        rows.push_back({"+" + std::to_string(more) + " more", "", "", "", "", ""});
    }
    std::array<int, std::tuple_size_v<StatisticsRow>> widths{};
    for (const StatisticsRow &row : rows) {
        // Measured after the rows were cut, so hidden rows do not widen the columns, while the
        // notice counts towards the first.
        for (size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], paint.TextWidth(row[i]));
    }
    // The columns close up where the table would be wider than the plot.
    int textWidth = 0;
    for (const int w : widths) textWidth += w;
    const int columnGaps = static_cast<int>(widths.size()) - 1;
    const int room = layout.plotWidth - 2 - 2 * pad - textWidth;
    // The spare width is shared among the gaps within limits. At font size 16 a gap lies between 4
    // and 16: room of 50 over five gaps gives 10, and negative room gives 4.
    const int columnGap = std::clamp(room / columnGaps, pad / 2, gap);
    const int width = 2 * pad + textWidth + columnGaps * columnGap;
    const int height = static_cast<int>(rows.size()) * rowHeight + 2 * pad;
    const int left = layout.plotLeft + 1;
    const int right = std::min(left + width, layout.plotLeft + layout.plotWidth);
    const int bottom = layout.plotTop + layout.plotHeight;
    const int top = std::max(layout.plotTop + 1, bottom - height);
    canvas.FillRect(left, top, right, bottom, kBackground);
    int y = top + pad + rowHeight / 2;
    for (const StatisticsRow &row : rows) {
        // The colour is read back from the first cell's text, so this depends on StatisticsRows
        // starting it with the channel's name. The "+5 more" row starts otherwise and is dim.
        const Rgb color = row[0].compare(0, 2, "CH") != 0 ? kDimLabel
                          : kChannelColors[row[0].compare(0, 3, "CH2") == 0 ? 1 : 0];
        int x = left + pad;
        for (size_t i = 0; i < row.size(); ++i) {
            paint.Text(x, y, row[i], i == 0 ? color : kLabel);
            x += widths[i] + columnGap;
        }
        y += rowHeight;
    }
}

}  // namespace

// Gives one row per quantity in measureSet for each enabled channel that has a statistics record,
// CH1 before CH2. A null record is skipped like a disabled channel.
std::vector<StatisticsRow> StatisticsRows(const ScreenContent &content) {
    std::vector<StatisticsRow> rows;
    for (int ch = 0; ch < 2; ++ch) {
        const MeasStatistics *record = content.statistics[ch];
        if (!content.channels[ch].enabled || !record) continue;
        for (const int32_t q : content.measureSet) {
            const MeasStatistic &s = record->values[q];
            // The count decides whether a number is shown: mean, minimum and maximum need one
            // value, the deviation two, as a single value has no spread. Otherwise the cell reads
            // "--".
            const auto value = [&](double v, bool shown) {
                return shown ? ScreenValue(q, MeasValue{v, MEAS_STATUS_VALID, 0}) : std::string("--");
            };
            const std::string label = q == MEAS_FREQUENCY ? "Freq" : QuantityLabel(q);
            // The last cell sets the count against the record's frames, as in "37/40".
            rows.push_back({ChannelName(ch) + " " + label, "mean " + value(s.mean, s.count > 0),
                            "min " + value(s.minimum, s.count > 0), "max " + value(s.maximum, s.count > 0),
                            "\u03c3 " + value(s.deviation, s.count > 1),
                            std::to_string(s.count) + "/" + std::to_string(record->frames)});
        }
    }
    return rows;
}

// Sizes everything from the font, which follows the picture's height within its limits. At 800 x
// 600 the font is 15, the bars 30 and 60, and the side margins 30, which leaves 740 x 510 for the
// plot.
ScreenLayout LayoutFor(int width, int height) {
    ScreenLayout layout;
    layout.fontPixels = std::clamp(height / 40, kMinFontPixels, kMaxFontPixels);
    layout.topBar = layout.fontPixels * 2;
    layout.bottomBar = layout.fontPixels * 4;
    const int side = layout.fontPixels * 2;
    const int availableWidth = width - 2 * side;
    const int availableHeight = height - layout.topBar - layout.bottomBar;
    // Divisions are square and a whole number of pixels, so the tighter direction decides: 740 /
    // 10 = 74 and 510 / 8 = 63 give 63, a plot of 630 x 504. The lower limit of 1 keeps a tiny
    // picture from a plot of no size.
    layout.pixelsPerDiv =
        std::max(1, std::min(availableWidth / kDivisionsAcross, availableHeight / kDivisionsDown));
    layout.plotWidth = layout.pixelsPerDiv * kDivisionsAcross;
    layout.plotHeight = layout.pixelsPerDiv * kDivisionsDown;
    layout.plotLeft = (width - layout.plotWidth) / 2;
    layout.plotTop = layout.topBar + (availableHeight - layout.plotHeight) / 2;
    // The panel takes the picture's size and then the margins left, right, top and bottom. Right
    // and bottom are what remains, so pixels lost to halving end up there and the sums stay exact:
    // 85 + 630 + 85 = 800 and 33 + 504 + 63 = 600.
    layout.panel = PanelRect{static_cast<uint16_t>(width),
                             static_cast<uint16_t>(height),
                             static_cast<uint16_t>(layout.plotLeft),
                             static_cast<uint16_t>(width - layout.plotLeft - layout.plotWidth),
                             static_cast<uint16_t>(layout.plotTop),
                             static_cast<uint16_t>(height - layout.plotTop - layout.plotHeight)};
    return layout;
}

// Code 255 is the plot's top row and lower codes lie further down. On a plot 512 high a code is 2
// pixels, so code 127 comes out 256 below the top, the middle.
int CodeToY(const ScreenLayout &layout, double code) {
    const double scale = layout.plotHeight * kCodeStep;
    return layout.plotTop + static_cast<int>((255.0 - code) * scale);
}

// Returns false when the SDK gets no device context; by then the backgrounds have already been
// painted over the raster.
bool ComposeScreen(SurfRaster *raster, TextRenderer &text, const ScreenLayout &layout,
                   const ScreenContent &content) {
    Canvas canvas{surfRasterPixels(raster), surfRasterWidth(raster), surfRasterHeight(raster),
                  surfRasterStride(raster)};
    canvas.FillRect(0, 0, canvas.width, canvas.height, kBackground);
    // The spectrum takes the whole plot area, or its lower half under the traces.
    const SpectrumView view = content.spectrum ? content.spectrum->view : SpectrumView::Off;
    // Both areas start as the full layout, and just the split view shrinks them, so a trace or
    // spectrum shown alone fills the plot.
    ScreenLayout traceArea = layout;
    ScreenLayout spectrumArea = layout;
    if (view == SpectrumView::Split) {
        const SplitAreas areas = SplitLayout(layout);
        traceArea = areas.upper;
        spectrumArea = areas.lower;
    }
    const bool traces = view != SpectrumView::Spectrum;
    const bool spectrum = view != SpectrumView::Off;
    const auto clearPlot = [&](const ScreenLayout &area) {
        // The + 1 takes in the column at plotLeft + plotWidth and the row at plotTop + plotHeight,
        // which close the plot area.
        canvas.FillRect(area.plotLeft, area.plotTop, area.plotLeft + area.plotWidth + 1,
                        area.plotTop + area.plotHeight + 1, kPlotBackground);
    };
    if (traces) clearPlot(traceArea);
    if (spectrum) clearPlot(spectrumArea);

    {
        // The enclosing block ends this object before any label is drawn. On Windows its
        // destructor copies the whole bitmap back and would wipe out text painted in the meantime.
        SdkCanvas sdk(canvas, raster);
        if (!sdk.dc()) return false;
        if (traces) {
            // Goes before the traces so that they lie over the grid.
            sdMainPanelDrawGrid(sdk.dc(), &traceArea.panel);
            DrawTraces(sdk.dc(), traceArea, content);
        }
        if (spectrum) DrawSpectrumTraces(sdk.dc(), spectrumArea, *content.spectrum, content.drawStyle);
    }

    // The font size comes from the full layout, so labels keep their size when the split view
    // halves the plot.
    Painter paint(canvas, text, layout.fontPixels);
    if (traces) DrawMarkers(paint, traceArea, content);
    if (traces) DrawStatistics(paint, traceArea, canvas, content);
    if (spectrum) DrawSpectrumLabels(canvas, text, layout.fontPixels, spectrumArea, *content.spectrum);
    // The bars lie outside the plot, so they use the full layout in all views.
    DrawTopBar(paint, layout, content);
    DrawBottomBar(paint, layout, content);
    return true;
}

}  // namespace scope
