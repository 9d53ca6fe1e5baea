/*
 * SDKVarnokDLL: application-side SDK of the two-channel USB storage scope.
 *
 * One header for applications, usable from C and C++. Every export is a plain
 * function with a fixed argument list; every scalar parameter is a 16-bit word
 * of which only the low 16 bits count, unless its declaration says otherwise.
 * Where a result is a status, 1 means success and 0 failure; exports that
 * forward to one driver operation return its result unchanged.
 *
 * Ownership: every record and buffer belongs to the application. The SDK keeps
 * no pointer beyond the call that received it, allocates nothing that outlives
 * a call (but for the reconstruction's per-thread scratch, see
 * sdChannelDataBuffer), writes no messages and keeps no error state. Every
 * buffer size below is what the caller must provide; the SDK reads and writes
 * nothing beyond it, whatever the scalar arguments and the driver's answers.
 *
 * Samples are 8-bit converter codes (0..255, 255 at the top of the screen)
 * carried in 16-bit words. A channel's 0 V line lies at code 255 - its zero
 * level. A record holds 10240 samples when ControlData.bufferSize is 10 and
 * 32768 samples for any other value. A buffer of SDK_FRAME_BUFFER_WORDS (32780)
 * words is large enough for every frame-buffer use.
 *
 * Threads: the SDK takes no locks. Exports marked "shares module state" read or
 * write state kept inside the library (gain corrections, the alternate-trigger
 * toggle, the auto-sweep counter, the interpolation table): sdGetChannelLevel,
 * sdGetData, sdGetScrollData, sdChannelDataBuffer and sdAutoset. They must not
 * overlap in time with one another; the application makes those calls one at
 * a time. Exports marked "thread-safe" touch only their arguments and may run
 * beside any other call on different buffers. The other device-control
 * exports keep no state of their own: whether they may overlap is the driver's
 * matter.
 *
 * Records: sdSetTriggerAndSampleRate, sdGetData, sdGetScrollData and sdAutoset
 * show the driver its record code (0 or 3) in control->bufferSize while a
 * driver operation runs, and put the caller's value back before returning. No
 * other call may read that ControlData record meanwhile: it would take the
 * wrong record length. A record or buffer that a call writes is not touched by
 * another call while it runs.
 *
 * Kernels: the hot loops run the best instruction-set variant the processor
 * and the operating system support, chosen once at the first call that needs
 * one. The environment variable SDKVARNOK_KERNELS forces a set: "plain" (no
 * vector instructions), "avx2" or "avx512". A set the processor cannot run, or
 * any other value, gives the best set it can run. Every set gives the same
 * results, bit for bit.
 */
#ifndef SDK_VARNOK_SDK_API_H
#define SDK_VARNOK_SDK_API_H

#include <stdint.h>

#if defined(_WIN32)
#include <windows.h>
#endif

#if defined(_WIN32)
#if defined(SDK_BUILDING_LIBRARY)
#define SDK_API __declspec(dllexport)
#else
#define SDK_API __declspec(dllimport)
#endif
#define SDK_CALL __stdcall
#else
#define SDK_API __attribute__((visibility("default")))
#define SDK_CALL
#endif

#include "sdk_records.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Version ----------------------------------------------------------- */

/* The project's one version: the build, the packages and the Python package
 * all read it from these lines. */
#define SDKVARNOK_VERSION_MAJOR 1
#define SDKVARNOK_VERSION_MINOR 1
#define SDKVARNOK_VERSION_PATCH 0
#define SDKVARNOK_VERSION_STRING "1.1.0"

/* ---- Sizes ------------------------------------------------------------- */

#define SDK_SHORT_RECORD_SAMPLES 10240u  /* bufferSize == 10 */
#define SDK_LONG_RECORD_SAMPLES 32768u   /* any other bufferSize */
#define SDK_FRAME_BUFFER_WORDS 32780u    /* what sdChannelInGND writes */
#define SDK_ROLL_POINTS 501u             /* one roll buffer */
#define SDK_DISPLAY_POINTS 500u          /* 250 (min, max) pairs */
#define SDK_XY_POINTS 501u               /* one X-Y sample buffer */
#define SDK_CHANNEL_LEVEL_MIN_COUNT 42u  /* words 40 and 41 hold the gains */
#define SDK_DEVICE_COUNT 4u              /* device numbers 0..3 */

/* ---- Named values of the exports' parameters ----------------------------- */
/* The records and the named values of their words: sdk_records.h. */

/* sdSetVoltageAndCoupling: ch1Coupling, ch2Coupling as the device takes them;
 * the SDK hands them on unchanged (autoset sends AC). */
#define SDK_COUPLING_DC 0u
#define SDK_COUPLING_AC 1u
#define SDK_COUPLING_GND 2u

/* sdGetData: singleArm, read in single sweep while no trigger has come; any
 * non-zero value re-enables the trigger. */
#define SDK_SINGLE_ARM_OFF 0u
#define SDK_SINGLE_ARM_ON 1u

/* sdDisplaySampling: rateSelector. SDK_RATE_FULL gives 250 MS/s at time
 * bases 0..9 whatever channels are on; any other value halves it with both. */
#define SDK_RATE_SHARED 0u
#define SDK_RATE_FULL 2u

/* sdChannelDataBuffer: reconstructMode at time bases 0..3 (4..9 are always
 * linear); every value but hold and linear is sin(x)/x. */
#define SDK_RECONSTRUCT_HOLD 0u
#define SDK_RECONSTRUCT_SINC 1u
#define SDK_RECONSTRUCT_LINEAR 2u

/* sdSoftFindTriggerPoint: slope; every value but rising finds falling
 * crossings. */
#define SDK_SLOPE_RISING 0u
#define SDK_SLOPE_FALLING 1u

/* sdDisplayData, sdDisplayDataXYMode: drawMode; every value but vector draws
 * dots. */
#define SDK_DRAW_DOT 0u
#define SDK_DRAW_VECTOR 1u

/* ---- Drawing surface --------------------------------------------------- */

/* Pen styles and colours as GDI has them: colours are COLORREF 0x00BBGGRR. */
#define SDK_PS_SOLID 0
#define SDK_PS_DOT 2

#if defined(_WIN32)
typedef HDC SdkDeviceContext;
#else
/* Off Windows the device context is this table of the five drawing operations.
 * The application owns it; the SDK calls it only during a drawing export. */
typedef struct SdkDrawSurface {
    void *context;
    uintptr_t (*createPen)(void *context, int style, int width, uint32_t color);
    uintptr_t (*selectObject)(void *context, uintptr_t object); /* returns the previous one */
    int (*moveToEx)(void *context, int x, int y);
    int (*lineTo)(void *context, int x, int y); /* up to, not including, (x, y) */
    int (*deleteObject)(void *context, uintptr_t object);
} SdkDrawSurface;
typedef SdkDrawSurface *SdkDeviceContext;
#endif

/* ---- Device control ---------------------------------------------------- */
/* device: handed to the driver unchanged, whatever its value; only devices 0..3
 * have gain corrections (a device above 3 is read out with gains of 1.0).
 * Results are the driver's. */

/* Asks the driver to find the device. Returns the driver's result. */
SDK_API uint16_t SDK_CALL sdSearchDevice(uint16_t device);

/* Asks the driver to prepare the device's level ranges. Returns the driver's result. */
SDK_API uint16_t SDK_CALL sdInitLevelRange(uint16_t device);

/* Reads count calibration words into table (count words, written) and keeps
 * words 40 and 41 / 10000 as the device's CH1 and CH2 gain corrections.
 * count: 42..32767 (the driver receives 2 x count as a 16-bit length).
 * Returns 1, or 0 when the driver fails, count is outside 42..32767, device
 * is above 3 or the call's temporary storage (2 x count words) cannot be
 * obtained; on 0 neither the table nor the gains change. Shares module state. */
SDK_API uint16_t SDK_CALL sdGetChannelLevel(uint16_t device, uint16_t *table, uint16_t count);

/* Sends time base, record length and trigger. control->bufferSize is shown to
 * the driver as its code (0 for 10240 samples, 3 for 32768) and restored before
 * returning. filt2 reaches only the extended driver operation. No module state. */
SDK_API uint16_t SDK_CALL sdSetTriggerAndSampleRate(uint16_t device, uint16_t triggerSetting,
                                                    ControlData *control, uint16_t filt2);

/* Sends both channels' volts/div indices and couplings. */
SDK_API uint16_t SDK_CALL sdSetVoltageAndCoupling(uint16_t device, uint16_t ch1VoltDiv,
                                                  uint16_t ch2VoltDiv, uint16_t ch1Coupling,
                                                  uint16_t ch2Coupling, uint16_t triggerSource);

/* Sends the three filter words of trigger. */
SDK_API uint16_t SDK_CALL sdSetFilt(uint16_t device, const TriggerData *trigger);

/* Sends the vertical positions. offsetArg is passed through, never interpreted. */
SDK_API uint16_t SDK_CALL sdSetOffset(uint16_t device, LevelData *levels, uint16_t ch1VoltDiv,
                                      uint16_t ch2VoltDiv, uint16_t triggerSource,
                                      uint32_t offsetArg);

/* Capture commands: start a capture, force the trigger, enable the trigger. */
SDK_API uint16_t SDK_CALL sdCaptureStart(uint16_t device);
SDK_API uint16_t SDK_CALL sdForceTrigger(uint16_t device);
SDK_API uint16_t SDK_CALL sdTriggerEnabled(uint16_t device);

/* ---- Acquisition -------------------------------------------------------- */

/* One step of the polled acquisition cycle. ch1Buffer, ch2Buffer: the record
 * length (10240 or 32768 words), written with the calibrated frame (codes
 * 0..255) when one is complete. control: triggerSource and captureChannels
 * rewritten when altTrigger is 1. trigger: read. levels: read, and handed to
 * the driver. Returns the alternate-trigger toggle after a frame was read (0
 * after a CH1-triggered frame, 1 after CH2), 1 otherwise; with alternate
 * trigger on (or the toggle left at 1) the result alone therefore does not
 * tell a frame from none. May block in sdGetDataSleep. Shares module state.
 * A failed read (the driver's readout answers 0 in its low 16 bits, as when
 * the device went away after reporting the capture complete) is not a frame:
 * the result is 1, the buffers hold whatever the driver left in them (the
 * SDK neither corrects them nor copies into samples 0 and 1), the auto-sweep
 * counter is not reset and there is no readout wait. The next capture is
 * started and its trigger enabled, as after a normal-sweep poll without a
 * trigger; an alternate-trigger switch of the same call stands. */
SDK_API uint16_t SDK_CALL sdGetData(uint16_t device, uint16_t ch1VoltDiv, uint16_t ch2VoltDiv,
                                    uint16_t *ch1Buffer, uint16_t *ch2Buffer,
                                    ControlData *control, const TriggerData *trigger,
                                    LevelData *levels, uint32_t offsetArg, uint16_t singleArm);

/* Waits after a readout, by time base and trigger position: up to
 * 120 x hTriggerPos ms at time base 24 (12 s). hTriggerPos: 0..100; above 100
 * counts as 100. At time bases 18..24 the shorter wait serves the 10240-sample
 * record (bufferSize 10), the longer one every other value. Reads control,
 * writes nothing. Returns 1. Thread-safe. */
SDK_API uint16_t SDK_CALL sdGetDataSleep(const ControlData *control);

/* ---- Roll mode and ground line ----------------------------------------- */

/* Takes at most one roll point when 0.02 x divTime has passed since the last
 * one. ch1Buffer, ch2Buffer: the record length, written at each point.
 * ch1Roll, ch2Roll: 501 words each, word 500 newest. ch1Ground, ch2Ground:
 * booleans of which the low 8 bits count. timing: lastTime and started are
 * written; any doubles are accepted. spare5, spare6, spare11 are not read.
 * Returns 1 on every path. Shares module state (reads the gains).
 * A failed read (the driver's readout answers 0) takes no point: the roll
 * buffers and timing are left as they were, so the point is still due and
 * the next call reads again; ch1Buffer and ch2Buffer hold whatever the
 * driver left in them. The trigger is forced as after a point. A device that
 * is gone therefore leaves the roll trace standing still instead of filling
 * it with made-up points; the application notices it through the driver. */
SDK_API uint16_t SDK_CALL sdGetScrollData(uint16_t device, ControlData *control, LevelData *levels,
                                          RollTiming *timing, uint32_t spare5, uint32_t spare6,
                                          uint16_t *ch1Buffer, uint16_t *ch2Buffer,
                                          uint16_t *ch1Roll, uint16_t *ch2Roll, uint32_t spare11,
                                          uint32_t ch1Ground, uint32_t ch2Ground);

/* Fills buffer (32780 words, written) with the ground line 255 - zeroLevel
 * (16-bit). Returns 1. Thread-safe. */
SDK_API uint16_t SDK_CALL sdChannelInGND(uint16_t zeroLevel, uint16_t *buffer);

/* ---- Waveform processing ------------------------------------------------ */

/* Time per division in seconds for timeDiv, written to *timePerDiv; returns
 * the sampling rate in MS/s. ch1On, ch2On: low 8 bits count. unused is not
 * read. Thread-safe. */
SDK_API double SDK_CALL sdDisplaySampling(uint16_t ch1On, uint16_t ch2On, uint16_t rateSelector,
                                          uint16_t timeDiv, uint32_t unused, double *timePerDiv);

/* Rebuilds one channel's displayed trace. At time bases 0..9 source holds the
 * 10240-sample frame; destination receives 32768 words (time bases 0..4) or
 * 10240 (5..9). Above 9 the record (10240 or 32768 words by bufferSize) is
 * copied. destination may be source. reconstructMode (time bases 0..3):
 * 0 hold, 2 linear, other sin(x)/x. hTriggerPos: 0..100; above 100 counts as
 * 100. control is only read. Returns timeDiv after a reconstruction, 1 after a
 * copy. A reconstruction uses 200000 bytes of per-thread scratch, taken on the
 * thread's first reconstruction and kept for the thread's life; when it cannot
 * be obtained the result is 0 and destination is unchanged. Shares module
 * state (the interpolation table). */
SDK_API uint16_t SDK_CALL sdChannelDataBuffer(const ControlData *control, uint16_t reconstructMode,
                                              uint16_t *destination, const uint16_t *source);

/* Finds the first crossing of 255 - level (rising for slope 0, falling
 * otherwise) at or after hTriggerPos percent of 10240 in record (32768 words,
 * read; the first 10240 rewritten with the window around the crossing).
 * hTriggerPos: 0..100; above 100 counts as 100. level: any value, kept to 16
 * bits. Returns the crossing's record index (the nominal index when there is
 * none). unused is not read. Thread-safe. */
SDK_API uint16_t SDK_CALL sdSoftFindTriggerPoint(uint16_t hTriggerPos, uint32_t unused,
                                                 int32_t level, uint16_t slope, uint16_t *record);

/* Cuts the same window around foundIndex out of another record (32768 words;
 * the first 10240 rewritten). hTriggerPos as above. foundIndex: any value;
 * window entries that would fall outside the record become 0. Returns 1.
 * Thread-safe. */
SDK_API uint16_t SDK_CALL sdSoftFindTriggerPointCopy(uint16_t hTriggerPos, uint16_t foundIndex,
                                                     uint16_t *record);

/* Reduces the window that the time base shows to 500 display points, 250
 * (min, max) pairs in time order. record: 10240 words when bufferSize is 10,
 * else 32768, read. displayPoints: 500 words, written. hTriggerPos: 0..100;
 * above 100 counts as 100. Returns 1. Thread-safe. */
SDK_API uint16_t SDK_CALL sdGetDisplayData(const ControlData *control, uint16_t *displayPoints,
                                           const uint16_t *record);

/* ---- Drawing ------------------------------------------------------------ */
/* Each drawing export creates its own one-pixel pen, selects it, and selects
 * the previous pen back and deletes its own before returning. Returns 1. dc is
 * used only during the call. Margins larger than the panel: nothing is drawn,
 * the pens still balance. No module state: thread-safe on different device
 * contexts. */

/* Draws the 10 x 8 division graticule with its centre-axis ticks. */
SDK_API uint16_t SDK_CALL sdMainPanelDrawGrid(SdkDeviceContext dc, const PanelRect *panel);

/* Draws 500 samples (read) as a Y-T trace: drawMode 1 vector, other dot.
 * color: each word contributes its low 8 bits. */
SDK_API uint16_t SDK_CALL sdDisplayData(SdkDeviceContext dc, const PanelRect *panel,
                                        uint16_t drawMode, const uint16_t *samples,
                                        const PenColor *color);

/* Draws 501 X and 501 Y samples (read) as an X-Y figure: drawMode 1 vector,
 * other dot. */
SDK_API uint16_t SDK_CALL sdDisplayDataXYMode(SdkDeviceContext dc, const PanelRect *panel,
                                              uint16_t drawMode, const uint16_t *x,
                                              const uint16_t *y);

/* ---- Autoset ------------------------------------------------------------ */

/* Chooses volts/div and time base for each enabled channel by capturing
 * frames; reports them in channels and leaves preset positions in levels.
 * control, channels, levels: read and written (control->bufferSize only during
 * driver calls); trigger: read. Blocks for up to 46 captures of 50 ms. Returns
 * 1 when the choices are made. Returns 0 without touching a record or the
 * device when its 256 KiB of working memory (heap, for the call) cannot be
 * obtained. Returns 0 as well, at the first capture whose read fails (the
 * driver's readout answers 0: no frame to measure) or whose trace cannot be
 * rebuilt (sdChannelDataBuffer without its scratch): no further capture is
 * made, control, channels and levels are put back as the caller passed them,
 * and the device keeps the settings of that capture (started and armed).
 * Shares module state (reads the gains, rebuilds the interpolation table). */
SDK_API uint16_t SDK_CALL sdAutoset(uint16_t device, ControlData *control, ChannelState *channels,
                                    const TriggerData *trigger, LevelData *levels,
                                    uint32_t offsetArg);

#ifdef __cplusplus
}
#endif

#endif /* SDK_VARNOK_SDK_API_H */
