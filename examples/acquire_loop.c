/* The acquisition loop of the Python binding's benchmark, written in C:
 * opens scope device 0 with the binding's default settings (both channels at
 * 1 V/div, DC, time base 10, trigger on CH1 at 50 %, 10240-sample record,
 * every level 128, auto sweep), then reads frames and computes both channels'
 * volts, as Scope.acquire() and Frame.volts() do.
 *
 *   acquire_loop [frames]     prints "frames=N seconds=S frames_per_s=R"
 *
 * Exit codes: 0 done, 1 device, 2 bad input. */
#define _POSIX_C_SOURCE 199309L /* clock_gettime */

#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include <SDKVarnokDLL/sdk_api.h>

enum { kRecordSamples = 10240, kCalibrationWords = 64, kCodesPerDiv = 32, kTopCode = 255 };
/* A readout leaves codes 0..255 in sample 0: a larger word that survives the
 * call means no frame was read. */
static const uint16_t kNoFrame = 0xFFFFu;
static const double kOneVoltPerDiv = 1.0; /* volts/div index 6 */

static uint16_t ch1[kRecordSamples], ch2[kRecordSamples];
static double ch1Volts[kRecordSamples], ch2Volts[kRecordSamples];

static double Seconds(void) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (double)now.tv_sec + (double)now.tv_nsec * 1e-9;
}

static void ToVolts(const uint16_t *codes, uint16_t zeroLevel, double *volts) {
    const double scale = kOneVoltPerDiv / kCodesPerDiv;
    const int ground = kTopCode - zeroLevel;
    for (int i = 0; i < kRecordSamples; ++i) volts[i] = (double)(codes[i] - ground) * scale;
}

int main(int argc, char **argv) {
    long frames = argc > 1 ? strtol(argv[1], NULL, 10) : 1000;
    if (frames <= 0) {
        fprintf(stderr, "acquire_loop: frames must be a positive integer\n");
        return 2;
    }
    const uint16_t device = 0, voltDiv = 6;
    ControlData control = {SDK_TRIGGER_SOURCE_CH1, SDK_CAPTURE_BOTH, 10, 50,
                           SDK_BUFFER_SIZE_SHORT, SDK_ALT_TRIGGER_OFF};
    TriggerData trigger = {0, 0, 0, SDK_SWEEP_AUTO, 0};
    LevelData levels = {128, 128, 128, 128, 128};
    uint16_t table[kCalibrationWords];
    if (!sdSearchDevice(device) || !sdInitLevelRange(device) ||
        !sdGetChannelLevel(device, table, kCalibrationWords) ||
        !sdSetVoltageAndCoupling(device, voltDiv, voltDiv, 0, 0, control.triggerSource) ||
        !sdSetOffset(device, &levels, voltDiv, voltDiv, control.triggerSource, 0) ||
        !sdSetTriggerAndSampleRate(device, trigger.triggerSetting, &control, trigger.filt2) ||
        !sdSetFilt(device, &trigger) || !sdCaptureStart(device) || !sdTriggerEnabled(device)) {
        fprintf(stderr, "acquire_loop: device %u could not be opened\n", (unsigned)device);
        return 1;
    }
    double start = Seconds();
    for (long frame = 0; frame < frames; ++frame) {
        do {
            ch1[0] = kNoFrame;
            sdGetData(device, voltDiv, voltDiv, ch1, ch2, &control, &trigger, &levels, 0,
                      SDK_SINGLE_ARM_ON);
        } while (ch1[0] == kNoFrame);
        ToVolts(ch1, levels.ch1ZeroLevel, ch1Volts);
        ToVolts(ch2, levels.ch2ZeroLevel, ch2Volts);
    }
    double seconds = Seconds() - start;
    printf("frames=%ld seconds=%.6f frames_per_s=%.1f volts_check=%.5f\n", frames, seconds,
           (double)frames / seconds, ch1Volts[kRecordSamples / 2] + ch2Volts[kRecordSamples / 2]);
    return 0;
}
