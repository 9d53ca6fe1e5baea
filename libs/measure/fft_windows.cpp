#include "measure/fft_windows.h"

#include <cmath>
#include <numbers>

namespace meas {

namespace {

// Coefficients as scipy.signal's windows define them: Blackman-Harris is the
// 4-term -92 dB window; the flat top is the 5-term one of the same module.
constexpr WindowShape kWindows[MEAS_WINDOW_COUNT] = {
    {"rectangular", 1, {1.0, 0.0, 0.0, 0.0, 0.0}, 1},
    {"hann", 2, {0.5, 0.5, 0.0, 0.0, 0.0}, 3},
    {"blackmanharris", 4, {0.35875, 0.48829, 0.14128, 0.01168, 0.0}, 5},
    {"flattop", 5, {0.21557895, 0.41663158, 0.277263158, 0.083578947, 0.006947368}, 6},
};

double Sinc(double x) {
    if (x == 0.0) return 1.0;
    const double px = std::numbers::pi * x;
    return std::sin(px) / px;
}

// The bisection's steps: 2^-40 of half a bin.
constexpr int kOffsetSteps = 40;

}  // namespace

const WindowShape *FindWindow(int32_t window) {
    if (window < 0 || window >= MEAS_WINDOW_COUNT) return nullptr;
    return &kWindows[window];
}

void FillWindow(const WindowShape &shape, uint32_t n, double *w) {
    // Each term's angle reduced modulo n before the cosine: the window is
    // periodic to the last bit, w[n - i] == w[i].
    const double step = 2.0 * std::numbers::pi / static_cast<double>(n);
    for (uint32_t i = 0; i < n; ++i) {
        double value = shape.a[0];
        double sign = -1.0;
        for (int k = 1; k < shape.terms; ++k) {
            const uint64_t m = (static_cast<uint64_t>(k) * i) % n;
            value += sign * shape.a[k] * std::cos(step * static_cast<double>(m));
            sign = -sign;
        }
        w[i] = value;
    }
}

double Response(const WindowShape &shape, double delta) {
    // W(d) = a0 sinc(d) + sum_k a_k / 2 (sinc(d - k) + sinc(d + k)): every term
    // in phase, so the magnitude is the plain sum.
    double sum = shape.a[0] * Sinc(delta);
    for (int k = 1; k < shape.terms; ++k)
        sum += 0.5 * shape.a[k] * (Sinc(delta - k) + Sinc(delta + k));
    return std::fabs(sum) / shape.a[0];
}

MeasWindowInfo Info(const WindowShape &shape) {
    MeasWindowInfo info{};
    double squares = shape.a[0] * shape.a[0];
    for (int k = 1; k < shape.terms; ++k) squares += 0.5 * shape.a[k] * shape.a[k];
    info.coherentGain = shape.a[0];
    info.noiseBandwidth = squares / (shape.a[0] * shape.a[0]);
    info.scallopLossDb = -20.0 * std::log10(Response(shape, 0.5));
    info.lobeBins = shape.lobeBins;
    return info;
}

double LineOffset(const WindowShape &shape, double peak, double neighbour) {
    if (!(peak > 0.0)) return 0.0;
    const double ratio = neighbour / peak;
    // The neighbour's share rises from its value for a line on the bin centre
    // to 1 half-way between bins.
    auto share = [&](double d) { return Response(shape, 1.0 - d) / Response(shape, d); };
    if (ratio <= share(0.0)) return 0.0;
    if (ratio >= 1.0) return 0.5;
    double low = 0.0, high = 0.5;
    for (int step = 0; step < kOffsetSteps; ++step) {
        const double mid = 0.5 * (low + high);
        if (share(mid) < ratio) low = mid;
        else high = mid;
    }
    return 0.5 * (low + high);
}

}  // namespace meas
