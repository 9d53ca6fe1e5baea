// The spectral windows: cosine sums w[n] = sum_k (-1)^k a[k] cos(2 pi k n / N),
// periodic (DFT-even), and their shape in the frequency domain, which the
// peak interpolation and the window's gains come from.
#pragma once

#include <cstdint>

#include <SDKVarnokDLL/sdk_measure.h>

namespace meas {

constexpr int kMaxWindowTerms = 5;

struct WindowShape {
    const char *name;              // as scipy.signal.get_window takes it
    int terms;                     // a[0 .. terms)
    double a[kMaxWindowTerms];     // cosine-sum coefficients
    int lobeBins;                  // bins each side of a line that its lobe takes
};

// By MEAS_WINDOW_... index; null for an unknown window.
const WindowShape *FindWindow(int32_t window);

// Fills w[0 .. n) with the window.
void FillWindow(const WindowShape &shape, uint32_t n, double *w);

// |W(delta)| / W(0): the window's response to a line `delta` bins from a bin
// centre, for a long record (the sinc-sum form of a cosine-sum window).
double Response(const WindowShape &shape, double delta);

// Coherent gain, ENBW (bins) and scalloping loss of a long record.
MeasWindowInfo Info(const WindowShape &shape);

// Offset (0 .. 0.5 bins, towards the larger neighbour) of a line whose peak
// bin reads `peak` and its larger neighbour `neighbour` (magnitudes).
double LineOffset(const WindowShape &shape, double peak, double neighbour);

}  // namespace meas
