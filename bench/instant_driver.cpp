/*
 * Serves one prepared raw frame to whoever reads the driver, with nothing to wait for. SetFrame
 * stores the two channels in file-level vectors, and drvReadData copies from them on each call, so
 * a frame stays in force until the next SetFrame. The other entry points keep no state and answer
 * with constants, which leaves no required order among them.
 */
#include "bench/instant_driver.h"

#include <cstring>

#include "driver/dso_driver.h"

namespace instant {
namespace {

constexpr uint32_t kLongRecord = 32768;
constexpr uint32_t kShortRecord = 10240;

// Zeros until the first SetFrame; kept at kLongRecord words each.
std::vector<uint16_t> frame1(kLongRecord), frame2(kLongRecord);

}  // namespace

void SetFrame(const std::vector<uint16_t> &ch1, const std::vector<uint16_t> &ch2) {
    frame1 = ch1;
    frame2 = ch2;
    // Short input is padded with zeros and long input cut, so the copy in drvReadData cannot run
    // past the end of either vector.
    frame1.resize(kLongRecord);
    frame2.resize(kLongRecord);
}

}  // namespace instant

extern "C" {

uint16_t drvForceTrigger(uint16_t) { return 1; }
uint16_t drvGetCaptureState(uint16_t, uint32_t *captureState) {
    *captureState = 2;  // frame complete
    return 1;
}
uint16_t drvSetTriggerAndRate(uint16_t, uint16_t, ControlData *) { return 1; }
uint16_t drvSetVoltageAndCoupling(uint16_t, uint16_t, uint16_t, uint16_t, uint16_t, uint16_t) {
    return 1;
}
uint16_t drvSetOffset(uint16_t, LevelData *, uint16_t, uint16_t, uint16_t, uint32_t) { return 1; }
uint16_t drvCaptureStart(uint16_t) { return 1; }
uint16_t drvTriggerEnabled(uint16_t) { return 1; }
uint16_t drvSearchDevice(uint16_t) { return 1; }
uint16_t drvReadChannelLevel(uint16_t, uint16_t *, uint16_t) { return 0; }
uint16_t drvSetFilt(uint16_t, uint16_t, uint16_t, uint16_t) { return 1; }
uint16_t drvGetReadParams(uint16_t, uint32_t *readParam1, uint32_t *readParam2) {
    *readParam1 = 0;
    *readParam2 = 0;
    return 1;
}
uint16_t drvReadData(uint16_t, uint16_t *ch1Buffer, uint16_t *ch2Buffer, ControlData *control,
                     LevelData *, uint32_t, uint32_t, uint32_t) {
    // Any code other than the short one copies 32768 words, so both caller buffers must have that
    // room.
    const uint32_t n =
        control->bufferSize == DRV_RECORD_CODE_SHORT ? instant::kShortRecord : instant::kLongRecord;
    std::memcpy(ch1Buffer, instant::frame1.data(), n * sizeof(uint16_t));
    std::memcpy(ch2Buffer, instant::frame2.data(), n * sizeof(uint16_t));
    return 1;
}
uint16_t drvSetTriggerAndRateEx(uint16_t, uint16_t, ControlData *, uint16_t, uint16_t, uint16_t,
                                uint16_t, uint16_t) {
    return 1;
}
uint16_t drvInitLevelRange(uint16_t) { return 1; }
uint16_t drvGetDeviceVariant(uint16_t) { return 0; }
uint16_t drvPreSetVoltage(uint16_t, uint16_t, uint16_t, uint16_t, uint16_t) { return 1; }

}  // extern "C"
