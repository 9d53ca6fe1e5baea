/*
 * Plain scalar forms of the readout, reconstruction, software trigger, decimation and drawing
 * steps, written as simple loops to be timed against the SDK. Samples are codes from 0 to 255:
 * readout corrects raw words in place, reconstruction or the trigger search positions a record,
 * decimation reduces it to 500 points, and the drawing functions map codes to pixels with 255 at
 * the top. The work buffers and the sinc table are shared at file level, so calls to the same
 * function must not overlap.
 */
#include "bench/plain_baselines.h"

#include <cmath>
#include <cstdlib>
#include <vector>

#include "driver/dso_driver.h"

namespace plain {
namespace {

// ---- readout ----------------------------------------------------------------

uint16_t Correct(uint16_t word, uint16_t zeroLevel, float gain) {
    // Scales the word about the ground code 255 - z, which itself stays put. With z 128 and gain
    // 1.5, word 27 becomes -100 * 1.5 + 127 = -23, stored as 65513; Clamp must follow to bring it
    // into range.
    int x = (int16_t)word;
    int z = zeroLevel;
    double y = (double)(x + z - 255) * (double)gain + (double)(255 - z);
    return (uint16_t)(int)y;
}

uint16_t Clamp(uint16_t word) {
    // The signed view turns a wrapped negative such as 65513 back into -23, which becomes 0 and
    // not 255.
    int v = (int16_t)word;
    if (v > 255) return 255;
    if (v < 0) return 0;
    return word;
}

// ---- reconstruction ---------------------------------------------------------

struct SincTable {
    double factor = 0.0;
    // One row of 5000 offsets for each of the 21 taps; the largest factor in use, 2000, fits a
    // row.
    std::vector<double> weight = std::vector<double>(21 * 5000, 0.0);  // [t + 10][o]

    void Serve(double f) {
        // The table is kept until the factor changes, so alternating between two factors rebuilds
        // it on every call.
        if (f == factor) return;
        factor = f;
        if (f <= 1) return;
        for (int o = 1; o < f; o++) {
            double d = o / f;
            for (int t = -10; t <= 10; t++) {
                // d lies strictly between 0 and 1, so x is never zero and the division below needs
                // no special case.
                double x = (d - t) * 3.141592653589793;
                weight[(t + 10) * 5000 + o] = std::sin(x) / x;
            }
        }
    }
};

SincTable sincTable;
// Longer than the 32768-word output because that output is read from a shifted position.
std::vector<int32_t> work(50000);

int At(const uint16_t *src, int i) {
    // Indexes outside the 10240-sample source repeat its edge sample, which lets the filter taps
    // and slopes run over either end.
    if (i < 0) i = 0;
    if (i > 10239) i = 10239;
    return src[i];
}

// ---- software trigger -------------------------------------------------------

std::vector<uint16_t> triggerWindow(10240);

// ---- decimation -------------------------------------------------------------

std::vector<uint16_t> decimationWindow(25000);

// ---- drawing ----------------------------------------------------------------

struct Area {
    int left, top, right, bottom, w, h;
};

Area AreaOf(const PanelRect *p) {
    Area a;
    // The panel's right and bottom are margins taken off its size: width 800 with right 20 puts
    // the edge at 780.
    a.left = p->left;
    a.top = p->top;
    a.right = (int)p->width - p->right;
    a.bottom = (int)p->height - p->bottom;
    a.w = a.right - a.left;
    a.h = a.bottom - a.top;
    return a;
}

}  // namespace

uint16_t ReadFrameCalibrated(uint16_t device, uint16_t *ch1, uint16_t *ch2, ControlData *control,
                             LevelData *levels, float gain1, float gain2) {
    // The driver knows other record codes than the caller, so bufferSize is translated for the
    // read and put back before returning.
    uint16_t callers = control->bufferSize;
    int n;
    if (callers == 10) {
        n = 10240;
        control->bufferSize = 0;
    } else {
        n = 32768;
        control->bufferSize = 3;
    }
    uint16_t result = drvReadData(device, ch1, ch2, control, levels, 0, 0, 0);
    // In alternate trigger mode only the trigger source's channel is corrected; the other one is
    // just clamped below.
    if (control->altTrigger != 0) {
        if (control->triggerSource == 1) {
            for (int i = 1; i < n; i++) ch1[i] = Correct(ch1[i], levels->ch1ZeroLevel, gain1);
        } else if (control->triggerSource == 0) {
            for (int i = 1; i < n; i++) ch2[i] = Correct(ch2[i], levels->ch2ZeroLevel, gain2);
        }
    } else {
        for (int i = 1; i < n; i++) {
            ch1[i] = Correct(ch1[i], levels->ch1ZeroLevel, gain1);
            ch2[i] = Correct(ch2[i], levels->ch2ZeroLevel, gain2);
        }
    }
    for (int i = 1; i < n; i++) {
        ch1[i] = Clamp(ch1[i]);
        ch2[i] = Clamp(ch2[i]);
    }
    // Sample 0 is skipped by the loops above and takes the finished value of its neighbour, so
    // this has to come after the clamp.
    ch1[0] = ch1[1];
    ch2[0] = ch2[1];
    control->bufferSize = callers;
    return result;
}

uint16_t ChannelDataBuffer(const ControlData *control, uint16_t reconstructMode,
                           uint16_t *destination, const uint16_t *source) {
    int timeDiv = control->timeDiv;
    // Slower time bases need no interpolation: the record is copied and 1 returned, while the path
    // below returns timeDiv, which is 0 for the first index.
    if (timeDiv > 9) {
        int length = control->bufferSize == 10 ? 10240 : 32768;
        for (int i = 0; i < length; i++) destination[i] = source[i];
        return 1;
    }
    static const double factorA[10] = {2000, 800, 400, 200, 80, 40, 20, 8, 4, 2};
    static const double factorB[10] = {1250, 500, 250, 125, 50, 25, 12.5, 5, 2.5, 1.25};
    static const int offsets[10] = {0, 0, 0, 0, 0, 6, 6, 6, 12, 0};
    // f is the number of output points per source sample.
    double f = factorB[timeDiv];
    if (control->captureChannels == 2 && control->triggerSource != 2) f = factorA[timeDiv];
    // The caller's mode counts only for time bases 0 to 3; the others are always linear.
    int mode = timeDiv <= 3 ? reconstructMode : 2;
    int hp = control->hTriggerPos > 100 ? 100 : control->hTriggerPos;

    // At 100 % the product would be 10240, one past the last source sample.
    int base = hp == 100 ? 10239 : (uint16_t)(int)(hp * 102.4);
    int S = base + offsets[timeDiv];
    if (S < 40) S = 40;
    // S is the anchor sample in the source and Q its place in the work buffer. At 50 % and time
    // base 0, S is 5120 and Q is 16384.
    int N, Q;
    if (timeDiv >= 5) {
        N = 10240;
        Q = S;
    } else {
        N = 32768;
        Q = hp == 100 ? 32767 : (uint16_t)(int)(hp * 327.68);
    }
    for (int i = 0; i < 50000; i++) work[i] = 0;

    if (mode == 0) {
        // Hold repeats each sample: with f 2000, k from 0 to 1999 reads source[S] and k 2000 reads
        // the next one.
        for (int k = 0; k <= N - Q - 1; k++) work[Q + k] = source[S + (int)(k / f)];
        for (int k = 1; k <= Q; k++) {
            int i = S - (int)(k / f);
            if (i >= 0) work[Q - k] = source[i];
        }
    } else if (mode == 2) {
        int v = At(source, S);
        // The do loop runs at least once, so an empty right side must be kept out. At 100 % and
        // time base 8, Q is 10251 and N 10240.
        if ((N - Q) / f > 0) {
            int a = v;
            int k = 0;
            do {
                int b = At(source, S + k + 1);
                double slope = (b - a) / f;
                for (int j = 0; j < f; j++) {
                    // A fractional f makes segments overlap and leaves no gap: with 12.5 the first
                    // covers points 0 to 12 and the second starts again at 12.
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
                int b = At(source, S - k - 1);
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
        // Enough source samples to span the output, split around S by the trigger percentage. With
        // f 2000 that is 17 samples, 8 of them before S at 50 %.
        int cnt = (int)(N / f) + 1;
        int pre = (int)((hp * cnt) * 0.01);
        int start = S >= pre ? S - pre : S;
        sincTable.Serve(f);
        // Source samples land unchanged on multiples of f; the loop below fills only the points
        // between them.
        for (int j = 0; j < cnt; j++) work[(int)(j * f)] = source[start + j];
        for (int j = 0; j < cnt; j++) {
            int s = start + j;
            int b0 = (int)(j * f);
            for (int o = 1; o < f; o++) {
                // Between two samples on the same rail the filter would ripple, so a clipped
                // stretch is kept flat.
                if (source[s] == 255 && source[s + 1] == 255) {
                    work[b0 + o] = 255;
                } else if (source[s] == 0 && source[s + 1] == 0) {
                    work[b0 + o] = 0;
                } else {
                    double sum = 0.0;
                    for (int t = -10; t <= 10; t++) {
                        sum += At(source, s + t) * sincTable.weight[(t + 10) * 5000 + o];
                    }
                    work[b0 + o] = (int16_t)(int)sum;
                }
            }
        }
    }
    for (int i = 0; i < N; i++) {
        // Shifts the output so that work[Q] lands at destination[S]; positions outside the work
        // buffer read as 0. With Q 16384 and S 5120 the copy starts at work[11264].
        int w = Q - S + i;
        destination[i] = w < 0 || w >= 50000 ? 0 : (uint16_t)work[w];
    }
    destination[1] = destination[0];
    return (uint16_t)timeDiv;
}

uint16_t SoftFindTriggerPoint(uint16_t hTriggerPos, int32_t level, uint16_t slope,
                              uint16_t *record) {
    int hp = hTriggerPos > 100 ? 100 : hTriggerPos;
    int T = (uint16_t)(int)(hp * 102.4);
    if (T > 10239) T = 10239;
    int L = (uint16_t)(255 - level);
    // Starting at 40 or later keeps record[i - 40] inside the record.
    int C0 = T < 40 ? 40 : T;
    // The record must hold 32768 samples. This end keeps both record[i + 40] and the window copied
    // after a hit within it: for T 5120 the last i is 27647, and its window ends at 32766.
    int E = 10240 - T >= 40 ? T + 22528 : T + 22488;
    // Without a crossing the window begins at sample 0, which leaves the first 10240 samples as
    // they were.
    int F = T;
    for (int i = C0; i < E; i++) {
        // A hit must be within 9 codes of the level and have the samples 40 before and after on
        // opposite sides, so small noise around the level does not trigger.
        if (std::abs(record[i] - L) >= 10) continue;
        bool crossing;
        if (slope == 0) {
            crossing = record[i - 40] < L && record[i + 40] > L;
        } else {
            crossing = record[i - 40] > L && record[i + 40] < L;
        }
        if (crossing) {
            F = i;
            break;
        }
    }
    // Puts sample F at index T. With T 5120 and F 7000, samples 1880 to 12119 become the first
    // 10240.
    for (int m = 0; m <= 10239 - T; m++) triggerWindow[T + m] = record[F + m];
    for (int m = 0; m <= T - 1; m++) triggerWindow[T - 1 - m] = record[F - 1 - m];
    for (int i = 0; i < 10240; i++) record[i] = triggerWindow[i];
    return (uint16_t)F;
}

uint16_t GetDisplayData(const ControlData *control, uint16_t *displayPoints,
                        const uint16_t *record) {
    int timeDiv = control->timeDiv;
    int hp = control->hTriggerPos > 100 ? 100 : control->hTriggerPos;
    // W is the number of record samples shown per percent of screen width; 250, the largest, fills
    // decimationWindow exactly.
    double W = 100;
    if (control->bufferSize == 10) {
        if (timeDiv == 23) W = 97.5;
    } else if (timeDiv == 13 || timeDiv == 16 || timeDiv == 19 || timeDiv == 22) {
        W = 250;
    } else if (timeDiv == 14 || timeDiv == 15 || timeDiv == 17 || timeDiv == 18 ||
               timeDiv == 20 || timeDiv == 21 || timeDiv == 23) {
        W = 200;
    } else if (timeDiv == 24) {
        W = 195;
    }
    int N = (int)(100 * W);
    // 250 groups of G samples make up the window: W 97.5 gives 9750 samples in groups of 39.
    int G = (int)(0.4 * W);
    double R = control->bufferSize == 10 ? 102.4 : 327.68;
    // T and P are the trigger position in the record and in the window. Aligning them keeps the
    // trigger at the same percentage: at 50 % of a short record with W 100, window[4999] takes
    // record[5119].
    int T = (int)(hp * R);
    int P = (int)(hp * W);
    // One step back keeps 100 % on the last sample instead of one past it.
    int Tp = T >= 1 ? T - 1 : T;
    int Pp = P >= 1 ? P - 1 : P;

    uint16_t *window = decimationWindow.data();
    window[Pp] = record[Tp];
    for (int m = 1; m <= Pp; m++) window[Pp - m] = record[Tp - m];
    for (int m = 1; m <= N - Pp - 1; m++) window[Pp + m] = record[Tp + m];

    for (int k = 0; k < 250; k++) {
        uint16_t low = window[k * G], high = window[k * G];
        int lowAt = 0, highAt = 0;
        for (int i = 1; i < G; i++) {
            uint16_t v = window[k * G + i];
            if (v < low) {
                low = v;
                lowAt = i;
            }
            if (v > high) {
                high = v;
                highAt = i;
            }
        }
        // Each pair is stored in the order its extremes occurred, so a rising group draws upward.
        // Ties keep the earliest position.
        if (highAt > lowAt) {
            displayPoints[2 * k] = low;
            displayPoints[2 * k + 1] = high;
        } else {
            displayPoints[2 * k] = high;
            displayPoints[2 * k + 1] = low;
        }
    }
    return 1;
}

uint16_t DrawGrid(SdkDeviceContext dc, const PanelRect *panel) {
    Area a = AreaOf(panel);
    uintptr_t pen = dc->createPen(dc->context, SDK_PS_DOT, 1, 0x646464);
    uintptr_t old = dc->selectObject(dc->context, pen);
    for (int i = 0; i <= 8; i++) {
        // Multiplying before dividing spreads the rounding and puts the last line exactly on the
        // bottom edge.
        int y = a.top + (i * a.h) / 8;
        dc->moveToEx(dc->context, a.left, y);
        dc->lineTo(dc->context, a.right, y);
    }
    for (int i = 0; i <= 10; i++) {
        int x = a.left + (i * a.w) / 10;
        dc->moveToEx(dc->context, x, a.top);
        dc->lineTo(dc->context, x, a.bottom);
    }
    // GDI order: the old pen goes back in before the new one is deleted, since a selected pen must
    // not be deleted.
    dc->selectObject(dc->context, old);
    dc->deleteObject(dc->context, pen);

    pen = dc->createPen(dc->context, SDK_PS_SOLID, 1, 0x646464);
    old = dc->selectObject(dc->context, pen);
    int cx = (a.left + a.right) / 2, cy = (a.top + a.bottom) / 2;
    // Half a tick is a tenth of a division; the loops below place five ticks per division along
    // each centre line.
    int tx = a.w / 100, ty = a.h / 80;
    for (int i = 0; i < 40; i++) {
        int y = a.top + (i * a.h) / 40;
        dc->moveToEx(dc->context, cx - tx, y);
        dc->lineTo(dc->context, cx + tx, y);
    }
    for (int i = 0; i < 50; i++) {
        int x = a.left + (i * a.w) / 50;
        dc->moveToEx(dc->context, x, cy - ty);
        dc->lineTo(dc->context, x, cy + ty);
    }
    dc->selectObject(dc->context, old);
    dc->deleteObject(dc->context, pen);
    return 1;
}

uint16_t DrawTrace(SdkDeviceContext dc, const PanelRect *panel, uint16_t drawMode,
                   const uint16_t *samples, const PenColor *color) {
    // Red goes in the low byte, as in a GDI colour value.
    uint32_t c = (color->red & 0xFFu) | (color->green & 0xFFu) << 8 | (color->blue & 0xFFu) << 16;
    uintptr_t pen = dc->createPen(dc->context, SDK_PS_SOLID, 1, c);
    uintptr_t old = dc->selectObject(dc->context, pen);
    Area a = AreaOf(panel);
    // The steps are 1/500 of the width and 1/256 of the height.
    double xStep = a.w * 0.002;
    double yScale = a.h * 0.00390625;
    for (int i = 1; i < 500; i++) {
        int va = samples[i - 1], vb = samples[i];
        if (drawMode == 1) {
            // A word of 300 or more breaks the line. Words from 256 to 299 are drawn at the top
            // edge, but a segment with both ends there, or both on the same rail, is left out.
            if (va >= 300 || vb >= 300) continue;
            if (va >= 256 && vb >= 256) continue;
            if ((va == 0 && vb == 0) || (va == 255 && vb == 255)) continue;
            int ya = va >= 256 ? a.top : a.top + (int)((255 - va) * yScale);
            int yb = vb >= 256 ? a.top : a.top + (int)((255 - vb) * yScale);
            dc->moveToEx(dc->context, a.left + (int)((double)(i - 1) * xStep), ya);
            dc->lineTo(dc->context, a.left + (int)((double)i * xStep), yb);
        } else if (vb >= 1 && vb <= 254) {
            int x = a.left + (int)((double)i * xStep) + 1;
            int y = a.top + (int)((255 - vb) * yScale);
            dc->moveToEx(dc->context, x, y);
            // One pixel down, because a GDI line leaves out its end point.
            dc->lineTo(dc->context, x, y + 1);
        }
    }
    dc->selectObject(dc->context, old);
    dc->deleteObject(dc->context, pen);
    return 1;
}

uint16_t DrawXY(SdkDeviceContext dc, const PanelRect *panel, uint16_t drawMode, const uint16_t *x,
                const uint16_t *y) {
    uintptr_t pen = dc->createPen(dc->context, SDK_PS_SOLID, 1, 0xFAFA64);
    uintptr_t old = dc->selectObject(dc->context, pen);
    Area a = AreaOf(panel);
    bool first = true;
    // The bound is inclusive, so x and y must each hold 501 points.
    for (int k = 0; k <= 500; k++) {
        if (x[k] > 255 || y[k] > 255) continue;
        // The width stands for 320 codes, and adding 32 centres the 256 valid ones: in a 640-pixel
        // area code 0 is at 64 and code 128 at 320.
        int px = a.left + ((x[k] + 32) * a.w) / 320;
        int py = a.top + ((255 - y[k]) * a.h) / 256;
        if (drawMode == 1) {
            // The first valid point may come late, so a flag and not k decides the move. A skipped
            // point does not break the line; the next one joins across it.
            if (first) {
                dc->moveToEx(dc->context, px, py);
                first = false;
            } else {
                dc->lineTo(dc->context, px, py);
            }
        } else {
            dc->moveToEx(dc->context, px + 1, py);
            dc->lineTo(dc->context, px + 1, py + 1);
        }
    }
    dc->selectObject(dc->context, old);
    dc->deleteObject(dc->context, pen);
    return 1;
}

}  // namespace plain
