// How a one-pixel cosmetic pen of GDI sets pixels, in one place so that the
// rules can be held against GDI itself and adjusted here alone.
#pragma once

#include <cstdint>

namespace surf {

// PS_DOT: kDotOnPixels pixels set, then kDotOffPixels left untouched (GDI's
// transparent background mode), repeating along the line from its first pixel.
constexpr int64_t kDotOnPixels = 3;
constexpr int64_t kDotOffPixels = 3;
constexpr int64_t kDotPeriod = kDotOnPixels + kDotOffPixels;

// true: every LineTo starts the pattern afresh at its first pixel.
// false: the pattern goes on from where the previous LineTo of the surface
// left it (MoveToEx does not reset it).
constexpr bool kDotPatternRestartsAtLineTo = true;

// Where the exact line passes midway between two pixels of the minor axis,
// it sets the one with the smaller coordinate (false: the larger one). The
// choice depends on the coordinates alone, not on the direction drawn.
constexpr bool kMidwayTakesSmallerMinor = true;

}  // namespace surf
