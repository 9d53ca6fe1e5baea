// The spectrum on the scope screen: each shown channel's magnitude spectrum
// drawn by the SDK's trace drawing on the SDK's graticule (ten divisions of
// frequency from 0 Hz, eight of level), with the levels and frequencies
// written inside the plot area, numbered markers on each channel's largest
// lines, and a header with each channel's fundamental and dynamic figures.
// The spectrum fills the plot area, or its lower half under a Y-T screen.
//
// Axes, chosen from what is shown so that the same spectrum always gives the
// same picture:
// - frequency: 0 Hz to a 1-2-5 span at or above 11 x the fundamental (so
//   that the harmonics THD counts are on screen), or to half the sample rate
//   where that is lower or no fundamental stands out;
// - dBV and dBFS: the top on the 10 dB step at or above the highest level,
//   10 dB a division, 20 dB when the median bin (the noise floor) lies more
//   than 70 dB below the top;
// - V/rtHz: on a logarithmic scale, a decade (20 dB) a division, the top on
//   the decade at or above the highest level;
// - Vrms: linear from 0 V, a 1-2-5 step a division with the highest line
//   below the top.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "screen/screen.h"
#include "screen/fft_trace.h"

namespace scope {

enum class SpectrumView {
    Off,       // the Y-T, X-Y or roll screen alone
    Spectrum,  // the spectrum in the whole plot area
    Split,     // the Y-T screen above, the spectrum below
};

// What the spectrum part of a screen shows. The spectra are borrowed: they
// must outlive the ComposeScreen call that reads them.
struct SpectrumScreen {
    SpectrumView view = SpectrumView::Off;
    SpectrumSettings settings;
    // Each channel's spectrum, null when the channel is off.
    std::array<const ChannelSpectrum *, 2> channels{};
    unsigned framesAveraged = 1;
    double sampleRateHz = 0.0;  // for the span when no channel has a spectrum
};

struct SpectrumAxes {
    double spanHz = 0.0;   // at the right edge; the left edge is 0 Hz
    bool decibels = true;  // false: Vrms on a linear scale
    double top = 0.0;      // level at the top edge: dB (V/rtHz: dB re 1 V/rtHz), or volts
    double perDiv = 10.0;  // of the same, per division
};

SpectrumAxes ChooseSpectrumAxes(const SpectrumScreen &screen);

// The plot areas of a split screen: the Y-T one above, the spectrum below,
// half a label's height apart.
struct SplitAreas {
    ScreenLayout upper, lower;
};
SplitAreas SplitLayout(const ScreenLayout &layout);

// The spectrum's 500 points for sdDisplayData: column i covers the
// frequencies [i, i + 1) x span / 500 and takes its highest bin, or where no
// bin falls in it the level between the two bins about its middle; levels
// map to codes 0 (the bottom edge) .. 255 (the top), held to that range.
std::array<uint16_t, SDK_DISPLAY_POINTS> SpectrumDisplayPoints(const ChannelSpectrum &spectrum,
                                                               const SpectrumAxes &axes,
                                                               int32_t unit);

// A level on the axes' scale (dB, or volts for Vrms) of a magnitude in unit.
double AxisLevel(double magnitude, int32_t unit);

// The x of a frequency and the y of an axis level in area's plot area.
int FrequencyToX(const ScreenLayout &area, const SpectrumAxes &axes, double hz);
int LevelToY(const ScreenLayout &area, const SpectrumAxes &axes, double level);

// The label of grid line `line` (0 the top .. 8 the bottom) and of the
// frequency at division `division` (0 .. 10).
std::string SpectrumLevelLabel(const SpectrumAxes &axes, int32_t unit, int line);
std::string SpectrumFrequencyLabel(const SpectrumAxes &axes, int division);

// One line of a channel's figures, as the header and the summary give them:
// "1.00 kHz -12.0 dBFS, THD -48.2 dBc, SINAD 45.7 dB, SFDR 50.1 dBc, ENOB 7.29
// bits", or after the fundamental why there are no figures.
std::string SpectrumFiguresText(const ChannelSpectrum &spectrum, int32_t unit);

// The graticule and traces through the SDK's drawing (inside SdkCanvas's
// scope), then the labels and markers on the canvas.
void DrawSpectrumTraces(SdkDeviceContext dc, const ScreenLayout &area,
                        const SpectrumScreen &screen, DrawStyle drawStyle);
void DrawSpectrumLabels(Canvas &canvas, TextRenderer &text, int fontPixels,
                        const ScreenLayout &area, const SpectrumScreen &screen);

}  // namespace scope
