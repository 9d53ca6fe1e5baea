// Trace reconstruction at time bases 0..9 and the plain copy above them.
//
// Every stage writes a 50000-entry work record with the frame's trigger
// sample at work index Q; the output is the N-entry window of it that puts
// that sample on output entry S. Each output point's arithmetic is its own
// (the sin(x)/x sum runs over the taps in ascending order), so the loops over
// output points can be vectorised without changing a bit.
#include "processing/reconstruct.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "core/records.h"
#include "processing/reconstruct_fast.h"
#include "processing/sinc_table.h"

namespace sdk {
namespace {

// The frame is the short record; the output holds the long or the short one.
constexpr int32_t kFrameSamples = kShortRecordSamples;
constexpr int32_t kLastFrameSample = kFrameSamples - 1;
constexpr int32_t kLongOutputEntries = kLongRecordSamples;
constexpr int32_t kShortOutputEntries = kShortRecordSamples;
// Large enough for every position a reconstruction writes (all below 34000)
// and for the output window at most trigger positions.
constexpr int32_t kWorkRecordEntries = 50000;
// Linear segments of fewer points go without the fast form's dispatch.
constexpr int32_t kShortestVectorRun = 8;
// The trigger sample keeps at least this many frame samples before it.
constexpr int32_t kMinTriggerSample = 40;

constexpr uint16_t kFullTriggerPos = 100;
constexpr double kShortSamplesPerPercent = 102.4;  // 10240 / 100
constexpr double kLongSamplesPerPercent = 327.68;  // 32768 / 100
constexpr double kPerPercent = 0.01;

// Converter rails: a run clipped on one stays flat instead of ringing.
constexpr uint16_t kTopCode = 255;
constexpr uint16_t kBottomCode = 0;

static_assert(kReconstructionRows[0].factorA < kSincColumns, "table serves the largest factor");

// Per-thread so that concurrent calls never share it; allocated once.
int32_t *WorkRecord() {
    thread_local std::unique_ptr<int32_t[]> work;
    if (!work) work.reset(new (std::nothrow) int32_t[kWorkRecordEntries]);
    return work.get();
}

uint16_t EffectiveTriggerPos(uint16_t hTriggerPos) {
    return std::min(hTriggerPos, kFullTriggerPos);
}

int32_t ClampToFrame(int32_t index) { return std::clamp(index, 0, kLastFrameSample); }

// Both truncate toward zero after a product formed in double precision, and
// keep 16 bits.
uint16_t ShortRecordIndex(uint16_t pos) {
    return static_cast<uint16_t>(static_cast<int32_t>(pos * kShortSamplesPerPercent));
}
uint16_t LongRecordIndex(uint16_t pos) {
    return static_cast<uint16_t>(static_cast<int32_t>(pos * kLongSamplesPerPercent));
}

// Each frame sample repeated; the trigger sample fills 2f - 1 positions.
void FillHold(int32_t *work, const uint16_t *source, double f, TriggerGeometry g) {
    HoldFill(work, source, f, g.s, g.q, g.n);
}

// Straight segments between neighbouring frame samples, forwards from Q and
// then backwards; a later segment overwrites a shared position. The backward
// pass never writes position 0.
void FillLinear(int32_t *work, const uint16_t *source, double f, TriggerGeometry g) {
    const int32_t v = source[ClampToFrame(g.s)];
    // j < f for whole numbers j: j < ceil(f). Segments too short to fill a
    // vector register or two are written in place.
    const int32_t perSegment = static_cast<int32_t>(std::ceil(f));
    const bool vectorRuns = perSegment >= kShortestVectorRun;
    const auto run = [vectorRuns](int32_t *at, int32_t first, int32_t step, int32_t count,
                                  int32_t a, double slope) {
        if (vectorRuns) {
            LinearRun(at, first, step, count, a, slope);
        } else {
            LinearRunPlain(at, first, step, count, a, slope);
        }
    };

    const double forwardSegments = (g.n - g.q) / f;
    int32_t a = v;
    for (int32_t k = 0; k < forwardSegments; ++k) {
        const int32_t b = source[ClampToFrame(g.s + k + 1)];
        const double slope = (b - a) / f;
        const int32_t first = g.q + static_cast<int32_t>(k * f);
        // Up to the last position before N.
        run(work, first, 1, std::clamp(g.n - first, 0, perSegment), a, slope);
        a = b;
    }

    const double backwardSegments = g.q / f;
    a = v;
    for (int32_t k = 0; k < backwardSegments; ++k) {
        const int32_t b = source[ClampToFrame(g.s - k - 1)];
        const double slope = (b - a) / f;
        const int32_t first = g.q - static_cast<int32_t>(k * f);
        // Down to position 1.
        run(work, first, -1, std::clamp(first, 0, perSegment), a, slope);
        a = b;
    }
}

// The stretches of sin(x)/x points gathered for one pass of the phase sums
// (SincSegmentSums). No two stretches share a work position, and the frame
// samples are all in place before the first is gathered, so the order in
// which the pass writes them changes nothing. 64 stretches' taps (10.5 KiB)
// live on the stack; Flush() sums what is left.
class SincBatch {
public:
    SincBatch(const SincTableState &table, double f)
        // Phases 1 .. ceil(f) - 1: the o < f of every point between two samples.
        : table_(table), phaseEnd_(static_cast<int32_t>(std::ceil(f))) {}
    SincBatch(const SincBatch &) = delete;
    SincBatch &operator=(const SincBatch &) = delete;

    // The points after frame sample s, from the 21 samples around it (clamped
    // to the frame).
    void Add(int32_t *points, const uint16_t *source, int32_t s) {
        double *taps = taps_[count_];
        for (int32_t r = 0; r < kSincRows; ++r) {
            taps[r] = source[ClampToFrame(s + r - sincHalfWidth)];
        }
        segments_[count_++] = {points, taps};
        if (count_ == kSegments) Flush();
    }

    int32_t phaseEnd() const { return phaseEnd_; }

    void Flush() {
        if (count_ > 0) SincSegmentSums(segments_, count_, table_, 1, phaseEnd_);
        count_ = 0;
    }

private:
    static constexpr size_t kSegments = 64;
    const SincTableState &table_;
    int32_t phaseEnd_;
    size_t count_ = 0;
    double taps_[kSegments][kSincRows];
    SincSegment segments_[kSegments];
};

// Band-limited interpolation of the points between frame samples s and s + 1.
void FillSincPoints(int32_t *work, const uint16_t *source, int32_t s, int32_t base,
                    SincBatch &batch) {
    if (source[s] == kTopCode && source[s + 1] == kTopCode) {
        std::fill_n(work + base + 1, batch.phaseEnd() - 1, int32_t{kTopCode});
        return;
    }
    if (source[s] == kBottomCode && source[s + 1] == kBottomCode) {
        std::fill_n(work + base + 1, batch.phaseEnd() - 1, int32_t{kBottomCode});
        return;
    }
    batch.Add(work + base, source, s);
}

void FillSinc(int32_t *work, const uint16_t *source, double f, TriggerGeometry g, uint16_t pos) {
    const int32_t used = static_cast<int32_t>(g.n / f) + 1;
    // The integer product first, then the scaling in double.
    const int32_t before = static_cast<int32_t>((pos * used) * kPerPercent);
    const int32_t start = g.s >= before ? g.s - before : g.s;
    const SincTableState &table = PrepareSincTable(f);

    for (int32_t j = 0; j < used; ++j) {
        work[static_cast<int32_t>(j * f)] = source[start + j];
    }
    SincBatch batch(table, f);
    for (int32_t j = 0; j < used; ++j) {
        FillSincPoints(work, source, start + j, static_cast<int32_t>(j * f), batch);
    }
    batch.Flush();
}

void WriteOutputWindow(uint16_t *destination, const int32_t *work, TriggerGeometry g) {
    const int32_t first = g.q - g.s;
    // Entries beyond the work record carry no part of the trace: 0.
    const int32_t inside = std::clamp(-first, 0, g.n);
    const int32_t insideEnd = std::clamp(kWorkRecordEntries - first, inside, g.n);
    std::fill(destination, destination + inside, uint16_t{0});
    NarrowToSamples(destination + inside, work + (first + inside),
                    static_cast<size_t>(insideEnd - inside));
    std::fill(destination + insideEnd, destination + g.n, uint16_t{0});
    destination[1] = destination[0];
}

}  // namespace

TriggerGeometry ComputeTriggerGeometry(uint16_t timeDiv, uint16_t hTriggerPos) {
    const uint16_t pos = EffectiveTriggerPos(hTriggerPos);
    const int32_t base = pos == kFullTriggerPos ? kLastFrameSample : ShortRecordIndex(pos);
    const int32_t s = std::max(base + kReconstructionRows[timeDiv].offset, kMinTriggerSample);
    if (timeDiv > kLastLongOutputTimeDiv) return {s, s, kShortOutputEntries};
    const int32_t q = pos == kFullTriggerPos ? kLongOutputEntries - 1 : LongRecordIndex(pos);
    return {s, q, kLongOutputEntries};
}

double ReconstructionFactor(const ControlData *control) {
    const ReconstructionRow &row = kReconstructionRows[control->timeDiv];
    const bool useA = control->captureChannels == 2 && control->triggerSource != 2;
    return useA ? row.factorA : row.factorB;
}

uint16_t ReconstructTrace(uint16_t mode, double factor, uint16_t *destination,
                          const uint16_t *source, const ControlData *control) {
    const uint16_t timeDiv = control->timeDiv;
    if (timeDiv > kLastReconstructedTimeDiv) return 0;
    int32_t *work = WorkRecord();
    if (work == nullptr) return 0;

    const uint16_t pos = EffectiveTriggerPos(control->hTriggerPos);
    const TriggerGeometry g = ComputeTriggerGeometry(timeDiv, pos);
    std::fill_n(work, kWorkRecordEntries, 0);
    if (mode == kReconstructHold) {
        FillHold(work, source, factor, g);
    } else if (mode == kReconstructLinear) {
        FillLinear(work, source, factor, g);
    } else {
        FillSinc(work, source, factor, g, pos);
    }
    WriteOutputWindow(destination, work, g);
    return 1;
}

}  // namespace sdk

extern "C" {

SDK_API uint16_t SDK_CALL sdChannelDataBuffer(const ControlData *control, uint16_t reconstructMode,
                                              uint16_t *destination, const uint16_t *source) {
    const uint16_t timeDiv = control->timeDiv;
    if (timeDiv > sdk::kLastReconstructedTimeDiv) {
        std::memmove(destination, source,
                     sdk::RecordLength(control->bufferSize) * sizeof(uint16_t));
        return 1;
    }
    const uint16_t mode =
        timeDiv <= sdk::kLastSelectableModeTimeDiv ? reconstructMode : sdk::kReconstructLinear;
    if (sdk::ReconstructTrace(mode, sdk::ReconstructionFactor(control), destination, source,
                              control) == 0) {
        return 0;
    }
    return timeDiv;
}

}  // extern "C"
