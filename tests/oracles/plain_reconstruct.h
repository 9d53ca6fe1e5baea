// A deliberately plain rendering of the trace reconstruction, written step by
// step as the algorithm reads, with no shared code from processing/. Tests use
// it as the oracle for whole output buffers; benchmarks as their baseline.
// Scratch is kept between calls (one thread at a time), so that a baseline
// measures the arithmetic and not an allocator.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include <SDKVarnokDLL/sdk_api.h>

namespace plain {

// Its own sin(x)/x table, rebuilt whenever the factor changes.
struct SincTable {
    // No factor in the tables below is 0, so the first Serve call with a real factor fills the
    // weights.
    double factor = 0.0;
    // Indexed [t + 10][o]: t is the neighbour's offset from -10 to 10, o the output position
    // between two samples. The sinc branch runs for time bases 0 to 3, whose largest factor, 2000,
    // fits the 5000 columns.
    std::vector<std::vector<double>> weight =
        std::vector<std::vector<double>>(21, std::vector<double>(5000, 0.0));

    void Serve(double f) {
        if (f == factor) return;
        factor = f;
        if (f <= 1) return;
        // Position 0 is left out because t = 0 would give 0 / 0 there; the caller copies the
        // source sample instead. From 1 on, d lies strictly between 0 and 1, so x is never 0.
        for (int o = 1; o < f; o++) {
            double d = o / f;
            for (int t = -10; t <= 10; t++) {
                double x = (d - t) * 3.141592653589793;
                weight[t + 10][o] = std::sin(x) / x;
            }
        }
    }
};

// sdChannelDataBuffer: destination may be source.
inline uint16_t ChannelDataBuffer(const ControlData &control, uint16_t reconstructMode,
                                  uint16_t *destination, const uint16_t *source,
                                  SincTable &table) {
    const int timeDiv = control.timeDiv;
    if (timeDiv > 9) {
        int length = control.bufferSize == 10 ? 10240 : 32768;
        static std::vector<uint16_t> copy;
        copy.assign(source, source + length);
        for (int i = 0; i < length; i++) destination[i] = copy[i];
        return 1;
    }

    static const double factorA[10] = {2000, 800, 400, 200, 80, 40, 20, 8, 4, 2};
    static const double factorB[10] = {1250, 500, 250, 125, 50, 25, 12.5, 5, 2.5, 1.25};
    static const int offsets[10] = {0, 0, 0, 0, 0, 6, 6, 6, 12, 0};
    double f = factorB[timeDiv];
    if (control.captureChannels == 2 && control.triggerSource != 2) f = factorA[timeDiv];
    // The requested mode counts only up to time base 3; above that interpolation is linear.
    int mode = timeDiv <= 3 ? reconstructMode : 2;

    static std::vector<int> src;
    src.assign(source, source + 10240);
    int hp = control.hTriggerPos > 100 ? 100 : control.hTriggerPos;

    int base;
    if (hp == 100) {
        base = 10239;
    } else {
        base = (uint16_t)(int)(hp * 102.4);
    }
    int S = base + offsets[timeDiv];
    if (S < 40) S = 40;
    int N, Q;
    // S is the trigger in the source, Q its place in the output. Slow factors keep Q = S; below
    // time base 5 the output is longer, so position 50 gives S = 5120 but Q = 16384.
    if (timeDiv >= 5) {
        N = 10240;
        Q = S;
    } else {
        N = 32768;
        if (hp == 100) {
            Q = 32767;
        } else {
            Q = (uint16_t)(int)(hp * 327.68);
        }
    }

    static std::vector<int32_t> work;
    work.assign(50000, 0);
    // Neighbours past either end of the source repeat its edge sample.
    auto at = [&](int i) { return src[std::min(std::max(i, 0), 10239)]; };

    // Sample and hold, outwards from the trigger: with f = 800, k up to 799 takes src[S] on both
    // sides. Entries before the source's start stay 0.
    if (mode == 0) {
        for (int k = 0; k <= N - Q - 1; k++) work[Q + k] = src[S + (int)(k / f)];
        for (int k = 1; k <= Q; k++) {
            int i = S - (int)(k / f);
            if (i >= 0) work[Q - k] = src[i];
        }
    } else if (mode == 2) {
        int v = at(S);
        if ((N - Q) / f > 0) {
            int a = v;
            int k = 0;
            do {
                // Fractional factors make steps overlap: with f = 2.5, step 0 fills Q to Q + 2 and
                // step 1 starts at Q + 2, overwriting it.
                int b = at(S + k + 1);
                double slope = (b - a) / f;
                for (int j = 0; j < f; j++) {
                    int p = Q + (int)(k * f) + j;
                    if (p >= N) break;
                    work[p] = (uint16_t)(int)(a + j * slope);
                }
                a = b;
                k = k + 1;
            } while (k < (N - Q) / f);
        }
        if (Q / f > 0) {
            int a = v;
            int k = 0;
            do {
                int b = at(S - k - 1);
                double slope = (b - a) / f;
                for (int j = 0; j < f; j++) {
                    int p = Q - (int)(k * f) - j;
                    if (p <= 0) break;
                    work[p] = (uint16_t)(int)(a + j * slope);
                }
                a = b;
                k = k + 1;
            } while (k < Q / f);
        }
    } else {
        int cnt = (int)(N / f) + 1;
        // The trigger position's share of the samples goes before S: f = 200 and position 50 give
        // cnt = 164 and pre = 82.
        int pre = (int)((hp * cnt) * 0.01);
        int start = S >= pre ? S - pre : S;
        table.Serve(f);
        for (int j = 0; j < cnt; j++) work[(int)(j * f)] = src[start + j];
        for (int j = 0; j < cnt; j++) {
            int s = start + j;
            int b0 = (int)(j * f);
            for (int o = 1; o < f; o++) {
                // Between two samples at the same limit the line is held flat, as the weighted sum
                // could swing past it.
                if (src[s] == 255 && src[s + 1] == 255) {
                    work[b0 + o] = 255;
                } else if (src[s] == 0 && src[s + 1] == 0) {
                    work[b0 + o] = 0;
                } else {
                    double sum = 0.0;
                    for (int t = -10; t <= 10; t++) sum += at(s + t) * table.weight[t + 10][o];
                    work[b0 + o] = (int16_t)(int)sum;
                }
            }
        }
    }

    // Moves work entry Q to output index S. With Q = 0 and S = 40, the first 40 outputs fall
    // before the work buffer and become 0.
    for (int i = 0; i < N; i++) {
        int w = Q - S + i;
        if (w < 0 || w >= 50000) {
            destination[i] = 0;
        } else {
            destination[i] = (uint16_t)work[w];
        }
    }
    destination[1] = destination[0];
    return (uint16_t)timeDiv;
}

}  // namespace plain
