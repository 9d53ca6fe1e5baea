/*
 * The records of SDKVarnokDLL and the named values of their words.
 *
 * Every record is a plain C struct of little-endian 16-bit words without gaps
 * (RollTiming: four doubles); field order never changes. The application owns
 * every record and hands it over by pointer. ControlData and LevelData also
 * cross the interface of the driver library DSOVarnokUSB (dso_driver.h), so
 * their layout binds the driver as well; this header serves both sides and
 * needs nothing but <stdint.h>. Usable from C89 and C++98 on.
 *
 * Named values are unsigned macros. Where a word accepts more values than
 * are named, its comment says how the others count.
 */
#ifndef SDK_VARNOK_SDK_RECORDS_H
#define SDK_VARNOK_SDK_RECORDS_H

#include <stdint.h>

/* Compile-time checks of the layouts in every language mode the header
 * serves; before C11 and C++11 an array of negative size stops the build. */
#if defined(__cplusplus) && __cplusplus >= 201103L
#define SDK_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
#elif !defined(__cplusplus) && defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define SDK_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#else
#define SDK_STATIC_ASSERT_JOIN2(a, b) a##b
#define SDK_STATIC_ASSERT_JOIN(a, b) SDK_STATIC_ASSERT_JOIN2(a, b)
#define SDK_STATIC_ASSERT(cond, msg) \
    typedef char SDK_STATIC_ASSERT_JOIN(sdk_static_assert_line_, __LINE__)[(cond) ? 1 : -1]
#endif

/* ---- ControlData -------------------------------------------------------- */

/* Acquisition settings; shared with the driver by pointer. */
typedef struct ControlData {
    uint16_t triggerSource;   /* SDK_TRIGGER_SOURCE_... */
    uint16_t captureChannels; /* SDK_CAPTURE_... */
    uint16_t timeDiv;         /* time-base index 0 (4 ns/div) .. 24 (0.4 s/div) */
    uint16_t hTriggerPos;     /* horizontal trigger position, percent 0..100 */
    uint16_t bufferSize;      /* SDK_BUFFER_SIZE_SHORT: 10240-sample record, other: 32768 */
    uint16_t altTrigger;      /* SDK_ALT_TRIGGER_... */
} ControlData;

/* triggerSource */
#define SDK_TRIGGER_SOURCE_CH1 0u
#define SDK_TRIGGER_SOURCE_CH2 1u
#define SDK_TRIGGER_SOURCE_EXT 2u /* neither channel: sdChannelDataBuffer takes the
                                     slower factor whatever captureChannels holds */

/* captureChannels: the channels the driver captures. The acquisition cycle
 * writes CH1 or CH2 alone in alternate trigger at time bases 0..10. */
#define SDK_CAPTURE_CH1 0u
#define SDK_CAPTURE_BOTH 2u
#define SDK_CAPTURE_CH2 3u

/* bufferSize: the short value selects the 10240-sample record and every
 * other value the 32768-sample one. SDK_BUFFER_SIZE_LONG is the driver's own
 * code for the long record, so the word reads the same during a driver call. */
#define SDK_BUFFER_SIZE_SHORT 10u
#define SDK_BUFFER_SIZE_LONG 3u

/* altTrigger: the readout counts any non-zero value as on, the acquisition
 * cycle only SDK_ALT_TRIGGER_ON; write one of these two. */
#define SDK_ALT_TRIGGER_OFF 0u
#define SDK_ALT_TRIGGER_ON 1u

/* ---- TriggerData -------------------------------------------------------- */

/* Trigger and filter settings; read, never written, by the SDK. */
typedef struct TriggerData {
    uint16_t filt0;
    uint16_t filt1;
    uint16_t filt2;
    uint16_t triggerSweep;   /* SDK_SWEEP_... */
    uint16_t triggerSetting; /* trigger word handed to the driver */
} TriggerData;

/* triggerSweep; with any other value a capture still waiting for its
 * trigger is read out as if it were complete. */
#define SDK_SWEEP_AUTO 0u   /* forces a trigger after fruitless polls */
#define SDK_SWEEP_NORMAL 1u /* waits for a trigger */
#define SDK_SWEEP_SINGLE 2u /* re-enables the trigger only with singleArm */

/* ---- LevelData ---------------------------------------------------------- */

/* Vertical positions in code units 0..255; shared with the driver. */
typedef struct LevelData {
    uint16_t ch1ZeroLevel; /* CH1's 0 V line is at code 255 - ch1ZeroLevel */
    uint16_t ch2ZeroLevel;
    uint16_t level2;
    uint16_t level3;
    uint16_t level4;
} LevelData;

/* ---- ChannelState ------------------------------------------------------- */

/* Per-channel settings that sdAutoset reads and rewrites. */
typedef struct ChannelState {
    uint16_t reserved; /* the application's; never read or written */
    uint16_t ch1VoltDiv;
    uint16_t ch2VoltDiv;
    uint16_t ch1TimeDiv;
    uint16_t ch2TimeDiv;
    uint16_t ch1Ground;  /* SDK_GROUND_... */
    uint16_t ch2Ground;
    uint16_t ch1Enabled; /* SDK_CHANNEL_... */
    uint16_t ch2Enabled;
} ChannelState;

/* Ground flags (ChannelState, and the two flags of sdGetScrollData): any
 * non-zero value grounds the channel; for sdGetScrollData only the low
 * 8 bits count. */
#define SDK_GROUND_OFF 0u
#define SDK_GROUND_ON 1u

/* Channel flags: ChannelState.ch1Enabled and ch2Enabled (autoset clears the
 * flag of a channel without a signal), and sdDisplaySampling's ch1On and
 * ch2On (any value with non-zero low 8 bits is on). */
#define SDK_CHANNEL_OFF 0u
#define SDK_CHANNEL_ON 1u

/* ---- Drawing records ---------------------------------------------------- */

/* Drawing area in pixels: the plot area spans x from left to width - right and
 * y from top to height - bottom (y grows downwards). */
typedef struct PanelRect {
    uint16_t width;
    uint16_t height;
    uint16_t left;
    uint16_t right;
    uint16_t top;
    uint16_t bottom;
} PanelRect;

/* Trace colour; each word contributes its low 8 bits. */
typedef struct PenColor {
    uint16_t red;
    uint16_t green;
    uint16_t blue;
} PenColor;

/* ---- RollTiming --------------------------------------------------------- */

/* Roll-mode clock in any one time unit of the application's. */
typedef struct RollTiming {
    double now;      /* written by the application before each call */
    double divTime;  /* time per division; a roll point is due every 0.02 x divTime */
    double lastTime; /* kept by sdGetScrollData */
    double started;  /* exactly 1.0 while running; any other value restarts the clock */
} RollTiming;

SDK_STATIC_ASSERT(sizeof(ControlData) == 12, "ControlData is 6 words");
SDK_STATIC_ASSERT(sizeof(TriggerData) == 10, "TriggerData is 5 words");
SDK_STATIC_ASSERT(sizeof(LevelData) == 10, "LevelData is 5 words");
SDK_STATIC_ASSERT(sizeof(ChannelState) == 18, "ChannelState is 9 words");
SDK_STATIC_ASSERT(sizeof(PanelRect) == 12, "PanelRect is 6 words");
SDK_STATIC_ASSERT(sizeof(PenColor) == 6, "PenColor is 3 words");
SDK_STATIC_ASSERT(sizeof(RollTiming) == 32, "RollTiming is 4 doubles");

#endif /* SDK_VARNOK_SDK_RECORDS_H */
