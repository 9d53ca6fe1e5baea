// A deliberately plain rendering of the software trigger, with its own scratch
// window, written step by step as the algorithm reads. Tests use it as the
// oracle for whole records; benchmarks as their baseline. The window is kept
// between calls (one thread at a time).
#pragma once

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace plain {

inline int NominalTriggerIndex(uint16_t hTriggerPos) {
    int hp = hTriggerPos > 100 ? 100 : hTriggerPos;
    int T = (uint16_t)(int)(hp * 102.4);
    if (T > 10239) T = 10239;
    return T;
}

// Window entry T + m takes record[F + m], entry T - 1 - m takes
// record[F - 1 - m]; a sample outside the record gives 0.
inline void CutWindow(int T, int F, uint16_t *record) {
    static std::vector<uint16_t> window;
    window.assign(10240, 0);
    for (int m = 0; m <= 10239 - T; m++) {
        int from = F + m;
        window[T + m] = from >= 0 && from < 32768 ? record[from] : 0;
    }
    for (int m = 0; m <= T - 1; m++) {
        int from = F - 1 - m;
        window[T - 1 - m] = from >= 0 && from < 32768 ? record[from] : 0;
    }
    for (int i = 0; i < 10240; i++) record[i] = window[i];
}

inline uint16_t SoftFindTriggerPoint(uint16_t hTriggerPos, int32_t level, uint16_t slope,
                                     uint16_t *record) {
    int T = NominalTriggerIndex(hTriggerPos);
    int L = (uint16_t)(255 - (int64_t)level);
    int C0 = T < 40 ? 40 : T;
    int E = 10240 - T >= 40 ? T + 22528 : T + 22488;
    int F = T;
    for (int i = C0; i < E; i++) {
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
    CutWindow(T, F, record);
    return (uint16_t)F;
}

inline uint16_t SoftFindTriggerPointCopy(uint16_t hTriggerPos, uint16_t foundIndex,
                                         uint16_t *record) {
    CutWindow(NominalTriggerIndex(hTriggerPos), foundIndex, record);
    return 1;
}

}  // namespace plain
