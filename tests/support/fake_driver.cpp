/*
 * Plays the driver for tests through one process-wide object that holds both the script and the
 * call log. A test fills the script through the setters, and code calling through the installed
 * table lands in the static operations, which find that object again through Get(). Apart from the
 * capture state and variant queries, they go through Logged, which records the call first and then
 * takes the scripted result under the same name. StartAfresh comes before any scripting, because
 * its Reset wipes whatever was set earlier.
 */
#include "tests/support/fake_driver.h"

#include <algorithm>

#include "core/module_state.h"
#include "driver/driver_table.h"
#include "tests/support/recorded_sleep.h"

namespace fake {

// Built on the first call and alive until the program exits. The operations are static functions
// with no object of their own, so this is how they reach the script. Access to the members takes
// no lock.
FakeDriver &FakeDriver::Get() {
    static FakeDriver driver;
    return driver;
}

// Assigning a fresh object brings every member back to its initializer in the header, so a new
// member needs a right default there and nothing here. The object keeps its address, so references
// from Get() stay valid, but references to logged calls do not. The installed table is not
// affected.
void FakeDriver::Reset() { *this = FakeDriver(); }

// The key is the full logged name, such as "drvReadData"; a misspelled one is stored but never
// looked up. Results already queued for the operation still come first.
void FakeDriver::SetResult(const std::string &op, uint16_t result) { defaultResults_[op] = result; }

void FakeDriver::QueueResult(const std::string &op, uint16_t result) {
    queuedResults_[op].push_back(result);
}

void FakeDriver::SetCaptureState(uint32_t state) { captureState_ = state; }

void FakeDriver::QueueCaptureState(uint32_t state) { queuedCaptureStates_.push_back(state); }

void FakeDriver::SetReadParams(uint32_t readParam1, uint32_t readParam2) {
    readParam1_ = readParam1;
    readParam2_ = readParam2;
}

void FakeDriver::SetDeviceVariant(uint16_t variant) { deviceVariant_ = variant; }

// Replaces the whole list; the length given here also limits how many words drvReadChannelLevel
// writes.
void FakeDriver::SetChannelLevelWords(const std::vector<uint16_t> &storageWords) {
    channelLevelWords_ = storageWords;
}

// An empty writer is allowed and makes drvReadData leave the frames alone.
void FakeDriver::SetFrameWriter(FrameWriter writer) { frameWriter_ = std::move(writer); }

std::vector<std::string> FakeDriver::CallNames() const {
    std::vector<std::string> names;
    for (const DriverCall &call : calls_) names.push_back(call.name);
    return names;
}

// Returns copies in call order, so the result outlives ClearCalls and Reset.
std::vector<DriverCall> FakeDriver::CallsNamed(const std::string &name) const {
    std::vector<DriverCall> named;
    std::copy_if(calls_.begin(), calls_.end(), std::back_inserter(named),
                 [&](const DriverCall &call) { return call.name == name; });
    return named;
}

// With 0 queued once and no default set, the first call answers 0 and the next ones 1.
uint16_t FakeDriver::Answer(const std::string &op) {
    auto queued = queuedResults_.find(op);
    // A drained queue stays in the map, so finding the key is not enough: front() on an empty
    // deque is undefined.
    if (queued != queuedResults_.end() && !queued->second.empty()) {
        const uint16_t result = queued->second.front();
        queued->second.pop_front();
        return result;
    }
    auto fixed = defaultResults_.find(op);
    // Looked up with find because operator[] would insert 0 for an unscripted operation, and the
    // answer must be 1.
    return fixed != defaultResults_.end() ? fixed->second : 1;
}

uint32_t FakeDriver::NextCaptureState() {
    if (!queuedCaptureStates_.empty()) {
        const uint32_t state = queuedCaptureStates_.front();
        queuedCaptureStates_.pop_front();
        return state;
    }
    return captureState_;
}

}  // namespace fake

namespace {

// Going through uintptr_t gives 32-bit and 64-bit builds the same 64-bit log entry. Only the
// address is kept, not what it points to.
uint64_t Address(const void *pointer) { return reinterpret_cast<uintptr_t>(pointer); }

uint16_t Logged(const char *name, uint16_t device, std::vector<uint64_t> args,
                const ControlData *control = nullptr) {
    fake::FakeDriver &driver = fake::FakeDriver::Get();
    fake::DriverCall call;
    call.name = name;
    call.device = device;
    call.args = std::move(args);
    // Copied during the call, since the caller may change or release the control block before the
    // test reads the log.
    if (control != nullptr) call.bufferSizeSeen = control->bufferSize;
    driver.Log(std::move(call));
    return driver.Answer(name);
}

// Every operation of the driver interface, each logging itself.
struct FakeOperations {
    static uint16_t DRV_CALL ForceTrigger(uint16_t device) {
        return Logged("drvForceTrigger", device, {});
    }

    // The result comes from the capture state script, so SetResult and QueueResult have no effect
    // on this operation.
    static uint16_t DRV_CALL GetCaptureState(uint16_t device, uint32_t *captureState) {
        fake::FakeDriver &driver = fake::FakeDriver::Get();
        const uint32_t state = driver.NextCaptureState();
        *captureState = state;
        fake::DriverCall call;
        call.name = "drvGetCaptureState";
        call.device = device;
        call.args = {Address(captureState)};
        driver.Log(std::move(call));
        // The result keeps only the low 16 bits: a state of 0x10002 is written out whole but
        // returned as 2.
        return static_cast<uint16_t>(state);
    }

    static uint16_t DRV_CALL SetTriggerAndRate(uint16_t device, uint16_t triggerSetting,
                                               ControlData *control) {
        return Logged("drvSetTriggerAndRate", device, {triggerSetting, Address(control)}, control);
    }

    static uint16_t DRV_CALL SetVoltageAndCoupling(uint16_t device, uint16_t ch1VoltDiv,
                                                   uint16_t ch2VoltDiv, uint16_t ch1Coupling,
                                                   uint16_t ch2Coupling, uint16_t triggerSource) {
        return Logged("drvSetVoltageAndCoupling", device,
                      {ch1VoltDiv, ch2VoltDiv, ch1Coupling, ch2Coupling, triggerSource});
    }

    static uint16_t DRV_CALL SetOffset(uint16_t device, LevelData *levels, uint16_t ch1VoltDiv,
                                       uint16_t ch2VoltDiv, uint16_t triggerSource,
                                       uint32_t offsetArg) {
        return Logged("drvSetOffset", device,
                      {Address(levels), ch1VoltDiv, ch2VoltDiv, triggerSource, offsetArg});
    }

    static uint16_t DRV_CALL CaptureStart(uint16_t device) {
        return Logged("drvCaptureStart", device, {});
    }

    static uint16_t DRV_CALL TriggerEnabled(uint16_t device) {
        return Logged("drvTriggerEnabled", device, {});
    }

    static uint16_t DRV_CALL SearchDevice(uint16_t device) {
        return Logged("drvSearchDevice", device, {});
    }

    static uint16_t DRV_CALL ReadChannelLevel(uint16_t device, uint16_t *buffer, uint16_t length) {
        const std::vector<uint16_t> &words = fake::FakeDriver::Get().channelLevelWords();
        // The result is taken before the copy because it decides whether the buffer is written: a
        // scripted 0 leaves it untouched.
        const uint16_t result = Logged("drvReadChannelLevel", device, {Address(buffer), length});
        if (result != 0) {
            // Stops at the shorter of the two: with 3 scripted words and a length of 8, words 3 to
            // 7 keep what the caller had there.
            for (uint32_t i = 0; i < length && i < words.size(); ++i) buffer[i] = words[i];
        }
        return result;
    }

    static uint16_t DRV_CALL SetFilt(uint16_t device, uint16_t filt0, uint16_t filt1,
                                     uint16_t filt2) {
        return Logged("drvSetFilt", device, {filt0, filt1, filt2});
    }

    // Both values are written whatever result is scripted, even 0.
    static uint16_t DRV_CALL GetReadParams(uint16_t device, uint32_t *readParam1,
                                           uint32_t *readParam2) {
        fake::FakeDriver &driver = fake::FakeDriver::Get();
        *readParam1 = driver.readParam1();
        *readParam2 = driver.readParam2();
        return Logged("drvGetReadParams", device, {Address(readParam1), Address(readParam2)});
    }

    static uint16_t DRV_CALL ReadData(uint16_t device, uint16_t *ch1Buffer, uint16_t *ch2Buffer,
                                      ControlData *control, LevelData *levels,
                                      uint32_t captureState, uint32_t readParam1,
                                      uint32_t readParam2) {
        fake::FakeDriver &driver = fake::FakeDriver::Get();
        // Any code other than the short one counts as 32768 words, so both buffers need that much
        // room whenever the writer fills n words.
        const uint32_t n = control->bufferSize == DRV_RECORD_CODE_SHORT ? 10240u : 32768u;
        // The check is needed because calling an empty std::function throws. The writer runs
        // before the call is logged, so it does not find this call in Calls(), and it runs even
        // when the scripted result is 0.
        if (driver.frameWriter()) driver.frameWriter()(ch1Buffer, ch2Buffer, n, *control, *levels);
        return Logged("drvReadData", device,
                      {Address(ch1Buffer), Address(ch2Buffer), Address(control), Address(levels),
                       captureState, readParam1, readParam2},
                      control);
    }

    static uint16_t DRV_CALL SetTriggerAndRateEx(uint16_t device, uint16_t triggerSetting,
                                                 ControlData *control, uint16_t filt2,
                                                 uint16_t extra1, uint16_t extra2, uint16_t extra3,
                                                 uint16_t extra4) {
        return Logged("drvSetTriggerAndRateEx", device,
                      {triggerSetting, Address(control), filt2, extra1, extra2, extra3, extra4},
                      control);
    }

    static uint16_t DRV_CALL InitLevelRange(uint16_t device) {
        return Logged("drvInitLevelRange", device, {});
    }

    // Answers with the variant itself, where 0 is an ordinary value; results scripted by name are
    // not consulted.
    static uint16_t DRV_CALL GetDeviceVariant(uint16_t device) {
        fake::FakeDriver &driver = fake::FakeDriver::Get();
        fake::DriverCall call;
        call.name = "drvGetDeviceVariant";
        call.device = device;
        driver.Log(std::move(call));
        return driver.deviceVariant();
    }

    static uint16_t DRV_CALL PreSetVoltage(uint16_t device, uint16_t reserved1, uint16_t reserved2,
                                           uint16_t ch1VoltDiv, uint16_t ch2VoltDiv) {
        return Logged("drvPreSetVoltage", device, {reserved1, reserved2, ch1VoltDiv, ch2VoltDiv});
    }
};

// Has static storage, so the pointer handed over by Install stays valid for the whole run.
constexpr sdk::DriverTable kFakeTable = sdk::DriverTableOf<FakeOperations>();

}  // namespace

namespace fake {

void FakeDriver::Install() { sdk::InstallDriver(&kFakeTable); }

// Reset reaches only the fake's own members, so the module state and the recorded waits each need
// their own step; leaving one out would let one test's leftovers show up in the next.
void StartAfresh() {
    FakeDriver &driver = FakeDriver::Get();
    driver.Install();
    driver.Reset();
    sdk::ResetModuleState();
    RecordedSleeps().clear();
}

}  // namespace fake
