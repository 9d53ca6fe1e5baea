// Acquisition and device control: a sequence of calls from the input, with
// any device number, records and scalars from the input and a driver whose
// every answer comes from the input. Each frame buffer is exactly the record
// length that the current bufferSize asks the caller for; the calibration
// table exactly `count` words; the roll buffers exactly 501 words.
//
// Beyond memory safety it holds the SDK to the promises a caller relies on:
// bufferSize is the caller's again after every call, a frame that was read
// holds only codes 0..255, results are in their documented sets, a failed
// calibration read changes nothing, and no failed read comes back as a frame:
// the no-frame result, the buffers exactly as the driver left them, no roll
// point, no readout wait. The driver fails reads, breaks transfers off, loses
// the device and gets captures stuck; the application re-plugs it.
#include <cstdint>
#include <cstring>
#include <vector>

#include <SDKVarnokDLL/sdk_api.h>
#include "core/module_state.h"
#include "tools/fuzz/fuzz_driver.h"
#include "tools/fuzz/fuzz_input.h"

namespace {

using fuzz::Check;
using fuzz::ExactBuffer;

constexpr int kMaxCalls = 24;
// Lies above both the codes 0..255 and the grounded points 1..256, so a roll entry that still
// holds it cannot be mistaken for a point taken.
constexpr uint16_t kNotACode = 0xBEEF;

// What the application holds between calls. Settings and roll clock carry over from one step to
// the next, so a call can meet the state that earlier ones left.
struct Session {
    uint16_t device;
    ControlData control;
    TriggerData trigger;
    LevelData levels;
    RollTiming timing;
    uint32_t offsetArg;
};

uint32_t RecordLength(uint16_t bufferSize) { return bufferSize == 10 ? 10240u : 32768u; }

// Each field is drawn in its own statement, which keeps the order in which input bytes are used
// the same for every compiler. Of the bufferSize choices, 10 leads to the short record and 0, 3
// and 32 to the long one.
ControlData ControlFrom(FuzzedDataProvider &in) {
    ControlData c;
    c.triggerSource = fuzz::Word(in, {0, 1, 2});
    c.captureChannels = fuzz::Word(in, {0, 2, 3});
    c.timeDiv = fuzz::WordIn(in, 0, 26);
    c.hTriggerPos = fuzz::WordIn(in, 0, 100);
    c.bufferSize = fuzz::Word(in, {10, 0, 3, 32});
    c.altTrigger = fuzz::Word(in, {0, 1, 2});
    return c;
}

TriggerData TriggerFrom(FuzzedDataProvider &in) {
    TriggerData t;
    t.filt0 = fuzz::AnyWord(in);
    t.filt1 = fuzz::AnyWord(in);
    t.filt2 = fuzz::AnyWord(in);
    t.triggerSweep = fuzz::WordIn(in, 0, 3);
    t.triggerSetting = fuzz::AnyWord(in);
    return t;
}

LevelData LevelsFrom(FuzzedDataProvider &in) {
    LevelData l;
    l.ch1ZeroLevel = fuzz::WordIn(in, 0, 255);
    l.ch2ZeroLevel = fuzz::WordIn(in, 0, 255);
    l.level2 = fuzz::AnyWord(in);
    l.level3 = fuzz::AnyWord(in);
    l.level4 = fuzz::AnyWord(in);
    return l;
}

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

void CheckBufferSizeKept(const Session &s, uint16_t before) {
    Check(s.control.bufferSize == before, "bufferSize holds the caller's value after the call");
}

// Makes one sdGetData call and sorts the outcome by the driver log: no readout, a failed readout
// or a frame. Settings are drawn before the log is reset, and the log then tells which promises
// apply.
void CallGetData(FuzzedDataProvider &in, Session &s) {
    const uint32_t n = RecordLength(s.control.bufferSize);
    ExactBuffer ch1(n), ch2(n);
    const uint16_t ch1VoltDiv = fuzz::WordIn(in, 0, 10);
    const uint16_t ch2VoltDiv = fuzz::WordIn(in, 0, 10);
    const uint16_t singleArm = fuzz::Word(in, {0, 1, 0x100});
    const uint16_t before = s.control.bufferSize;
    const uint16_t pollsBefore = sdk::State().autoPollCount;
    // Clears the counts of earlier steps, so that framesRead and sleeps below speak of this call
    // alone.
    fuzz::ResetDriverLog();
    const uint16_t result = sdGetData(s.device, ch1VoltDiv, ch2VoltDiv, ch1.data(), ch2.data(),
                                      &s.control, &s.trigger, &s.levels, s.offsetArg, singleArm);
    CheckBufferSizeKept(s, before);
    Check(result <= 1, "sdGetData returns the toggle (0 or 1) or 1");
    if (fuzz::Log().framesRead == 0) return;
    Check(fuzz::Log().framesRead == 1, "one readout per call");
    Check(fuzz::Log().recordLengthRead == n, "the driver is asked for the caller's record length");
    // A failed read counts in framesRead too, so it has to be told apart here before the buffers
    // are judged as codes.
    if (fuzz::Log().lastReadFailed) {
        Check(result == 1, "a failed read returns the no-frame result");
        // Compares with the words logged at the driver, so any correction applied to the samples
        // after a failed read shows up as a difference.
        Check(fuzz::FrameWords(ch1.data(), ch2.data(), n) == fuzz::Log().lastReadWords,
              "a failed read leaves the buffers as the driver left them");
        Check(sdk::State().autoPollCount == pollsBefore,
              "a failed read leaves the auto-sweep counter alone");
        Check(fuzz::Log().sleeps == 0, "no readout wait after a failed read");
        return;
    }
    CheckFrameCodes(ch1, n);
    CheckFrameCodes(ch2, n);
    Check(ch1[0] == ch1[2] && ch1[1] == ch1[2] && ch2[0] == ch2[2] && ch2[1] == ch2[2],
          "samples 0 and 1 of a frame repeat sample 2");
    Check(sdk::State().autoPollCount == 0, "a frame resets the auto-sweep counter");
    // The toggle is read after the call, so the result has to match the state the call left, not
    // the one it found.
    Check(result == sdk::State().altToggle, "a frame returns the alternate-trigger toggle");
}

// Makes one roll-mode call on a clock that persists in the session. The roll buffers start filled
// with kNotACode, so the last entry tells whether a point was taken.
void CallGetScrollData(FuzzedDataProvider &in, Session &s) {
    const uint32_t n = RecordLength(s.control.bufferSize);
    ExactBuffer ch1(n), ch2(n), roll1(SDK_ROLL_POINTS), roll2(SDK_ROLL_POINTS);
    // Not a code: a point shifted in shows.
    for (size_t i = 0; i < SDK_ROLL_POINTS; ++i) roll1[i] = roll2[i] = kNotACode;
    s.timing.now = TimeFrom(in);
    s.timing.divTime = TimeFrom(in);
    // In 16 of 256 cases the start time is replaced; otherwise it stays as earlier calls left it,
    // so a roll can go on across steps.
    if (in.ConsumeIntegral<uint8_t>() < 16) s.timing.started = in.ConsumeFloatingPoint<double>();
    const uint32_t ch1Ground = fuzz::Word(in, {0, 1, 0x100});
    const uint32_t ch2Ground = fuzz::Word(in, {0, 1, 0x100});
    const uint16_t before = s.control.bufferSize;
    const RollTiming timingBefore = s.timing;
    fuzz::ResetDriverLog();
    const uint16_t result =
        sdGetScrollData(s.device, &s.control, &s.levels, &s.timing, in.ConsumeIntegral<uint32_t>(),
                        in.ConsumeIntegral<uint32_t>(), ch1.data(), ch2.data(), roll1.data(),
                        roll2.data(), in.ConsumeIntegral<uint32_t>(), ch1Ground, ch2Ground);
    CheckBufferSizeKept(s, before);
    Check(result == 1, "sdGetScrollData returns 1");
    if (fuzz::Log().framesRead == 0) return;
    if (fuzz::Log().lastReadFailed) {
        Check(fuzz::FrameWords(ch1.data(), ch2.data(), n) == fuzz::Log().lastReadWords,
              "a failed read leaves the buffers as the driver left them");
        // A new point is expected at the last index, 500, so that entry is the telling one; index
        // 0 shows a write at the other end.
        Check(roll1[SDK_ROLL_POINTS - 1] == kNotACode && roll2[SDK_ROLL_POINTS - 1] == kNotACode &&
                  roll1[0] == kNotACode && roll2[0] == kNotACode,
              "a failed read takes no roll point");
        // Bytes are compared instead of doubles, so even a change from 0.0 to -0.0 counts, and a
        // NaN that was left alone still matches.
        Check(std::memcmp(&timingBefore, &s.timing, sizeof timingBefore) == 0,
              "a failed read leaves the roll clock alone");
        return;
    }
    CheckFrameCodes(ch1, n);
    CheckFrameCodes(ch2, n);
    // Only the low byte of the flag decides: 1 means grounded, while 0x100 does not. A grounded
    // channel with zero level 64 must give 256 - 64 = 192; otherwise the point is sample 0 of the
    // frame.
    const uint16_t ch1Point = (ch1Ground & 0xFF) != 0
                                  ? static_cast<uint16_t>(256 - s.levels.ch1ZeroLevel)
                                  : ch1[0];
    const uint16_t ch2Point = (ch2Ground & 0xFF) != 0
                                  ? static_cast<uint16_t>(256 - s.levels.ch2ZeroLevel)
                                  : ch2[0];
    Check(roll1[SDK_ROLL_POINTS - 1] == ch1Point && roll2[SDK_ROLL_POINTS - 1] == ch2Point,
          "a point read enters both roll buffers");
}

// Checks that a calibration read is all or nothing: the table and the whole module state are
// copied first and compared byte for byte whenever the call reports 0.
void CallGetChannelLevel(FuzzedDataProvider &in, Session &s) {
    const uint16_t count = in.ConsumeBool() ? fuzz::WordIn(in, 40, 64) : fuzz::AnyWord(in);
    ExactBuffer table(count == 0 ? 1 : count);
    // Neighbouring words differ, so a shifted table shows as well as an overwritten one. The cast
    // wraps the pattern to 0 at i = 0x5A5B.
    for (size_t i = 0; i < table.size(); ++i) table[i] = static_cast<uint16_t>(0xA5A5 + i);
    std::vector<uint16_t> tableBefore(table.data(), table.data() + table.size());
    const sdk::ModuleState stateBefore = sdk::State();
    fuzz::ResetDriverLog();
    const uint16_t result = sdGetChannelLevel(s.device, table.data(), count);
    Check(result <= 1, "sdGetChannelLevel returns 1 or 0");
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

// Runs one of nine setup or device calls with settings from the input. Their return values are not
// checked; what counts is the state they leave for later steps.
void CallSetUp(FuzzedDataProvider &in, Session &s) {
    const uint16_t before = s.control.bufferSize;
    switch (in.ConsumeIntegralInRange<int>(0, 8)) {
        case 0:
            sdSetTriggerAndSampleRate(s.device, fuzz::AnyWord(in), &s.control,
                                      fuzz::AnyWord(in));
            break;
        case 1:
            sdSetVoltageAndCoupling(s.device, fuzz::AnyWord(in),
                                    fuzz::AnyWord(in), fuzz::AnyWord(in),
                                    fuzz::AnyWord(in), fuzz::AnyWord(in));
            break;
        case 2: sdSetFilt(s.device, &s.trigger); break;
        case 3:
            sdSetOffset(s.device, &s.levels, fuzz::AnyWord(in),
                        fuzz::AnyWord(in), fuzz::AnyWord(in),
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
    switch (in.ConsumeIntegralInRange<int>(0, 4)) {
        case 0: s.control = ControlFrom(in); break;
        case 1: s.trigger = TriggerFrom(in); break;
        case 2: s.levels = LevelsFrom(in); break;
        case 3: s.device = fuzz::Word(in, {0, 1, 2, 3, 4}); break;
        default: fuzz::Replug(); break;  // the device is found again
    }
}

}  // namespace

// Draws a session, then up to 24 steps from the same byte stream that feeds the driver. Calls and
// driver answers therefore interleave, and one input replays as one sequence.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzedDataProvider in(data, size);
    fuzz::SetDriverInput(&in);
    // Module state outlives a run; without the reset, a result would depend on earlier inputs and
    // could not be repeated from its own.
    sdk::ResetModuleState();

    // Value-initialised because timing.started is not drawn up front and the first roll call may
    // use it unchanged.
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
        Check(sdk::State().altToggle <= 1, "the alternate-trigger toggle is 0 or 1");
    }
    // The provider is a local, so the driver must let go of its address before the function
    // returns.
    fuzz::SetDriverInput(nullptr);
    return 0;
}
