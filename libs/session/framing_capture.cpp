#include "session/framing_capture.h"

#include <chrono>
#include <thread>

namespace ses {
namespace {

constexpr uint16_t kCaptureBothChannels = 2;

// A word the readout never leaves behind (it clamps every sample to 0..255):
// seen at sample 2 after sdGetData, it says that no frame was read.
constexpr uint16_t kUnreadWord = 0xFFFF;
constexpr uint16_t kSampleChecked = 2;
// A forced capture completes at once; the limit only bounds a device that
// never delivers (2 s of polls).
constexpr int kMaxPolls = 2000;
constexpr auto kPollInterval = std::chrono::milliseconds(1);
constexpr uint16_t kSweepAuto = 0;
constexpr uint16_t kShortRecordCode = 10;
// During the search the trigger position is 0: sdGetData's wait after a
// readout is then 0 ms at every time base.
constexpr uint16_t kSearchTriggerPosition = 0;

}  // namespace

FrameCapture::FrameCapture(uint16_t device, const ControlData &control, const TriggerData &trigger,
                           uint32_t offsetArg, const uint16_t coupling[2])
    : device_(device), control_(control), trigger_(trigger), offsetArg_(offsetArg),
      coupling_{coupling[0], coupling[1]},
      count_(control.bufferSize == kShortRecordCode ? SDK_SHORT_RECORD_SAMPLES : SDK_LONG_RECORD_SAMPLES) {
    control_.captureChannels = kCaptureBothChannels;
    control_.altTrigger = 0;
    control_.hTriggerPos = kSearchTriggerPosition;
    trigger_.triggerSweep = kSweepAuto;
    for (auto &b : buffers_) b.assign(SDK_FRAME_BUFFER_WORDS, kUnreadWord);
}

bool FrameCapture::Take(const ChannelSetting setting[2], uint16_t timeDiv) {
    control_.timeDiv = timeDiv;
    LevelData levels{setting[0].zeroLevel, setting[1].zeroLevel, setting[0].zeroLevel,
                     setting[1].zeroLevel, 128};
    const uint16_t source = control_.triggerSource;
    sdSetVoltageAndCoupling(device_, setting[0].voltDiv, setting[1].voltDiv, coupling_[0], coupling_[1], source);
    sdSetOffset(device_, &levels, setting[0].voltDiv, setting[1].voltDiv, source, offsetArg_);
    sdSetTriggerAndSampleRate(device_, trigger_.triggerSetting, &control_, trigger_.filt2);
    sdSetFilt(device_, &trigger_);
    sdCaptureStart(device_);
    sdTriggerEnabled(device_);
    sdForceTrigger(device_);
    ++captures_;
    measSampleInterval(&control_, &sampleInterval_, nullptr);
    for (auto &b : buffers_) b[kSampleChecked] = kUnreadWord;
    for (int poll = 0; poll < kMaxPolls; ++poll) {
        sdGetData(device_, setting[0].voltDiv, setting[1].voltDiv, buffers_[0].data(), buffers_[1].data(),
                  &control_, &trigger_, &levels, offsetArg_, 0);
        if (buffers_[0][kSampleChecked] != kUnreadWord && buffers_[1][kSampleChecked] != kUnreadWord) return true;
        std::this_thread::sleep_for(kPollInterval);
    }
    return false;
}

void FrameCapture::Apply(const ChannelSetting setting[2], const ControlData &control, LevelData &levels) {
    ControlData c = control;
    sdSetVoltageAndCoupling(device_, setting[0].voltDiv, setting[1].voltDiv, coupling_[0], coupling_[1],
                            c.triggerSource);
    sdSetOffset(device_, &levels, setting[0].voltDiv, setting[1].voltDiv, c.triggerSource, offsetArg_);
    sdSetTriggerAndSampleRate(device_, trigger_.triggerSetting, &c, trigger_.filt2);
    sdSetFilt(device_, &trigger_);
    sdCaptureStart(device_);
    sdTriggerEnabled(device_);
}

}  // namespace ses
