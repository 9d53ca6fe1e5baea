// A scripted stand-in for the driver library: it logs every call with its
// arguments (and the bufferSize word it saw) and answers from a script. It is
// a table of the driver operations that a test installs in the SDK's code in
// place of DSOVarnokUSB's (StartAfresh below).
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <SDKVarnokDLL/sdk_api.h>

namespace fake {

struct DriverCall {
    std::string name;            // "drvReadData"
    uint16_t device = 0;
    std::vector<uint64_t> args;  // every argument after the device, in order;
                                 // pointers as their address
    int bufferSizeSeen = -1;     // control->bufferSize during the call; -1 if none
};

// Writes one raw frame of n words per channel, as drvReadData would.
using FrameWriter = std::function<void(uint16_t *ch1, uint16_t *ch2, uint32_t n,
                                       const ControlData &control, const LevelData &levels)>;

class FakeDriver {
public:
    static FakeDriver &Get();

    // Makes the fake the driver of the SDK's code linked into the test.
    void Install();

    // Forgets the script and the log: every operation answers 1, the capture
    // state is 2, the read parameters 0, the variant 0, frames are left as they
    // are, and the calibration read delivers zeros.
    void Reset();

    // Result of an operation: queued one-shot results first, then the default.
    void SetResult(const std::string &op, uint16_t result);
    void QueueResult(const std::string &op, uint16_t result);

    // Value written through drvGetCaptureState's out-parameter (and returned as
    // its result): queued values first, then the default.
    void SetCaptureState(uint32_t state);
    void QueueCaptureState(uint32_t state);

    void SetReadParams(uint32_t readParam1, uint32_t readParam2);
    void SetDeviceVariant(uint16_t variant);
    // Byte values handed out by drvReadChannelLevel, one per storage word.
    void SetChannelLevelWords(const std::vector<uint16_t> &storageWords);
    // How drvReadData fills the frames; n is 10240 for code 0, 32768 for 3.
    void SetFrameWriter(FrameWriter writer);
    // When on, each wait of the recorded sleep also enters the call log as
    // "SleepMilliseconds" with the wait as its one argument (device 0), so a
    // test can see where the waits fall among the driver calls. Off after Reset.
    void SetLogSleeps(bool on) { logSleeps_ = on; }

    const std::vector<DriverCall> &Calls() const { return calls_; }
    std::vector<std::string> CallNames() const;
    std::vector<DriverCall> CallsNamed(const std::string &name) const;
    void ClearCalls() { calls_.clear(); }

    // Used by the fake operations themselves.
    uint16_t Answer(const std::string &op);
    uint32_t NextCaptureState();
    void Log(DriverCall call) { calls_.push_back(std::move(call)); }
    uint32_t readParam1() const { return readParam1_; }
    uint32_t readParam2() const { return readParam2_; }
    uint16_t deviceVariant() const { return deviceVariant_; }
    const std::vector<uint16_t> &channelLevelWords() const { return channelLevelWords_; }
    const FrameWriter &frameWriter() const { return frameWriter_; }
    bool logSleeps() const { return logSleeps_; }

private:
    std::vector<DriverCall> calls_;
    std::map<std::string, uint16_t> defaultResults_;
    std::map<std::string, std::deque<uint16_t>> queuedResults_;
    uint32_t captureState_ = 2;
    std::deque<uint32_t> queuedCaptureStates_;
    uint32_t readParam1_ = 0;
    uint32_t readParam2_ = 0;
    uint16_t deviceVariant_ = 0;
    std::vector<uint16_t> channelLevelWords_;
    FrameWriter frameWriter_;
    bool logSleeps_ = false;
};

// Where every test, and every row of a table of cases, starts: the fake
// installed as the SDK's driver and Reset, the module state at its values at
// load, no wait recorded.
void StartAfresh();

}  // namespace fake
