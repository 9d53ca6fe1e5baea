// Waveform processing: every ControlData word, mode, hTriggerPos, level,
// slope, foundIndex and the source samples from the input, for the
// reconstruction, the software trigger and its copy, the display decimation,
// the time-base table and the ground line. Each buffer is exactly what the
// caller must provide for the words of that call:
//   sdChannelDataBuffer  destination 32768 (time bases 0..4), 10240 (5..9) or
//                        the record length (above 9); source 10240 (0..9) or
//                        the record length; also one buffer for both;
//   sdSoftFindTriggerPoint(Copy)  one 32768-sample record;
//   sdGetDisplayData     the record length; 500 display points;
//   sdChannelInGND       32780 words.
// Beyond memory safety: results in their documented sets, the samples past
// the window untouched, the software trigger's window inside the record.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include <SDKVarnokDLL/sdk_api.h>
#include "tools/fuzz/fuzz_input.h"

namespace {

using fuzz::Check;
using fuzz::ExactBuffer;

constexpr uint32_t kShort = 10240;
constexpr uint32_t kLong = 32768;
constexpr uint32_t kSoftRecord = 32768;
constexpr uint32_t kSoftWindow = 10240;

uint32_t RecordLength(uint16_t bufferSize) { return bufferSize == 10 ? kShort : kLong; }

ControlData ControlFrom(FuzzedDataProvider &in) {
    ControlData c;
    c.triggerSource = fuzz::Word(in, {0, 1, 2});
    c.captureChannels = fuzz::Word(in, {0, 2, 3});
    c.timeDiv = fuzz::WordIn(in, 0, 26);
    c.hTriggerPos = fuzz::WordIn(in, 0, 100);
    c.bufferSize = fuzz::Word(in, {10, 0, 3});
    c.altTrigger = fuzz::AnyWord(in);
    return c;
}

// The nominal trigger index of a 10240-sample trace; positions above 100 count
// as 100 in this SDK.
uint32_t NominalIndex(uint16_t hTriggerPos) {
    if (hTriggerPos >= 100) return kSoftWindow - 1;
    return static_cast<uint32_t>(hTriggerPos * 102.4);
}

void ChannelDataBuffer(FuzzedDataProvider &in) {
    const ControlData control = ControlFrom(in);
    const ControlData controlBefore = control;
    const uint16_t mode = fuzz::Word(in, {0, 1, 2});
    const bool reconstructs = control.timeDiv <= 9;
    const uint32_t destWords = control.timeDiv <= 4 ? kLong
                               : reconstructs       ? kShort
                                                    : RecordLength(control.bufferSize);
    const uint32_t sourceWords = reconstructs ? kShort : RecordLength(control.bufferSize);

    uint16_t result;
    if (in.ConsumeBool()) {  // destination and source are one buffer
        ExactBuffer both(destWords > sourceWords ? destWords : sourceWords);
        fuzz::FillSamples(in, both.data(), both.size());
        result = sdChannelDataBuffer(&control, mode, both.data(), both.data());
        if (reconstructs) Check(both[1] == both[0], "output entry 1 repeats entry 0");
    } else {
        ExactBuffer destination(destWords), source(sourceWords);
        fuzz::FillSamples(in, source.data(), source.size());
        const std::vector<uint16_t> sourceBefore(source.data(), source.data() + sourceWords);
        result = sdChannelDataBuffer(&control, mode, destination.data(), source.data());
        Check(std::memcmp(sourceBefore.data(), source.data(), sourceWords * 2) == 0,
              "the source is only read");
        if (reconstructs) Check(destination[1] == destination[0], "output entry 1 repeats entry 0");
        if (!reconstructs) {
            Check(std::memcmp(destination.data(), source.data(), destWords * 2) == 0,
                  "above time base 9 the record is copied");
        }
    }
    Check(std::memcmp(&control, &controlBefore, sizeof control) == 0, "ControlData is only read");
    Check(result == (reconstructs ? control.timeDiv : 1), "the time base after a reconstruction, 1 after a copy");
}

void SoftFindTriggerPoint(FuzzedDataProvider &in) {
    const uint16_t hTriggerPos = fuzz::WordIn(in, 0, 101);
    const int32_t level = in.ConsumeBool() ? in.ConsumeIntegralInRange<int32_t>(-10, 265)
                                           : in.ConsumeIntegral<int32_t>();
    const uint16_t slope = fuzz::Word(in, {0, 1});
    ExactBuffer record(kSoftRecord);
    fuzz::FillSamples(in, record.data(), kSoftRecord);
    const std::vector<uint16_t> before(record.data(), record.data() + kSoftRecord);

    const uint16_t found =
        sdSoftFindTriggerPoint(hTriggerPos, in.ConsumeIntegral<uint32_t>(), level, slope, record.data());

    const uint32_t t = NominalIndex(hTriggerPos);
    Check(found >= t && found - t + kSoftWindow - 1 <= kSoftRecord - 1,
          "the crossing's window lies inside the record");
    Check(std::memcmp(before.data() + kSoftWindow, record.data() + kSoftWindow,
                      (kSoftRecord - kSoftWindow) * 2) == 0,
          "entries from 10240 on are unchanged");
    Check(std::memcmp(before.data() + (found - t), record.data(), kSoftWindow * 2) == 0,
          "the window is the 10240 record samples from F - T on");
}

void SoftFindTriggerPointCopy(FuzzedDataProvider &in) {
    const uint16_t hTriggerPos = fuzz::WordIn(in, 0, 101);
    const uint16_t foundIndex = fuzz::AnyWord(in);
    ExactBuffer record(kSoftRecord);
    fuzz::FillSamples(in, record.data(), kSoftRecord);
    const std::vector<uint16_t> before(record.data(), record.data() + kSoftRecord);

    Check(sdSoftFindTriggerPointCopy(hTriggerPos, foundIndex, record.data()) == 1,
          "sdSoftFindTriggerPointCopy returns 1");
    Check(std::memcmp(before.data() + kSoftWindow, record.data() + kSoftWindow,
                      (kSoftRecord - kSoftWindow) * 2) == 0,
          "entries from 10240 on are unchanged");
}

void GetDisplayData(FuzzedDataProvider &in) {
    const ControlData control = ControlFrom(in);
    const uint32_t n = RecordLength(control.bufferSize);
    ExactBuffer record(n), points(SDK_DISPLAY_POINTS);
    fuzz::FillSamples(in, record.data(), n);
    Check(sdGetDisplayData(&control, points.data(), record.data()) == 1, "sdGetDisplayData returns 1");
    // Every display point is one of the record's samples: check the range
    // of values, which a read outside the window would likely break.
    uint16_t lowest = 0xFFFF, highest = 0;
    for (uint32_t i = 0; i < n; ++i) {
        if (record[i] < lowest) lowest = record[i];
        if (record[i] > highest) highest = record[i];
    }
    for (uint32_t i = 0; i < SDK_DISPLAY_POINTS; ++i) {
        Check(points[i] >= lowest && points[i] <= highest, "display points are record samples");
    }
}

void DisplaySampling(FuzzedDataProvider &in) {
    const uint16_t ch1On = fuzz::Word(in, {0, 1, 0x100});
    const uint16_t ch2On = fuzz::Word(in, {0, 1, 0x100});
    const uint16_t selector = fuzz::Word(in, {0, 2});
    const uint16_t timeDiv = fuzz::WordIn(in, 0, 26);
    double *timePerDiv = new double(-1.0);
    const double rate = sdDisplaySampling(ch1On, ch2On, selector, timeDiv,
                                          in.ConsumeIntegral<uint32_t>(), timePerDiv);
    Check(std::isfinite(rate) && rate > 0, "a positive, finite sampling rate");
    Check(std::isfinite(*timePerDiv) && *timePerDiv > 0, "a positive, finite time per division");
    delete timePerDiv;
}

void ChannelInGND(FuzzedDataProvider &in) {
    const uint16_t zeroLevel = fuzz::AnyWord(in);
    ExactBuffer buffer(SDK_FRAME_BUFFER_WORDS);
    Check(sdChannelInGND(zeroLevel, buffer.data()) == 1, "sdChannelInGND returns 1");
    const uint16_t line = static_cast<uint16_t>(255 - zeroLevel);
    for (uint32_t i = 0; i < SDK_FRAME_BUFFER_WORDS; ++i) Check(buffer[i] == line, "the ground line");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzedDataProvider in(data, size);
    // A few calls per input, so that the cached interpolation table meets
    // changing factors.
    for (int call = 0; call < 4 && in.remaining_bytes() > 0; ++call) {
        switch (in.ConsumeIntegralInRange<int>(0, 5)) {
            case 0: ChannelDataBuffer(in); break;
            case 1: SoftFindTriggerPoint(in); break;
            case 2: SoftFindTriggerPointCopy(in); break;
            case 3: GetDisplayData(in); break;
            case 4: DisplaySampling(in); break;
            default: ChannelInGND(in); break;
        }
    }
    return 0;
}
