// A deliberately plain rendering of the display decimation, copying the window
// out of the record first, written step by step as the algorithm reads. Tests
// use it as the oracle for whole outputs; benchmarks as their baseline. The
// window is kept between calls (one thread at a time).
#pragma once

#include <cstdint>
#include <vector>

namespace plain {

inline uint16_t DecimateForDisplay(uint16_t timeDiv, uint16_t hTriggerPos,
                                   uint16_t *displayPoints, const uint16_t *record,
                                   uint16_t bufferSize) {
    int hp = hTriggerPos > 100 ? 100 : hTriggerPos;
    double W = 100;
    if (bufferSize == 10) {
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
    int G = (int)(0.4 * W);
    double R = bufferSize == 10 ? 102.4 : 327.68;

    int T = (int)(hp * R);
    int P = (int)(hp * W);
    int Tp = T >= 1 ? T - 1 : T;
    int Pp = P >= 1 ? P - 1 : P;

    static std::vector<uint16_t> window;
    window.assign(N, 0);
    window[Pp] = record[Tp];
    for (int m = 1; m <= Pp; m++) window[Pp - m] = record[Tp - m];
    if (N - Pp > 1) {
        for (int m = 1; m <= N - Pp - 1; m++) window[Pp + m] = record[Tp + m];
    }

    for (int k = 0; k < 250; k++) {
        int minAt = k * G, maxAt = k * G;
        for (int i = k * G + 1; i < k * G + G; i++) {
            if (window[i] < window[minAt]) minAt = i;
            if (window[i] > window[maxAt]) maxAt = i;
        }
        if (maxAt > minAt) {
            displayPoints[2 * k] = window[minAt];
            displayPoints[2 * k + 1] = window[maxAt];
        } else {
            displayPoints[2 * k] = window[maxAt];
            displayPoints[2 * k + 1] = window[minAt];
        }
    }
    return 1;
}

}  // namespace plain
