// Acquisition and device control: a sequence of calls from the input, with
// any device number, records and scalars from the input and a driver whose
// every answer comes from the input. Each frame buffer is exactly the record
// length that the current bufferSize asks the caller for; the calibration
// table exactly `count` words; the roll buffers exactly 501 words.
//
// Beyond memory safety it holds the SDK to the promises a caller relies on:
// bufferSize is the caller's again after every call, a frame that was read
// holds only codes 0..255, results are in their documented sets, and a failed
// calibration read changes nothing.
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/fuzz_driver.h"
#include "fuzz/fuzz_input.h"
#include "sdk/module_state.h"
#include "sdk/sdk_api.h"

namespace {

using fuzz::Check;
using fuzz::ExactBuffer;

// Caps the work done for one input. The loop also ends earlier, once the input has run dry.
constexpr int kMaxCalls = 24;

// The caller's side of a run, kept from call to call so that whatever the SDK writes into a record
// is what the next call receives. offsetArg is drawn once per input and then stays fixed.
struct Session {
    uint16_t device;
    ControlData control;
    TriggerData trigger;
    LevelData levels;
    RollTiming timing;
    uint32_t offsetArg;
};

// Must follow the SDK's own rule, because the buffers are sized exactly from it: only 10 means
// 10240, so 0, 3 and 32 all give 32768.
uint32_t RecordLength(uint16_t bufferSize) { return bufferSize == 10 ? 10240u : 32768u; }

ControlData ControlFrom(FuzzedDataProvider &in) {
    ControlData c;
    c.triggerSource = fuzz::Word(in, {0, 1, 2});
    c.captureChannels = fuzz::Word(in, {0, 2, 3});
    c.timeDiv = fuzz::WordIn(in, 0, 26);
    c.hTriggerPos = fuzz::WordIn(in, 0, 100);
    // 0 and 3 are also the driver's record codes, but from the caller both mean the long record.
    // Caller value 0 asks for 32768 samples, whereas driver code 0 stands for 10240.
    c.bufferSize = fuzz::Word(in, {10, 0, 3, 32});
    c.altTrigger = fuzz::Word(in, {0, 1, 2});
    return c;
}

TriggerData TriggerFrom(FuzzedDataProvider &in) {
    TriggerData t;
    t.filt0 = in.ConsumeIntegral<uint16_t>();
    t.filt1 = in.ConsumeIntegral<uint16_t>();
    t.filt2 = in.ConsumeIntegral<uint16_t>();
    t.triggerSweep = fuzz::WordIn(in, 0, 3);
    t.triggerSetting = in.ConsumeIntegral<uint16_t>();
    return t;
}

// Zero levels stay within 0..255, which keeps the 0 V line at 255 - level on the code scale. The
// other three words may take any value.
LevelData LevelsFrom(FuzzedDataProvider &in) {
    LevelData l;
    l.ch1ZeroLevel = fuzz::WordIn(in, 0, 255);
    l.ch2ZeroLevel = fuzz::WordIn(in, 0, 255);
    l.level2 = in.ConsumeIntegral<uint16_t>();
    l.level3 = in.ConsumeIntegral<uint16_t>();
    l.level4 = in.ConsumeIntegral<uint16_t>();
    return l;
}

// A first byte below 200 gives half steps from -500.0 to 50000.0. Successive draws are unrelated,
// so the clock may also run backwards between calls.
double TimeFrom(FuzzedDataProvider &in) {
    // Ordinary clock values mostly; any bit pattern (NaN, infinities) too.
    if (in.ConsumeIntegral<uint8_t>() < 200) return in.ConsumeIntegralInRange<int>(-1000, 100000) * 0.5;
    return in.ConsumeFloatingPoint<double>();
}

// Every sample of a frame that went through the readout is a code 0..255.
void CheckFrameCodes(const ExactBuffer &buffer, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) {
        Check(buffer.data()[i] <= 255, "a frame read out holds codes 0..255 only");
    }
}

// Take `before` ahead of the SDK call: the SDK overwrites the word with the driver's code
// meanwhile, for example 10 becomes 0 and must be 10 again.
void CheckBufferSizeKept(const Session &s, uint16_t before) {
    Check(s.control.bufferSize == before, "bufferSize holds the caller's value after the call");
}

void CallGetData(FuzzedDataProvider &in, Session &s) {
    const uint32_t n = RecordLength(s.control.bufferSize);
    ExactBuffer ch1(n), ch2(n);
    const uint16_t ch1VoltDiv = fuzz::WordIn(in, 0, 10);
    const uint16_t ch2VoltDiv = fuzz::WordIn(in, 0, 10);
    // 0x100 is non-zero but has a zero low byte, so it counts as on only if the whole word is
    // tested.
    const uint16_t singleArm = fuzz::Word(in, {0, 1, 0x100});
    const uint16_t before = s.control.bufferSize;
    // Cleared right before the call, so that framesRead below counts this call's reads alone.
    fuzz::ResetDriverLog();
    const uint16_t result = sdGetData(s.device, ch1VoltDiv, ch2VoltDiv, ch1.data(), ch2.data(),
                                      &s.control, &s.trigger, &s.levels, s.offsetArg, singleArm);
    CheckBufferSizeKept(s, before);
    Check(result <= 1, "sdGetData returns the toggle (0 or 1) or 1");
    // The result cannot show whether a frame was read, since 1 is also returned without one. The
    // driver's log decides whether the buffers are checked.
    if (fuzz::Log().framesRead != 0) {
        Check(fuzz::Log().recordLengthRead == n, "the driver is asked for the caller's record length");
        CheckFrameCodes(ch1, n);
        CheckFrameCodes(ch2, n);
    }
}

void CallGetScrollData(FuzzedDataProvider &in, Session &s) {
    const uint32_t n = RecordLength(s.control.bufferSize);
    ExactBuffer ch1(n), ch2(n), roll1(SDK_ROLL_POINTS), roll2(SDK_ROLL_POINTS);
    std::memset(roll1.data(), 0, SDK_ROLL_POINTS * sizeof(uint16_t));
    std::memset(roll2.data(), 0, SDK_ROLL_POINTS * sizeof(uint16_t));
    // now and divTime are drawn afresh for each call, while lastTime carries over from the
    // previous one.
    s.timing.now = TimeFrom(in);
    s.timing.divTime = TimeFrom(in);
    // About one call in sixteen replaces started with an arbitrary double; otherwise the value
    // left by the last call stands.
    if (in.ConsumeIntegral<uint8_t>() < 16) s.timing.started = in.ConsumeFloatingPoint<double>();
    // Only the low 8 bits of the ground flags count, so 0x100 means not grounded here, unlike
    // singleArm in CallGetData.
    const uint32_t ch1Ground = fuzz::Word(in, {0, 1, 0x100});
    const uint32_t ch2Ground = fuzz::Word(in, {0, 1, 0x100});
    const uint16_t before = s.control.bufferSize;
    fuzz::ResetDriverLog();
    const uint16_t result =
        sdGetScrollData(s.device, &s.control, &s.levels, &s.timing, in.ConsumeIntegral<uint32_t>(),
                        in.ConsumeIntegral<uint32_t>(), ch1.data(), ch2.data(), roll1.data(),
                        roll2.data(), in.ConsumeIntegral<uint32_t>(), ch1Ground, ch2Ground);
    CheckBufferSizeKept(s, before);
    Check(result == 1, "sdGetScrollData returns 1");
    if (fuzz::Log().framesRead != 0) {
        CheckFrameCodes(ch1, n);
        CheckFrameCodes(ch2, n);
    }
}

void CallGetChannelLevel(FuzzedDataProvider &in, Session &s) {
    // Half the draws lie around the lower limit of 42, so 40 and 41 must be refused. The other
    // half cover any word, including counts above 32767.
    const uint16_t count = in.ConsumeBool() ? fuzz::WordIn(in, 40, 64) : in.ConsumeIntegral<uint16_t>();
    // A count of 0 still gets one word, so there is a table to pass and to compare afterwards.
    ExactBuffer table(count == 0 ? 1 : count);
    // Neighbouring words differ, so a shifted or partial write shows up in the comparison. The sum
    // wraps at 16 bits.
    for (size_t i = 0; i < table.size(); ++i) table[i] = static_cast<uint16_t>(0xA5A5 + i);
    std::vector<uint16_t> tableBefore(table.data(), table.data() + table.size());
    const sdk::ModuleState stateBefore = sdk::State();
    fuzz::ResetDriverLog();
    const uint16_t result = sdGetChannelLevel(s.device, table.data(), count);
    Check(result <= 1, "sdGetChannelLevel returns 1 or 0");
    // The log starts at 1 after a reset, so a request refused before it reaches the driver skips
    // this check. The checks under result == 0 still cover it.
    if (fuzz::Log().lastChannelLevelResult == 0) {
        Check(result == 0, "a failed calibration read is reported as failure");
    }
    if (result == 0) {
        Check(std::memcmp(tableBefore.data(), table.data(), table.size() * sizeof(uint16_t)) == 0,
              "a failed calibration read leaves the table as it was");
        Check(std::memcmp(&stateBefore, &sdk::State(), sizeof stateBefore) == 0,
              "a failed calibration read leaves the gains as they were");
    }
}

// Results are not checked because these exports pass on the driver's answer, which comes from the
// input and can be anything.
void CallSetUp(FuzzedDataProvider &in, Session &s) {
    const uint16_t before = s.control.bufferSize;
    switch (in.ConsumeIntegralInRange<int>(0, 8)) {
        case 0:
            sdSetTriggerAndSampleRate(s.device, in.ConsumeIntegral<uint16_t>(), &s.control,
                                      in.ConsumeIntegral<uint16_t>());
            break;
        case 1:
            sdSetVoltageAndCoupling(s.device, in.ConsumeIntegral<uint16_t>(),
                                    in.ConsumeIntegral<uint16_t>(), in.ConsumeIntegral<uint16_t>(),
                                    in.ConsumeIntegral<uint16_t>(), in.ConsumeIntegral<uint16_t>());
            break;
        case 2: sdSetFilt(s.device, &s.trigger); break;
        case 3:
            sdSetOffset(s.device, &s.levels, in.ConsumeIntegral<uint16_t>(),
                        in.ConsumeIntegral<uint16_t>(), in.ConsumeIntegral<uint16_t>(),
                        s.offsetArg);
            break;
        case 4: sdCaptureStart(s.device); break;
        case 5: sdForceTrigger(s.device); break;
        case 6: sdTriggerEnabled(s.device); break;
        case 7: sdSearchDevice(s.device); break;
        default: sdInitLevelRange(s.device); break;
    }
    CheckBufferSizeKept(s, before);
}

// The application changes its settings between calls.
void ChangeSettings(FuzzedDataProvider &in, Session &s) {
    // Buffers are allocated inside each call helper, so a new bufferSize drawn here takes effect
    // with the next call's allocation.
    switch (in.ConsumeIntegralInRange<int>(0, 3)) {
        case 0: s.control = ControlFrom(in); break;
        case 1: s.trigger = TriggerFrom(in); break;
        case 2: s.levels = LevelsFrom(in); break;
        default: s.device = fuzz::Word(in, {0, 1, 2, 3, 4}); break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzedDataProvider in(data, size);
    // The driver draws from the same provider as the harness, so its answers and the call
    // arguments interleave in one stream.
    fuzz::SetDriverInput(&in);
    // Gains and the toggle outlive a run; without this reset an input's outcome would depend on
    // the inputs before it.
    sdk::ResetModuleState();

    // Value initialisation zeroes timing, which no later line sets in full.
    Session s{};
    s.device = fuzz::Word(in, {0, 1, 2, 3, 4, 0xFFFF});
    s.control = ControlFrom(in);
    s.trigger = TriggerFrom(in);
    s.levels = LevelsFrom(in);
    s.offsetArg = in.ConsumeIntegral<uint32_t>();

    for (int call = 0; call < kMaxCalls && in.remaining_bytes() > 0; ++call) {
        switch (in.ConsumeIntegralInRange<int>(0, 5)) {
            case 0: CallGetData(in, s); break;
            case 1: CallGetScrollData(in, s); break;
            case 2: CallGetChannelLevel(in, s); break;
            case 3: CallSetUp(in, s); break;
            case 4: {
                const uint16_t before = s.control.bufferSize;
                Check(sdGetDataSleep(&s.control) == 1, "sdGetDataSleep returns 1");
                CheckBufferSizeKept(s, before);
                break;
            }
            default: ChangeSettings(in, s); break;
        }
        // Checked after every step because the toggle persists between calls and also determines
        // what sdGetData returns.
        Check(sdk::State().altToggle <= 1, "the alternate-trigger toggle is 0 or 1");
    }
    // `in` is local to this function, so the driver must let go of it before the return, or it
    // would keep a dangling pointer.
    fuzz::SetDriverInput(nullptr);
    return 0;
}
