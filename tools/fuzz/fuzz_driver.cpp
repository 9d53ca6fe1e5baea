/*
 * Answers each driver operation from one shared input stream and checks the arguments the SDK
 * passes in. SetDriverInput stores the stream and installs the table made from FuzzOperations;
 * after that most answers consume bytes, so the order of the SDK's calls decides which bytes
 * become which answer. A fault drawn in one call can last into later ones through gGone and
 * gStuck, until Replug clears them. gLog records the readouts and calibration results for callers
 * to inspect, and is cleared separately.
 */
#include "tools/fuzz/fuzz_driver.h"

#include "driver/driver_table.h"
#include "tools/fuzz/fuzz_input.h"

namespace fuzz {
namespace {

// Borrowed, not owned: the provider must outlive its use here, until SetDriverInput replaces it or
// passes nullptr.
FuzzedDataProvider *gInput = nullptr;
DriverLog gLog;
bool gGone = false;   // the device went away
bool gStuck = false;  // the capture never completes

constexpr uint32_t kShortRecord = 10240;
constexpr uint32_t kLongRecord = 32768;

// With no input or a device that is gone, the answer is 0 and no bytes are consumed.
uint16_t Result16() { return gInput && !gGone ? gInput->ConsumeIntegral<uint16_t>() : 0; }

// Mostly the capture states the cycle tells apart (0, 1, 2), sometimes any.
// Sometimes the capture gets stuck for good.
uint16_t CaptureStateResult() {
    if (!gInput || gGone) return 0;
    // Tested after gGone, so a stuck device that then goes away answers 0, not "running".
    if (gStuck) return DRV_CAPTURE_RUNNING;
    const uint8_t pick = gInput->ConsumeIntegral<uint8_t>();
    // Picks 0..231 give a usual state, for example 100 % 3 = 1; 232..239 get stuck; 240..255 draw
    // a whole word.
    if (pick < 232) return pick % 3;
    if (pick < 240) {
        gStuck = true;
        return DRV_CAPTURE_RUNNING;
    }
    return gInput->ConsumeIntegral<uint16_t>();
}

uint32_t Value32() { return gInput && !gGone ? gInput->ConsumeIntegral<uint32_t>() : 0; }

// Often 255 in the low 16 bits, which the SDK must turn into 0.
uint32_t ReadParam() {
    const uint32_t value = Value32();
    // Only the low half is replaced: 0x00121234 becomes 0x001200FF.
    if (gInput && !gGone && gInput->ConsumeBool()) return (value & 0xFFFF0000u) | 255u;
    return value;
}

// Reads every word of the records the SDK hands over, so a pointer to
// something shorter is caught.
void TouchRecords(const ControlData *control, const LevelData *levels) {
    // Volatile keeps the compiler from dropping the otherwise unused sum, and the reads with it.
    volatile uint32_t sink = 0;
    if (control) {
        sink = sink + control->triggerSource + control->captureChannels + control->timeDiv +
               control->hTriggerPos + control->bufferSize + control->altTrigger;
    }
    if (levels) {
        sink = sink + levels->ch1ZeroLevel + levels->ch2ZeroLevel + levels->level2 +
               levels->level3 + levels->level4;
    }
    (void)sink;
}

// Needs a non-null control. Fail does not return, so there is no value to give for an unknown
// code; the offending bufferSize is printed first because Fail's message is fixed text.
uint32_t RecordLengthOfCode(const ControlData *control, const char *operation) {
    if (control->bufferSize == DRV_RECORD_CODE_SHORT) return kShortRecord;
    if (control->bufferSize == DRV_RECORD_CODE_LONG) return kLongRecord;
    std::fprintf(stderr, "%s saw bufferSize %u\n", operation, control->bufferSize);
    Fail("the driver sees only its record code in bufferSize");
}

struct FuzzOperations {
    static uint16_t DRV_CALL ForceTrigger(uint16_t) { return Result16(); }

    static uint16_t DRV_CALL GetCaptureState(uint16_t, uint32_t *captureState) {
        // The out-parameter repeats this state in its low half under arbitrary high bits: state 2
        // with a drawn 0xABCD1234 is stored as 0xABCD0002.
        const uint16_t state = CaptureStateResult();
        *captureState = gGone ? 0 : (Value32() & 0xFFFF0000u) | state;
        return state;
    }

    static uint16_t DRV_CALL SetTriggerAndRate(uint16_t, uint16_t, ControlData *control) {
        TouchRecords(control, nullptr);
        // Called for its check alone; the length is not needed here.
        RecordLengthOfCode(control, "drvSetTriggerAndRate");
        return Result16();
    }

    static uint16_t DRV_CALL SetVoltageAndCoupling(uint16_t, uint16_t, uint16_t, uint16_t, uint16_t,
                                                   uint16_t) {
        return Result16();
    }

    static uint16_t DRV_CALL SetOffset(uint16_t, LevelData *levels, uint16_t, uint16_t, uint16_t,
                                       uint32_t) {
        TouchRecords(nullptr, levels);
        return Result16();
    }

    static uint16_t DRV_CALL CaptureStart(uint16_t) { return Result16(); }
    static uint16_t DRV_CALL TriggerEnabled(uint16_t) { return Result16(); }
    static uint16_t DRV_CALL SearchDevice(uint16_t) { return Result16(); }

    static uint16_t DRV_CALL ReadChannelLevel(uint16_t, uint16_t *buffer, uint16_t length) {
        // Byte values as a device delivers them, or any word from a faulty one;
        // written whatever the result says.
        if (gGone) {
            gLog.lastChannelLevelResult = 0;
            return 0;
        }
        // Drawn once per call, so a buffer holds either byte values throughout or arbitrary words
        // throughout.
        const bool anyWords = gInput && gInput->ConsumeBool();
        for (uint32_t i = 0; i < length; ++i) {
            buffer[i] = !gInput    ? 0
                        : anyWords ? gInput->ConsumeIntegral<uint16_t>()
                                   : gInput->ConsumeIntegral<uint8_t>();
        }
        // Drawn after the words are written, so a result of 0 can come with a filled buffer.
        gLog.lastChannelLevelResult = Result16();
        return gLog.lastChannelLevelResult;
    }

    static uint16_t DRV_CALL SetFilt(uint16_t, uint16_t, uint16_t, uint16_t) { return Result16(); }

    static uint16_t DRV_CALL GetReadParams(uint16_t, uint32_t *readParam1, uint32_t *readParam2) {
        *readParam1 = gGone ? 0 : ReadParam();
        *readParam2 = gGone ? 0 : ReadParam();
        return Result16();
    }

    static uint16_t DRV_CALL ReadData(uint16_t, uint16_t *ch1Buffer, uint16_t *ch2Buffer,
                                      ControlData *control, LevelData *levels, uint32_t,
                                      uint32_t readParam1, uint32_t readParam2) {
        TouchRecords(control, levels);
        const uint32_t n = RecordLengthOfCode(control, "drvReadData");
        // Just the low halves count: 0x000100FF stops the run, while 0x00FF0000 passes.
        Check((readParam1 & 0xFFFFu) != 255u && (readParam2 & 0xFFFFu) != 255u,
              "a read parameter of 255 reaches the readout as 0");
        const uint16_t result = ReadFrames(ch1Buffer, ch2Buffer, n);
        ++gLog.framesRead;
        gLog.recordLengthRead = n;
        gLog.lastReadFailed = result == 0;
        if (result == 0) ++gLog.readsFailed;
        // Taken after ReadFrames and over all n words of both channels, even when the read failed
        // or stopped early, so words left from before are part of the digest.
        gLog.lastReadWords = FrameWords(ch1Buffer, ch2Buffer, n);
        return result;
    }

    // What one drvReadData delivers; the result is 0 for every failed read.
    static uint16_t ReadFrames(uint16_t *ch1Buffer, uint16_t *ch2Buffer, uint32_t n) {
        if (gGone) return 0;
        if (!gInput) {
            for (uint32_t i = 0; i < n; ++i) ch1Buffer[i] = ch2Buffer[i] = 0;
            return 0;
        }
        const uint8_t pick = gInput->ConsumeIntegral<uint8_t>();
        if (pick < 144) {  // a frame
            FillSamples(*gInput, ch1Buffer, n);
            FillSamples(*gInput, ch2Buffer, n);
            const uint16_t result = gInput->ConsumeIntegral<uint16_t>();
            // A drawn 0 becomes 1, because 0 would mean failure; a drawn 700 is returned as 1 or
            // as 700.
            return result == 0 || gInput->ConsumeBool() ? 1 : result;
        }
        if (pick < 176) return 0;  // failed, nothing written
        if (pick < 208) {          // broken off part-way
            // At most n - 1, so channel 1 always lacks at least one word, and channel 2 never gets
            // further than channel 1.
            const uint32_t ch1Words = gInput->ConsumeIntegralInRange<uint32_t>(0, n - 1);
            const uint32_t ch2Words = gInput->ConsumeIntegralInRange<uint32_t>(0, ch1Words);
            FillSamples(*gInput, ch1Buffer, ch1Words);
            FillSamples(*gInput, ch2Buffer, ch2Words);
            // One value in four reports the incomplete record as a success.
            return gInput->ConsumeIntegralInRange<int>(0, 3) == 0 ? 1 : 0;
        }
        if (pick < 232) {  // the device goes away between "complete" and the readout
            gGone = true;
            return 0;
        }
        // The whole record transferred, then failure reported.
        FillSamples(*gInput, ch1Buffer, n);
        FillSamples(*gInput, ch2Buffer, n);
        return 0;
    }

    static uint16_t DRV_CALL SetTriggerAndRateEx(uint16_t, uint16_t, ControlData *control, uint16_t,
                                                 uint16_t, uint16_t, uint16_t, uint16_t) {
        TouchRecords(control, nullptr);
        RecordLengthOfCode(control, "drvSetTriggerAndRateEx");
        return Result16();
    }

    static uint16_t DRV_CALL InitLevelRange(uint16_t) { return Result16(); }

    static uint16_t DRV_CALL GetDeviceVariant(uint16_t) {
        if (!gInput || gGone) return 0;
        const uint8_t pick = gInput->ConsumeIntegral<uint8_t>();
        // Picks below 240 spread evenly over 0, 1 and 2, 80 picks each; the other 16 draw any
        // word.
        return pick < 240 ? pick % 3 : gInput->ConsumeIntegral<uint16_t>();
    }

    static uint16_t DRV_CALL PreSetVoltage(uint16_t, uint16_t, uint16_t, uint16_t, uint16_t) {
        return Result16();
    }
};

// Has static storage, so the address given to InstallDriver and the reference from FuzzDriver stay
// valid for the whole run.
constexpr sdk::DriverTable kFuzzDriver = sdk::DriverTableOf<FuzzOperations>();

}  // namespace

const sdk::DriverTable &FuzzDriver() { return kFuzzDriver; }

void SetDriverInput(FuzzedDataProvider *input) {
    gInput = input;
    // Faults are globals and would otherwise carry over from the previous input. The log is kept;
    // ResetDriverLog clears it.
    Replug();
    sdk::InstallDriver(&kFuzzDriver);
}
const DriverLog &Log() { return gLog; }
void ResetDriverLog() { gLog = DriverLog{}; }

void Replug() {
    gGone = false;
    gStuck = false;
}

// Mixes in whole 16-bit words, channel 1 before channel 2 at each index, so compare a digest only
// with another from this function for the same n. Both buffers must hold n readable words; the
// multiplication wraps modulo 2^64 by design of the hash.
uint64_t FrameWords(const uint16_t *ch1, const uint16_t *ch2, uint32_t n) {
    uint64_t digest = 1469598103934665603ull;  // FNV-1a
    for (uint32_t i = 0; i < n; ++i) {
        digest = (digest ^ ch1[i]) * 1099511628211ull;
        digest = (digest ^ ch2[i]) * 1099511628211ull;
    }
    return digest;
}

void NoteSleep() { ++gLog.sleeps; }

}  // namespace fuzz
