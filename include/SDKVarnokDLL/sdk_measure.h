/*
 * SdkMeasure: measurements on calibrated scope traces, and a framing autoset,
 * beside the SDK library SDKVarnokDLL.
 *
 * One header, usable from C, C++ and Python's ctypes: plain functions, plain
 * structs, no callbacks. Every call returns MEAS_OK (0) when it has written its
 * results, or a negative MEAS_ERROR_... code when an argument is unusable; a
 * refused call writes nothing. Every number comes with a status beside it
 * (MEAS_STATUS_...): a number whose status is not MEAS_STATUS_VALID is either
 * a bound (clipped) or meaningless (no signal, too few periods) and says so.
 *
 * Units: volts, seconds, hertz; ratios in percent; phase in degrees.
 *
 * Traces: samples are converter codes as the SDK delivers them (0..255, 255 at
 * the top of the screen, 32 codes a division), read as signed 16-bit numbers so
 * that a reconstructed trace that rings below code 0 counts as negative. A
 * channel's 0 V line lies at code 255 - its zero level (LevelData). A sample at
 * code 0 or below, or 255 or above, sits on a rail: the converter may have
 * clipped it.
 *
 * Ownership and threads: the caller's buffers are read during the call and
 * never kept. The measurement calls keep no state and may run on several
 * threads at once. measAutoset drives the SDK and the device (see there).
 */
#ifndef SDK_MEASURE_H
#define SDK_MEASURE_H

#include <stdint.h>

#include "sdk_api.h"

#if defined(_WIN32)
#if defined(MEAS_BUILDING_LIBRARY)
#define MEAS_API __declspec(dllexport)
#else
#define MEAS_API __declspec(dllimport)
#endif
#define MEAS_CALL __stdcall
#else
#define MEAS_API __attribute__((visibility("default")))
#define MEAS_CALL
#endif

#ifdef __cplusplus
#define MEAS_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
extern "C" {
#else
#define MEAS_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif

/* ---- Results of calls --------------------------------------------------- */

#define MEAS_OK 0
#define MEAS_ERROR_NULL_POINTER (-1)   /* a required pointer is null */
#define MEAS_ERROR_SAMPLE_COUNT (-2)   /* fewer than 2 or more than MEAS_MAX_SAMPLES */
#define MEAS_ERROR_SCALE (-3)          /* volts/div or sample interval not finite and > 0 */
#define MEAS_ERROR_OPTION (-4)         /* an option out of its range */
#define MEAS_ERROR_MISMATCH (-5)       /* two traces with different sample intervals */
#define MEAS_ERROR_INDEX (-6)          /* a table index out of its range */
#define MEAS_ERROR_NO_MEMORY (-7)      /* working memory could not be obtained */

#define MEAS_MAX_SAMPLES 1048576u

/* ---- Status beside every number ------------------------------------------ */

#define MEAS_STATUS_VALID 0
#define MEAS_STATUS_CLIPPED 1         /* the trace touches a rail that the number depends on */
#define MEAS_STATUS_TOO_FEW_PERIODS 2 /* the record holds less than the number needs */
#define MEAS_STATUS_NO_SIGNAL 3       /* no swing above the noise, or no regular period */

/* A short English text for a status or an error code ("valid", "clipped",
 * "sample interval or volts/div not usable", ...); never null. Thread-safe. */
MEAS_API const char *MEAS_CALL measStatusText(int32_t statusOrError);

typedef struct MeasValue {
    double value;   /* 0.0 when the status is MEAS_STATUS_NO_SIGNAL or TOO_FEW_PERIODS */
    int32_t status; /* MEAS_STATUS_... */
    int32_t reserved;
} MeasValue;
MEAS_STATIC_ASSERT(sizeof(MeasValue) == 16, "MeasValue is a double and two 32-bit words");

/* ---- One trace ------------------------------------------------------------ */

typedef struct MeasTrace {
    const uint16_t *samples; /* count words, read */
    uint32_t count;          /* 2 .. MEAS_MAX_SAMPLES */
    uint16_t zeroLevel;      /* the LevelData word: 0 V at code 255 - zeroLevel */
    uint16_t reserved;
    double voltsPerDiv;      /* > 0, see measVoltsPerDiv */
    double sampleInterval;   /* seconds between samples, > 0, see measSampleInterval */
} MeasTrace;

/* State levels (the high and low level that rise time, widths and overshoot
 * refer to). */
#define MEAS_LEVELS_HISTOGRAM 0 /* modes of the histogram's two halves; the extreme
                                   where a half has no clear mode (a triangle) */
#define MEAS_LEVELS_MINMAX 1    /* the largest and the smallest sample */

typedef struct MeasOptions {
    int32_t levelMethod; /* MEAS_LEVELS_..., default MEAS_LEVELS_HISTOGRAM */
    int32_t reserved;
    double hysteresis;   /* fraction of the amplitude on each side of the mid
                            level that a crossing must pass, 0.02 .. 0.45,
                            default 0.25. Where that band gives crossings
                            that scatter, or too few periods to prove them,
                            a band of 4 x the trace's noise (rms, estimated
                            from it, at most 0.4 of the amplitude) decides:
                            crossings survive noise of 10 % rms */
} MeasOptions;

/* Writes the default options. Returns MEAS_OK or MEAS_ERROR_NULL_POINTER. */
MEAS_API int32_t MEAS_CALL measDefaultOptions(MeasOptions *options);

/* The quantities of MeasResults.values, by index. */
#define MEAS_HIGH 0             /* V, high state level (by levelMethod) */
#define MEAS_LOW 1              /* V, low state level */
#define MEAS_AMPLITUDE 2        /* V, high - low */
#define MEAS_MAXIMUM 3          /* V */
#define MEAS_MINIMUM 4          /* V */
#define MEAS_PEAK_TO_PEAK 5     /* V, maximum - minimum */
#define MEAS_MEAN 6             /* V, over the whole record */
#define MEAS_RMS 7              /* V, over the whole record, DC included */
#define MEAS_RMS_AC 8           /* V, over the whole record, mean removed */
#define MEAS_CYCLE_MEAN 9       /* V, over the whole periods */
#define MEAS_CYCLE_RMS 10       /* V, over the whole periods, DC included */
#define MEAS_FREQUENCY 11       /* Hz, 1 / period */
#define MEAS_PERIOD 12          /* s, mean of the whole periods between crossings */
#define MEAS_PERIOD_COUNT 13    /* whole periods measured */
#define MEAS_RISE_TIME 14       /* s, 10 % to 90 % of the state levels, mean of the edges */
#define MEAS_FALL_TIME 15       /* s, 90 % to 10 % */
#define MEAS_POSITIVE_WIDTH 16  /* s, rising to falling crossing of the mid level */
#define MEAS_NEGATIVE_WIDTH 17  /* s, falling to rising crossing */
#define MEAS_DUTY_CYCLE 18      /* %, positive width / period */
#define MEAS_OVERSHOOT 19       /* %, (maximum - high) / amplitude */
#define MEAS_UNDERSHOOT 20      /* %, (low - minimum) / amplitude */
#define MEAS_QUANTITY_COUNT 21

typedef struct MeasResults {
    MeasValue values[MEAS_QUANTITY_COUNT]; /* by MEAS_... index */
} MeasResults;

/* Short name of a quantity ("high", "low", "amplitude", "max", "min", "vpp",
 * "mean", "rms", "rms_ac", "cycle_mean", "cycle_rms", "freq", "period",
 * "periods", "rise", "fall", "pwidth", "nwidth", "duty", "overshoot",
 * "undershoot") and its unit ("V", "s", "Hz", "%", ""); null for an index out
 * of range. Thread-safe. */
MEAS_API const char *MEAS_CALL measQuantityName(int32_t quantity);
MEAS_API const char *MEAS_CALL measQuantityUnit(int32_t quantity);

/* The index of a quantity by its short name (exact, lower case), or
 * MEAS_ERROR_INDEX. Thread-safe. */
MEAS_API int32_t MEAS_CALL measQuantityByName(const char *name);

/* Measures every quantity of one trace. options: null for the defaults.
 * results: written. Returns MEAS_OK or an error (nothing written). A few
 * passes over the samples (statistics, histogram, crossings); no working
 * memory beyond the call's stack (about 36 KiB). Thread-safe. */
MEAS_API int32_t MEAS_CALL measWaveform(const MeasTrace *trace, const MeasOptions *options,
                                        MeasResults *results);

/* Delay and phase of `other` against `reference`, taken at the rising
 * crossings of their mid levels: delay in seconds (positive when `other`
 * crosses later), phase = 360 x delay / the reference's period, within
 * -180 .. +180 degrees, the delay within half a period to match. The two traces
 * must share their sample interval (same capture). delay, phase: written.
 * Returns MEAS_OK or an error. Thread-safe. */
MEAS_API int32_t MEAS_CALL measPhase(const MeasTrace *reference, const MeasTrace *other,
                                     const MeasOptions *options, MeasValue *delay,
                                     MeasValue *phase);

/* ---- Scales of the device ------------------------------------------------- */

#define MEAS_CODES_PER_DIV 32
#define MEAS_VOLT_DIV_COUNT 9   /* indices 0..8: 10 mV .. 5 V per division */
#define MEAS_TIME_DIV_COUNT 25  /* indices 0..24: 4 ns .. 0.4 s per division */

/* Volts per division of a volts/div index 0..8 (10 mV, 20 mV, 50 mV, 0.1, 0.2,
 * 0.5, 1, 2, 5 V). Returns MEAS_OK or MEAS_ERROR_INDEX / NULL_POINTER. */
MEAS_API int32_t MEAS_CALL measVoltsPerDiv(uint16_t voltDiv, double *voltsPerDiv);

/* Time per division of a time-base index 0..24 (4 ns .. 0.4 s, the series 1, 2,
 * 4 x a power of ten). Returns MEAS_OK or MEAS_ERROR_INDEX / NULL_POINTER. */
MEAS_API int32_t MEAS_CALL measTimePerDiv(uint16_t timeDiv, double *timePerDiv);

/* Sample intervals in seconds for the settings in control (timeDiv 0..24,
 * captureChannels, triggerSource):
 * frame: between the samples of a frame as sdGetData reads it (the device's
 *   sampling rate, as sdDisplaySampling gives it: both channels captured when
 *   captureChannels is 2);
 * trace: between the entries of sdChannelDataBuffer's result (the frame's
 *   interval divided by the reconstruction's factor at time bases 0..9, the
 *   frame's otherwise).
 * Either pointer may be null. Returns MEAS_OK or MEAS_ERROR_INDEX /
 * NULL_POINTER. Thread-safe. */
MEAS_API int32_t MEAS_CALL measSampleInterval(const ControlData *control, double *frame,
                                              double *trace);

/* ---- Framing autoset ------------------------------------------------------- */

/* What the autoset found on a channel. */
#define MEAS_FRAME_FRAMED 0       /* 2..7 divisions tall, centred, 2..5 periods */
#define MEAS_FRAME_DISABLED 1     /* the channel's enable flag was 0: left alone */
#define MEAS_FRAME_NO_SIGNAL 2    /* nothing above the noise at 10 mV/div */
#define MEAS_FRAME_DC_ONLY 3      /* a steady level: volts/div chosen to show it */
#define MEAS_FRAME_CLIPPED 4      /* does not fit the screen at 5 V/div */
#define MEAS_FRAME_NO_PERIOD 5    /* a swing without a regular period: framed
                                     vertically, time base from the SDK's search */
#define MEAS_FRAME_OFF_CENTRE 6   /* framed, but the DC offset lies beyond the
                                     zero-level range: not centred */

/* Short English text for a MEAS_FRAME_... outcome; never null. */
MEAS_API const char *MEAS_CALL measFrameText(int32_t outcome);

typedef struct MeasFrameChannel {
    int32_t outcome;        /* MEAS_FRAME_... */
    uint16_t voltDiv;       /* chosen volts/div index */
    uint16_t zeroLevel;     /* chosen LevelData zero-level word */
    uint16_t timeDiv;       /* time base that frames this channel alone */
    uint16_t reserved;
    int32_t reserved2;
    double peakToPeak;      /* V, at the final setting */
    double mean;            /* V */
    double frequency;       /* Hz, 0 when there is no period */
    double divisionsTall;   /* of the trace at the final setting */
    double periodsOnScreen; /* over the 10 divisions at the chosen time base */
} MeasFrameChannel;

typedef struct MeasFrameResult {
    MeasFrameChannel channel[2]; /* CH1, CH2 */
    uint16_t timeDiv;            /* the time base sent, of the trigger channel */
    uint16_t triggerSource;      /* 0 CH1, 1 CH2 */
    uint32_t captures;           /* frames the framing took, beside sdAutoset's own */
} MeasFrameResult;

typedef struct MeasFrameOptions {
    uint16_t coupling[2]; /* per channel, as sdSetVoltageAndCoupling takes it: 0 DC,
                             1 AC; default 0 (DC) so that the offset is seen */
    uint16_t useSdkSearch; /* 1 (default): start from sdAutoset's choice; 0: skip it */
    uint16_t reserved;
} MeasFrameOptions;

/* Writes the defaults. Returns MEAS_OK or MEAS_ERROR_NULL_POINTER. */
MEAS_API int32_t MEAS_CALL measDefaultFrameOptions(MeasFrameOptions *options);

/* Frames the enabled channels: runs sdAutoset's search (unless the options
 * skip it) for a first volts/div and a fallback time base, then measures
 * captures of its own. Per channel it walks the time bases from 9 (the
 * fastest rate) a decade at a time, framing the trace vertically at each,
 * until a steady period shows; then it takes the time base that shows 2..5
 * periods on the ten divisions and frames the trace there: a volts/div that
 * makes it 2..7 divisions tall (nearest 5) and a zero level that centres it
 * with its DC offset. The trigger goes to the first framed channel, its level
 * to the trace's middle. Captures are forced (sdForceTrigger) and read with
 * sdGetData, at trigger position 0 so that sdGetData does not wait.
 * control: timeDiv and triggerSource written; captureChannels set to 2;
 *   hTriggerPos, altTrigger and bufferSize as the caller had them.
 * channels: volts/div and time base written per channel; an enable flag is
 *   cleared where there is no signal, as sdAutoset does.
 * trigger: read; levels: zero levels and trigger levels (level2, level3)
 *   written; options: null for the defaults; result: written (may be null).
 * The chosen settings are sent to the device and a capture is started and
 * armed. Returns MEAS_OK, or an error without touching the records or the
 * device. Blocks for the captures (sdAutoset's waits included). Shares the
 * SDK's module state: not beside other SDK calls on the same device. */
MEAS_API int32_t MEAS_CALL measAutoset(uint16_t device, ControlData *control,
                                       ChannelState *channels, const TriggerData *trigger,
                                       LevelData *levels, uint32_t offsetArg,
                                       const MeasFrameOptions *options, MeasFrameResult *result);

#ifdef __cplusplus
}
#endif

#endif /* SDK_MEASURE_H */
