/*
 * Does the work of the SDK calls in plain form, with signatures that let a benchmark swap one for
 * the other. The readout fetches a frame through the installed driver and corrects it sample by
 * sample, while reconstruction, trigger search and decimation forward to the tests' plain
 * versions. The drawing functions compute positions from the panel rectangle and call the
 * surface's function table directly, each restoring the previous pen before deleting its own.
 */
#include "tools/bench/plain_baselines.h"

#include "acquisition/sample_correction.h"
#include "driver/driver_table.h"
#include "tests/oracles/plain_decimate.h"
#include "tests/oracles/plain_reconstruct.h"
#include "tests/oracles/plain_soft_trigger.h"

namespace baseline {
namespace {

// The processing baselines are the tests' plain renderings, compiled here
// without vectorisation; the readout uses the plain per-sample arithmetic.
plain::SincTable sincTable;

// ---- drawing ----------------------------------------------------------------

struct Area {
    int left, top, right, bottom, w, h;
};

// Turns the margins into edge coordinates: a 520 x 420 panel with margins of 10 gives right 510,
// bottom 410, and an area of 500 x 400.
Area AreaOf(const PanelRect *p) {
    Area a;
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
    // The driver is given record code 0 or 3 in this same field, so the caller's value is kept
    // here and put back before returning.
    uint16_t callers = control->bufferSize;
    int n;
    if (callers == 10) {
        n = 10240;
        control->bufferSize = 0;
    } else {
        n = 32768;
        control->bufferSize = 3;
    }
    // Through the driver table, where the benchmarks install the instant driver.
    uint16_t result = sdk::Driver().drvReadData(device, ch1, ch2, control, levels, 0, 0, 0);
    // With alternate triggering only one channel is corrected: ch1 for source 1, ch2 for source 0,
    // neither for another source.
    if (control->altTrigger != 0) {
        if (control->triggerSource == 1) {
            for (int i = 1; i < n; i++) ch1[i] = sdk::CorrectSample(ch1[i], levels->ch1ZeroLevel, gain1);
        } else if (control->triggerSource == 0) {
            for (int i = 1; i < n; i++) ch2[i] = sdk::CorrectSample(ch2[i], levels->ch2ZeroLevel, gain2);
        }
    } else {
        for (int i = 1; i < n; i++) {
            ch1[i] = sdk::CorrectSample(ch1[i], levels->ch1ZeroLevel, gain1);
            ch2[i] = sdk::CorrectSample(ch2[i], levels->ch2ZeroLevel, gain2);
        }
    }
    // A separate pass, so that a channel left uncorrected above is clamped too. Like the
    // correction loops it starts at 1, because sample 0 is replaced by its neighbour afterwards.
    for (int i = 1; i < n; i++) {
        ch1[i] = sdk::ClampSample(ch1[i]);
        ch2[i] = sdk::ClampSample(ch2[i]);
    }
    ch1[0] = ch1[1];
    ch2[0] = ch2[1];
    control->bufferSize = callers;
    return result;
}

uint16_t ChannelDataBuffer(const ControlData *control, uint16_t reconstructMode,
                           uint16_t *destination, const uint16_t *source) {
    return plain::ChannelDataBuffer(*control, reconstructMode, destination, source, sincTable);
}

uint16_t SoftFindTriggerPoint(uint16_t hTriggerPos, int32_t level, uint16_t slope,
                              uint16_t *record) {
    return plain::SoftFindTriggerPoint(hTriggerPos, level, slope, record);
}

uint16_t GetDisplayData(const ControlData *control, uint16_t *displayPoints,
                        const uint16_t *record) {
    return plain::DecimateForDisplay(control->timeDiv, control->hTriggerPos, displayPoints, record,
                                     control->bufferSize);
}

uint16_t DrawGrid(SdkDeviceContext dc, const PanelRect *panel) {
    Area a = AreaOf(panel);
    uintptr_t pen = dc->createPen(dc->context, SDK_PS_DOT, 1, 0x646464);
    uintptr_t old = dc->selectObject(dc->context, pen);
    for (int i = 0; i <= 8; i++) {
        int y = a.top + (i * a.h) / 8;
        dc->moveToEx(dc->context, a.left, y);
        dc->lineTo(dc->context, a.right, y);
    }
    for (int i = 0; i <= 10; i++) {
        int x = a.left + (i * a.w) / 10;
        dc->moveToEx(dc->context, x, a.top);
        dc->lineTo(dc->context, x, a.bottom);
    }
    dc->selectObject(dc->context, old);
    dc->deleteObject(dc->context, pen);

    pen = dc->createPen(dc->context, SDK_PS_SOLID, 1, 0x646464);
    old = dc->selectObject(dc->context, pen);
    int cx = (a.left + a.right) / 2, cy = (a.top + a.bottom) / 2;
    // Half lengths of the axis ticks: 500 / 100 and 400 / 80 both give 5, so a tick on the
    // vertical axis at x = 260 runs from 255 to 265.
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
    // Red goes in the low byte and blue in the third: red 255, green 255, blue 0 gives 0x00FFFF.
    uint32_t c = (color->red & 0xFFu) | (color->green & 0xFFu) << 8 | (color->blue & 0xFFu) << 16;
    uintptr_t pen = dc->createPen(dc->context, SDK_PS_SOLID, 1, c);
    uintptr_t old = dc->selectObject(dc->context, pen);
    Area a = AreaOf(panel);
    double xStep = a.w * 0.002;
    // The factors are 1/500 of the width per point and 1/256 of the height per code. An area 400
    // high gives 1.5625 pixels per code, so code 128 lies 198 pixels below the top.
    double yScale = a.h * 0.00390625;
    for (int i = 1; i < 500; i++) {
        int va = samples[i - 1], vb = samples[i];
        if (drawMode == 1) {
            // A code of 300 or more drops both segments that touch it. Codes 256 to 299 are drawn
            // at the top edge, but only when the other end is below 256. Segments lying flat on 0
            // or 255 are left out. For example, 260 followed by 200 runs from y = 10 to y = 95 on
            // the benchmark panel.
            if (va >= 300 || vb >= 300) continue;
            if (va >= 256 && vb >= 256) continue;
            if ((va == 0 && vb == 0) || (va == 255 && vb == 255)) continue;
            int ya = va >= 256 ? a.top : a.top + (int)((255 - va) * yScale);
            int yb = vb >= 256 ? a.top : a.top + (int)((255 - vb) * yScale);
            dc->moveToEx(dc->context, a.left + (int)((double)(i - 1) * xStep), ya);
            dc->lineTo(dc->context, a.left + (int)((double)i * xStep), yb);
        } else if (vb >= 1 && vb <= 254) {
            // Dot mode marks codes 1 to 254 only, one pixel to the right of where vector mode puts
            // the same point, and never draws sample 0.
            int x = a.left + (int)((double)i * xStep) + 1;
            int y = a.top + (int)((255 - vb) * yScale);
            dc->moveToEx(dc->context, x, y);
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
    // Reads 501 entries from each array, so both must hold at least that many.
    for (int k = 0; k <= 500; k++) {
        if (x[k] > 255 || y[k] > 255) continue;
        // The 256 codes span 256/320 of the width, with 32 units free on the left: x = 128 gives
        // 10 + 160 * 500 / 320 = 260, the centre of the benchmark panel.
        int px = a.left + ((x[k] + 32) * a.w) / 320;
        int py = a.top + ((255 - y[k]) * a.h) / 256;
        if (drawMode == 1) {
            // Only the first valid point moves the pen. A skipped point leaves no gap, since the
            // next valid one is joined to the last one drawn.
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

}  // namespace baseline
