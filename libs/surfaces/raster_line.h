// One LineTo of a one-pixel pen, clipped to an image: every pixel of the
// half-open line from (x0, y0) up to, not including, (x1, y1).
//
// The line steps one pixel at a time along its major axis (the one with the
// larger extent; x when both are equal) and takes, on the minor axis, the
// pixel nearest the exact line, midway points settled by
// kMidwayTakesSmallerMinor: Bresenham's pixels, from exact integer arithmetic
// (NearestQuotient per step is the plain form; the drawing loop keeps an
// error term instead). Every int coordinate is handled without overflow,
// and only the steps that fall inside the image are visited.
#pragma once

#include <cstdint>

#include "surfaces/cosmetic_pen_rules.h"
#include "surfaces/wide_int.h"

namespace surf {

// Nearest integer to numerator / denominator (denominator > 0).
inline int64_t NearestQuotient(WideInt numerator, int64_t denominator) {
    const WideInt twice = 2 * static_cast<WideInt>(denominator);
    WideInt shifted = 2 * numerator + denominator - (kMidwayTakesSmallerMinor ? 1 : 0);
    // Floor division: C++ division truncates toward zero.
    WideInt quotient = shifted / twice;
    if (shifted % twice != 0 && shifted < 0) --quotient;
    return static_cast<int64_t>(quotient);
}

// Calls plot(x, y, step) for each pixel of the line inside width x height,
// with step the pixel's distance in steps from (x0, y0) (0 for the start
// pixel, clipped pixels counted too), in increasing step order. Returns the
// number of steps of the whole line, clipped or not.
template <typename Plot>
int64_t RasterizeLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t width,
                      int32_t height, Plot &&plot) {
    const int64_t dx = static_cast<int64_t>(x1) - x0;
    const int64_t dy = static_cast<int64_t>(y1) - y0;
    const int64_t adx = dx < 0 ? -dx : dx;
    const int64_t ady = dy < 0 ? -dy : dy;
    const bool xMajor = adx >= ady;
    const int64_t steps = xMajor ? adx : ady;
    if (steps == 0) return 0;

    const int64_t majorStart = xMajor ? x0 : y0;
    const int64_t majorDirection = (xMajor ? dx : dy) < 0 ? -1 : 1;
    const int64_t majorSize = xMajor ? width : height;
    const int64_t minorStart = xMajor ? y0 : x0;
    const int64_t minorDelta = xMajor ? dy : dx;
    const int64_t minorSize = xMajor ? height : width;

    const auto minorAt = [&](int64_t k) {
        return minorStart + NearestQuotient(static_cast<WideInt>(k) * minorDelta, steps);
    };

    // Steps whose major coordinate lies in 0..majorSize-1.
    int64_t first = 0;
    int64_t last = steps - 1;
    if (majorDirection > 0) {
        if (-majorStart > first) first = -majorStart;
        if (majorSize - 1 - majorStart < last) last = majorSize - 1 - majorStart;
    } else {
        if (majorStart - (majorSize - 1) > first) first = majorStart - (majorSize - 1);
        if (majorStart < last) last = majorStart;
    }
    if (first > last) return steps;

    // The minor coordinate is monotonic in the step, so the steps inside
    // 0..minorSize-1 form one run; find its ends by bisection.
    const auto firstWhere = [&](auto predicate) {
        int64_t lo = first;
        int64_t hi = last + 1;
        while (lo < hi) {
            const int64_t mid = lo + (hi - lo) / 2;
            if (predicate(mid)) {
                hi = mid;
            } else {
                lo = mid + 1;
            }
        }
        return lo;
    };
    int64_t runFirst;
    int64_t runEnd;
    if (minorDelta >= 0) {
        runFirst = firstWhere([&](int64_t k) { return minorAt(k) >= 0; });
        runEnd = firstWhere([&](int64_t k) { return minorAt(k) >= minorSize; });
    } else {
        runFirst = firstWhere([&](int64_t k) { return minorAt(k) < minorSize; });
        runEnd = firstWhere([&](int64_t k) { return minorAt(k) < 0; });
    }

    if (runFirst >= runEnd) return steps;

    // From the first visible step on, Bresenham's error term: one exact
    // division for the start, then the nearest pixel step by step. The
    // remainder of (2 k minorDelta + steps - midway) over 2 steps moves by
    // 2 minorDelta a step, at most one whole 2 steps since |minorDelta| <= steps.
    const WideInt twiceSteps = 2 * static_cast<WideInt>(steps);
    const WideInt start = 2 * static_cast<WideInt>(runFirst) * minorDelta + steps -
                          (kMidwayTakesSmallerMinor ? 1 : 0);
    WideInt quotient = start / twiceSteps;
    WideInt remainder = start % twiceSteps;
    if (remainder < 0) {
        remainder += twiceSteps;
        --quotient;
    }
    int64_t minor = minorStart + static_cast<int64_t>(quotient);
    int64_t error = static_cast<int64_t>(remainder);
    const int64_t errorSpan = 2 * steps;
    const int64_t errorStep = 2 * minorDelta;
    for (int64_t k = runFirst; k < runEnd; ++k) {
        const auto major = static_cast<int32_t>(majorStart + k * majorDirection);
        if (xMajor) {
            plot(major, static_cast<int32_t>(minor), k);
        } else {
            plot(static_cast<int32_t>(minor), major, k);
        }
        error += errorStep;
        if (error >= errorSpan) {
            error -= errorSpan;
            ++minor;
        } else if (error < 0) {
            error += errorSpan;
            --minor;
        }
    }
    return steps;
}

}  // namespace surf
