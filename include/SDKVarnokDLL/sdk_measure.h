/*
 * SdkMeasure: measurements on calibrated scope traces, and a framing autoset,
 * beside the SDK library SDKVarnokDLL.
 *
 * One header, usable from C, C++ and Python's ctypes: plain functions, plain
 * structs, no callbacks. Every call returns MEAS_OK (0) when it has written its
 * results, or a negative MEAS_ERROR_... code when an argument is unusable; a
 * refused call writes nothing. Every number comes with a status beside it
 * (MEAS_STATUS_...): a number whose status is not MEAS_STATUS_VALID is a bound
 * (clipped, below the time resolution), an estimate the noise or the codes
 * leave less certain than the library's accuracy (noise), or meaningless (no
 * signal, too few periods), and says so.
 *
 * Units: volts, seconds, hertz; ratios in percent; phase in degrees.
 *
 * Traces: samples are converter codes as the SDK delivers them (0..255, 255 at
 * the top of the screen, 32 codes a division), read as signed 16-bit numbers so
 * that a reconstructed trace that rings below code 0 counts as negative. A
 * channel's 0 V line lies at code 255 - its zero level (LevelData).
 *
 * Rails: the SDK stretches each raw converter word about the channel's 0 V
 * line by the channel's gain and then brings it into 0..255, so the converter's
 * own limits (raw 0 and 255) land at the codes
 *   low rail  = clamp(trunc((0 + z - 255) x g + 255 - z)),
 *   high rail = clamp(trunc((255 + z - 255) x g + 255 - z))
 * (z the zero level, g the gain as the SDK keeps it: the calibration word x
 * 0.0001 rounded to float; trunc toward zero, clamp to 0..255). With a gain
 * of 0.988 they lie near codes 3 and 251; with a gain of 1 or more at 0 and
 * 255. A sample at or below the low rail, or at or above the high rail, sits
 * on a rail: the converter may have clipped it. A trace that names no gain
 * (gainWord 0) has its rails at 0 and 255.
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
#define MEAS_ERROR_UNAVAILABLE (-10)   /* the session library, which runs measAutoset, could
                                          not be loaded (see measAutoset) */
#define MEAS_ERROR_NO_FRAME (-11)      /* a capture of the framing autoset never came (the
                                          device stopped answering or never completes one) */

#define MEAS_MAX_SAMPLES 1048576u

/* ---- Status beside every number ------------------------------------------ */

#define MEAS_STATUS_VALID 0
#define MEAS_STATUS_CLIPPED 1         /* the trace touches a rail that the number depends on */
#define MEAS_STATUS_TOO_FEW_PERIODS 2 /* the record holds less than the number needs */
#define MEAS_STATUS_NO_SIGNAL 3       /* no swing above the noise, or no regular period */
#define MEAS_STATUS_RESOLUTION 5      /* below the time resolution: the samples cannot
                                         carry the number. Rise and fall time whose mean
                                         10 %..90 % passage is shorter than
                                         MEAS_RESOLVED_EDGE_SAMPLES sample intervals (an
                                         ideal step reads 0.8 .. 1.6 intervals), and
                                         positive and negative width (and duty cycle
                                         with them) shorter than
                                         MEAS_RESOLVED_WIDTH_SAMPLES intervals. value:
                                         the bound in the number's unit: rise, fall
                                         and widths lie below it; a duty cycle lies
                                         between it and the nearer of 0 % and 100 %.
                                         Also high, low and amplitude of a two-level
                                         trace whose shorter state lasts fewer than
                                         16 samples (its edges and their ringing
                                         leave no plateau), and its widths and duty
                                         cycle, timed at the mid level of those
                                         levels (unless the record folded at its
                                         period times them: "The whole record",
                                         MEAS_LEVELS_HISTOGRAM); value: the
                                         estimate */
#define MEAS_STATUS_NOISE 6           /* not resolved under the noise: the trace's noise
                                         leaves the number less certain than its
                                         accuracy. value: the best estimate. Levels
                                         (high, low, amplitude) whose estimate the
                                         noise may move by more than 1.25 % of the
                                         amplitude (see MEAS_LEVELS_HISTOGRAM);
                                         overshoot and undershoot where the extremes
                                         carry noise beyond that; rise and fall
                                         timed on noisy crossings where the noise
                                         exceeds 2 % of the amplitude, of a trace
                                         less than 25 codes tall (the codes' rounding
                                         moves the 10 % and 90 % passages), or with
                                         levels that are not resolved; widths and
                                         duty cycle where the levels, whose mid
                                         level times them, are NOISE; period
                                         and widths timed on a moving mean as
                                         MeasOptions.hysteresis says; period
                                         and frequency fitted over the whole
                                         record, and what the record folded at
                                         that period gives, as "The whole
                                         record" (MEAS_LEVELS_HISTOGRAM) says;
                                         phase as measPhase says */
#define MEAS_RESOLVED_EDGE_SAMPLES 2.0
#define MEAS_RESOLVED_WIDTH_SAMPLES 2.0

/* A short English text for a status or an error code ("valid", "clipped",
 * "sample interval or volts/div not usable", ...); never null. Thread-safe. */
MEAS_API const char *MEAS_CALL measStatusText(int32_t statusOrError);

typedef struct MeasValue {
    double value;   /* 0.0 when the status is MEAS_STATUS_NO_SIGNAL or TOO_FEW_PERIODS;
                       a bound when it is CLIPPED or RESOLUTION */
    int32_t status; /* MEAS_STATUS_... */
    int32_t reserved;
} MeasValue;
MEAS_STATIC_ASSERT(sizeof(MeasValue) == 16, "MeasValue is a double and two 32-bit words");

/* ---- One trace ------------------------------------------------------------ */

typedef struct MeasTrace {
    const uint16_t *samples; /* count words, read */
    uint32_t count;          /* 2 .. MEAS_MAX_SAMPLES */
    uint16_t zeroLevel;      /* the LevelData word: 0 V at code 255 - zeroLevel */
    uint16_t gainWord;       /* the channel's gain calibration word, gain x 10000, as
                                sdGetChannelLevel reads it (word 40 for CH1, 41 for
                                CH2); the rails follow from it and zeroLevel (see
                                Rails above). 0: no gain given, rails at 0 and 255 */
    double voltsPerDiv;      /* > 0, see measVoltsPerDiv */
    double sampleInterval;   /* seconds between samples, > 0, see measSampleInterval */
} MeasTrace;

/* State levels (the high and low level that rise time, widths and overshoot
 * refer to). */
/* MEAS_LEVELS_HISTOGRAM, the rule as the library runs it. The noise is
 * estimated as the median size of the second difference x[i-1] - 2 x[i] +
 * x[i+1] / (0.6745 x sqrt 6) (codes rms; an upper bound on a trace of 20
 * samples a period or fewer). Each half of the histogram (split at the middle
 * of the extremes) has a plateau when a window of +-max(swing / 64, 2 x noise,
 * 1 code) about its fullest point holds 60 % of the half's samples and 1.5 x
 * the half's median window (in a half 4 windows wide or less, 90 % of its
 * samples), and, with noise of 0.5 code rms or more, the
 * samples within 3 x the noise of the window's mean spread no wider than
 * 1.15 x the noise (rms); the level is the mean of those samples (without
 * noise, of the samples within 1 code of the window's fullest bin). Where both halves have one, and (with that noise)
 * the mean square distance of the samples from the nearer level is at most
 * (1.1 x the noise)^2 + 1/12 code^2 and the samples within an eighth of the
 * amplitude of the middle are at most 0.25 of those as near the emptier
 * level, those are the levels. Otherwise (a
 * sine, a triangle): with noise below 0.5 code rms, the extremes; with more,
 * on a trace with a regular period and 2 whole periods, the extremes of a
 * model of one period, the harmonics (up to 32, below half the sample rate)
 * fitted over the whole periods between the first and the last rising
 * crossing that stand out of the noise by 4 x their rms; without a period,
 * the extremes. The period and what is timed with it (frequency, widths, duty,
 * cycle mean and RMS, phase) are MEAS_STATUS_NOISE where the model leaves
 * more than 1.15 x the noise + 0.29 code rms unexplained (the trace does not
 * fold at that period), or where more than 0.4 % of the whole periods were
 * intervals 1.5 x the mean so far (crossings the noise hid).
 * The levels are MEAS_STATUS_NOISE where 3 x the model's noise
 * rms plus the bound of its left-out harmonics exceeds 1.25 % of the
 * amplitude, or, on extremes, where 3.5 x the noise exceeds both 1.25 % of
 * the amplitude and 0.75 code, or where the model leaves more
 * than 1.15 x the noise + 0.29 code rms unexplained. Rise and fall come from the
 * model's passages where the levels do.
 * The whole record: a trace whose crossings keep a regular period has its
 * period fitted over the whole record, from the phase of its fundamental
 * over consecutive segments of whole periods (at least 32 samples and 2
 * segments; Hann-windowed, the record's mean taken out; lengthened until
 * the noise leaves each segment's phase within 0.3 rad rms). The phase
 * advances along the record at the rate the trial period misses the
 * trace's; a least-squares line through the phases gives the period. Its
 * rms is the larger of 1.5 x what the noise gives the line (the noise: the
 * samples' scatter about the record folded at that period, or the estimate
 * above if larger) and, over 6 segments or more, the phases' scatter about
 * the line. A fundamental that does not stand 8 x its noise above it, or a
 * fit more than 5 % from the crossings' period, is no fit. Period and
 * frequency are valid where 3 x that rms is within 0.75 % of the period, and
 * MEAS_STATUS_NOISE where it is not and the crossings' timing is noisy too
 * (a fit that is not certain never replaces crossings that are).
 * That period certain, the record is folded into one averaged period (each
 * sample binned at its phase; bins: the samples a period, up to 4 a sample
 * where several periods dither the phases, at most 2048 and at least 8
 * samples a bin). A level, edge or width whose status above is
 * MEAS_STATUS_NOISE is taken from the fold where the fold carries it:
 *   levels: where both halves of the fold's moving mean (over 1/128 of its
 *     bins) sit, 60 % of their bins or more, within 2 % of the swing (or 3 x
 *     that mean's noise, at most 4 % of the swing) of their median, those
 *     medians; otherwise the extremes of the period's model (as above, fitted
 *     at the new period with the fold's scatter as the noise, where it leaves
 *     no more than 1.15 x that scatter + 0.29 code unexplained; the left-out
 *     harmonics bounded from the last harmonic standing 8 x its rms out of
 *     the noise; where 3 or more of those fall as 1 / k^(2 +- 0.3), a trace
 *     with corners, the series' remainder is added to each extreme and a
 *     quarter of it counts as uncertain); otherwise the fold's extremes.
 *     Valid where 3 x the level's noise stays within 1.25 % of the amplitude;
 *   rise and fall: the fold's 10 % and 90 % passages (the line between the
 *     bins either side, on the fold or its moving mean, where it passes each
 *     level once a direction), valid where 3 x their rms (the fold's noise
 *     over its slope there) plus what the period's rms smears over the
 *     record stays within 10 % of the edge; with the model's levels, the
 *     model's passages where the fold's are not certain; never on a trace
 *     less than 25 codes tall whose samples scatter less than 0.5 code rms
 *     about the fold (no noise dithers its codes' steps); below
 *     MEAS_RESOLVED_EDGE_SAMPLES, MEAS_STATUS_RESOLUTION as above;
 *   widths and duty cycle: the fold's mid-level passages, valid where 3 x
 *     their rms plus the smear stays within 1 % of the period and the
 *     fold's levels are valid; this also times the widths and duty cycle
 *     of a two-level trace whose states are too short for levels
 *     (MEAS_STATUS_RESOLUTION above).
 * The whole record is fitted and folded only where some of these came out
 * MEAS_STATUS_NOISE (or such short states) from the crossings. */
#define MEAS_LEVELS_HISTOGRAM 0 /* plateaus of the histogram's halves, else a model of
                                   the period, else the extremes (see above) */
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
                            crossings survive noise of 10 % rms. Where the
                            noise (0.5 code rms or more) scatters the
                            crossings in both, they are timed on the
                            trace's centred moving mean of 3 .. 513
                            samples, as wide as puts 4 x the noise left
                            at a quarter of the swing, then, the period
                            found, an eighth of it and a quarter of the
                            shorter state; that period (and
                            what is timed with it) is MEAS_STATUS_NOISE
                            unless the trace folds at it (as for the
                            model below), its rising crossings give 4
                            intervals or more, and 3 x their scatter (rms)
                            / their number is within 0.5 % of it; widths
                            and duty cycle are NOISE where the mean is
                            wider than a quarter of the shorter state */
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

/* Delay and phase of `other` against `reference`: delay in seconds
 * (positive when `other` comes later), phase = 360 x delay / the
 * reference's period, within -180 .. +180 degrees, the delay within half a
 * period to match.
 * Traces of one frequency (periods within 2 % of each other): the phase of
 * their fundamentals, projected onto the reference's period over its whole
 * periods (between its first and last rising crossing), which for traces of
 * one shape (sines, squares, triangles, pulses of one duty cycle) is the
 * delay of their mid-level crossings. Where both traces' periods are fitted
 * over the whole record and certain ("The whole record" above), the
 * projection runs over the whole periods from the record's start, s is the
 * larger of the noise estimate and the samples' scatter about the fold, and
 * the accuracy is 1.5 degrees. It stands where the two halves of
 * that stretch agree within 4 x sqrt 2 x their rms + 1 degree (otherwise
 * the frequencies differ and the crossings' phase below is given); it is
 * MEAS_STATUS_NOISE where 3 x its rms, sqrt(2 / N) x hypot(s1 / c1, s2 / c2)
 * radians (N the samples, s the noise rms with a code's rounding, c the
 * fundamentals' amplitudes, in codes), exceeds 1 degree, or where either
 * trace does not fold at its period.
 * Otherwise: at the rising crossings of their mid levels, MEAS_STATUS_NOISE
 * where the codes cannot carry 1 degree: where
 * 180 x (hypot(0.29 / A1, 0.29 / A2) + hypot(n1 / A1, n2 / A2) / sqrt(pairs))
 * exceeds it (A the amplitudes and n the noise rms of the traces, in codes;
 * pairs the crossings compared), or where either trace's period is NOISE. The two traces
 * must share their sample interval (same capture). delay, phase: written.
 * Returns MEAS_OK or an error. Thread-safe. */
MEAS_API int32_t MEAS_CALL measPhase(const MeasTrace *reference, const MeasTrace *other,
                                     const MeasOptions *options, MeasValue *delay,
                                     MeasValue *phase);

/* The rails of a channel (see Rails above) for its zero level (0..255) and
 * gain word (0: none, rails 0 and 255). low, high: written. Returns MEAS_OK,
 * MEAS_ERROR_NULL_POINTER, or MEAS_ERROR_OPTION for a zero level above 255.
 * Thread-safe. */
MEAS_API int32_t MEAS_CALL measChannelRails(uint16_t zeroLevel, uint16_t gainWord, int32_t *low,
                                            int32_t *high);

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

/* ---- The shape of a trace -------------------------------------------------- */

/* Below this swing (codes, maximum - minimum) a trace carries no signal. */
#define MEAS_MINIMUM_SWING_CODES 3

/* What framing a trace rests on, as the measurements see it: its extremes
 * and mean, whether it touches its rails, and its period. */
typedef struct MeasTraceShape {
    double maximum;        /* V, the largest sample */
    double minimum;        /* V, the smallest sample */
    double mean;           /* V, over the whole record */
    double periodSamples;  /* mean whole period in samples; 0 without one */
    uint32_t wholePeriods; /* whole periods between the rising crossings */
    int32_t topRail;       /* 1: some sample at or above the high rail */
    int32_t bottomRail;    /* 1: some sample at or below the low rail */
    int32_t hasSwing;      /* 1: a swing above the noise (MEAS_MINIMUM_SWING_CODES) */
    int32_t regular;       /* 1: the crossings keep a steady period */
    int32_t reserved;
} MeasTraceShape;
MEAS_STATIC_ASSERT(sizeof(MeasTraceShape) == 56, "MeasTraceShape: 4 doubles and 6 32-bit words");

/* The shape of one trace, by the same analysis as measWaveform. options: null
 * for the defaults. shape: written. Returns MEAS_OK or an error (nothing
 * written). Thread-safe. */
MEAS_API int32_t MEAS_CALL measTraceShape(const MeasTrace *trace, const MeasOptions *options,
                                          MeasTraceShape *shape);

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
 * armed. Returns MEAS_OK, or an error without touching the records (nor, for
 * arguments refused, the device): MEAS_ERROR_NO_FRAME where a capture of its
 * own never came within 2 s. Blocks for the captures (sdAutoset's waits included). Shares the
 * SDK's module state: not beside other SDK calls on the same device.
 * The autoset is acquisition: it runs in the session library (SdkSession's
 * sesFramingAutoset, the same call; front ends use sesAutoset, which frames
 * the session's settings). This entry loads SdkSession at its first call (the
 * one loaded already, else the file beside this library) and answers
 * MEAS_ERROR_UNAVAILABLE where it cannot. */
MEAS_API int32_t MEAS_CALL measAutoset(uint16_t device, ControlData *control,
                                       ChannelState *channels, const TriggerData *trigger,
                                       LevelData *levels, uint32_t offsetArg,
                                       const MeasFrameOptions *options, MeasFrameResult *result);

/* ---- Spectrum and the dynamic figures of a converter ------------------------
 *
 * The spectrum of a record through a window, as Vrms, dBV, dBFS or a noise
 * density; a power average over frames; the largest lines with their
 * frequency interpolated between bins and their amplitude corrected for the
 * window; and the dynamic figures of IEEE Std 1241 (THD, SNR, SINAD, SFDR,
 * ENOB) of the largest line past DC, the fundamental.
 *
 * Lengths: even counts of 16 .. MEAS_MAX_SAMPLES whose prime factors are 2, 3
 * and 5 only (every power of two, and 10240: the FFT then needs no slow
 * general butterfly); any other count is refused with MEAS_ERROR_LENGTH,
 * measSpectrumFitLength gives the longest accepted prefix. A record of
 * `count` samples gives count/2 + 1 bins, bin k at k / (count x interval) Hz.
 *
 * Magnitude of a bin (power P, Vrms^2, from the window's coherent gain so
 * that a sine on a bin centre reads its own rms in its bin):
 *   Vrms:  sqrt(P);   dBV: 10 log10(P / 1 V^2);
 *   dBFS:  10 log10(P / Pfs), Pfs the power of a sine whose peak-to-peak is
 *          the full scale (a trace: 8 divisions x volts/div, the 256 codes
 *          of the converter; a volts record: its fullScale), so 0 dBFS is a
 *          sine from the bottom to the top of the screen;
 *   V/rtHz: sqrt(P / (ENBW x bin width)), the noise gain applied.
 * A bin without power reads MEAS_SPECTRUM_FLOOR_DB (-300 dB), never -inf.
 *
 * The figures, from the power spectrum with the noise gain (ENBW) applied to
 * every summed power: the fundamental's power is the sum of its lobe (the
 * bins within MeasWindowInfo.lobeBins of its peak); the harmonics 2 ..
 * MeasSpectrumOptions.harmonics at whole multiples of the interpolated
 * fundamental, aliased into 0 .. fs/2, each its lobe; noise is the mean of
 * the remaining bins (DC's lobe left out) times the bins of the band, so
 * that bins under the lobes count at the noise floor.
 *   THD = harmonics' power / fundamental's (dBc, and % of the amplitude);
 *   SNR = fundamental / noise; SINAD = fundamental / (noise + harmonics);
 *   SFDR = fundamental / the largest spur: the line of the largest bin
 *          outside DC's and the fundamental's lobes, its amplitude corrected
 *          for the window as in the peak list (dBc);
 *   ENOB = log2(FSR / (sqrt(12) x NAD)), FSR the full scale (V peak-to-peak)
 *          and NAD the rms of noise and harmonics: 8 bits for an ideal 8-bit
 *          converter and a sine of any amplitude that does not clip, which a
 *          full-scale sine reads as (SINAD - 1.76 dB) / 6.02 dB.
 * The fundamental is the largest bin past DC's lobe (bins 0 .. lobeBins).
 * Status of the figures, the first that holds:
 *   MEAS_STATUS_NO_FUNDAMENTAL when that bin stands under 20 dB above the
 *     mean of the noise bins, or more than 120 dB below the largest bin;
 *   MEAS_STATUS_TOO_FEW_PERIODS when the fundamental's lobe reaches DC's
 *     (its peak at bin 2 x lobeBins or below: under 2 x lobeBins + 1 periods
 *     in the record), or when most of the record's power beyond its mean lies
 *     in DC's lobe: S > O, S the power of bins 1 .. lobeBins once the
 *     windowed mean (DC's own bin) is taken off each bin's complex value, O
 *     the power of the bins past DC's lobe (a tone slower than the record,
 *     whose largest line past DC's lobe is a spur or the tone's own skirt);
 *     for an average, when S > O held for more than half of its frames
 *     (MeasSpectrumAverage.fewPeriods);
 *   MEAS_STATUS_NO_FUNDAMENTAL when the fundamental's lobe holds under 1 % of
 *     S + O (of O for an average, whose S is not kept): a line standing over
 *     a signal whose power lies elsewhere;
 *   MEAS_STATUS_CLIPPED when a frame touched a rail (the figures are then
 *     bounds).
 * The simulated device reads about 7.5 bits: the correction's truncation of
 * its 8-bit codes costs about half a bit.
 *
 * Memory and threads: the FFT (kissfft, single precision; windows and sums in
 * double) and the window are prepared once per thread and length, and kept
 * by that thread for its next call of the same length (about 32 bytes a
 * sample: 32 MiB for the longest record, until the thread ends); calls on
 * several threads at once are safe. The caller's buffers
 * are read or written during the call and never kept.
 *
 * Platforms: built where Debian's kissfft is (Linux); the Windows build of
 * SdkMeasure leaves these calls out (MEAS_HAS_SPECTRUM is 0 there), as does a
 * build configured with SDK_MEASURE_SPECTRUM=OFF (whose CMake target then
 * gives its users MEAS_HAS_SPECTRUM=0). */

#ifndef MEAS_HAS_SPECTRUM
#if defined(_WIN32)
#define MEAS_HAS_SPECTRUM 0
#else
#define MEAS_HAS_SPECTRUM 1
#endif
#endif

/* Ranges of the spectrum's inputs, within which every power and level stays a
 * finite number: sample interval 1e-15 .. 1e9 s, volts/div and full scale
 * 1e-30 .. 1e26 V (MEAS_ERROR_SCALE beyond), samples in volts within
 * +-1e30 V (MEAS_ERROR_NOT_FINITE beyond, as for NaN and infinities). */
#define MEAS_ERROR_LENGTH (-8)     /* a spectrum's count not accepted (see above) */
#define MEAS_ERROR_NOT_FINITE (-9) /* a sample that is NaN, infinite or beyond +-1e30 V */
/* MEAS_ERROR_MISMATCH also: a frame whose settings (count, window, sample
 * interval, full scale) differ from those of the average it is added to. */

#define MEAS_STATUS_NO_FUNDAMENTAL 4 /* no line above the noise to take as the fundamental */

#define MEAS_SPECTRUM_FLOOR_DB (-300.0)

/* Windows (periodic, as for spectra: scipy.signal.get_window's default). */
#define MEAS_WINDOW_RECTANGULAR 0
#define MEAS_WINDOW_HANN 1
#define MEAS_WINDOW_BLACKMAN_HARRIS 2 /* 4 terms, -92 dB side lobes */
#define MEAS_WINDOW_FLAT_TOP 3        /* 5 terms, amplitude within 0.02 dB between bins */
#define MEAS_WINDOW_COUNT 4

typedef struct MeasWindowInfo {
    double coherentGain;  /* mean of the window (its gain for a tone) */
    double noiseBandwidth; /* ENBW in bins: N sum(w^2) / sum(w)^2 */
    double scallopLossDb; /* loss of a tone half-way between bins, dB (> 0) */
    int32_t lobeBins;     /* bins each side of a line that its lobe takes */
    int32_t reserved;
} MeasWindowInfo;
MEAS_STATIC_ASSERT(sizeof(MeasWindowInfo) == 32, "MeasWindowInfo is three doubles and two words");

/* Name of a window ("rectangular", "hann", "blackmanharris", "flattop": the
 * names scipy.signal.get_window takes), null for an unknown one; the window by
 * name (exact, lower case), or MEAS_ERROR_OPTION. Thread-safe. */
MEAS_API const char *MEAS_CALL measWindowName(int32_t window);
MEAS_API int32_t MEAS_CALL measWindowByName(const char *name);

/* A window's gains (for long records). info: written. Returns MEAS_OK,
 * MEAS_ERROR_OPTION or MEAS_ERROR_NULL_POINTER. Thread-safe. */
MEAS_API int32_t MEAS_CALL measWindowInfo(int32_t window, MeasWindowInfo *info);

/* Magnitude units. */
#define MEAS_SPECTRUM_VRMS 0
#define MEAS_SPECTRUM_DBV 1
#define MEAS_SPECTRUM_DBFS 2
#define MEAS_SPECTRUM_V_PER_RTHZ 3
#define MEAS_SPECTRUM_UNIT_COUNT 4

#define MEAS_MAX_HARMONIC 100

typedef struct MeasSpectrumOptions {
    int32_t window;    /* MEAS_WINDOW_..., default MEAS_WINDOW_BLACKMAN_HARRIS (its side
                          lobes lie below an 8-bit converter's noise) */
    int32_t unit;      /* MEAS_SPECTRUM_..., of the magnitudes and the peaks' levels,
                          default MEAS_SPECTRUM_DBFS */
    int32_t harmonics; /* THD counts harmonics 2 .. harmonics, 2 .. MEAS_MAX_HARMONIC,
                          default 10 */
    int32_t reserved;  /* 0 */
} MeasSpectrumOptions;
MEAS_STATIC_ASSERT(sizeof(MeasSpectrumOptions) == 16, "MeasSpectrumOptions is four words");

/* Writes the default options. Returns MEAS_OK or MEAS_ERROR_NULL_POINTER. */
MEAS_API int32_t MEAS_CALL measDefaultSpectrumOptions(MeasSpectrumOptions *options);

/* The longest count 16 .. MEAS_MAX_SAMPLES, at most `count`, that a spectrum
 * takes; 0 when count is below 16. Thread-safe. */
MEAS_API uint32_t MEAS_CALL measSpectrumFitLength(uint32_t count);

/* A record in volts, for samples that are not the converter's codes. */
typedef struct MeasVolts {
    const double *volts;   /* count values, read; finite */
    uint32_t count;        /* see Lengths above */
    uint32_t reserved;     /* 0 */
    double sampleInterval; /* seconds between samples, > 0 */
    double fullScale;      /* V peak-to-peak that dBFS and ENOB refer to, > 0 */
    double railLow;        /* V: a sample at or below railLow, or at or above */
    double railHigh;       /* railHigh, counts as clipped; railLow >= railHigh: none does */
} MeasVolts;

/* One line of the spectrum. */
typedef struct MeasSpectrumPeak {
    double frequency; /* Hz, interpolated between bins from the window's shape */
    double amplitude; /* Vrms, the window's loss between bins made good */
    double level;     /* the amplitude in the options' unit */
    double bin;       /* fractional bin index of the line */
} MeasSpectrumPeak;
MEAS_STATIC_ASSERT(sizeof(MeasSpectrumPeak) == 32, "MeasSpectrumPeak is four doubles");

typedef struct MeasSpectrumResult {
    double binWidth;       /* Hz between bins */
    double fullScale;      /* V peak-to-peak that 0 dBFS refers to */
    uint32_t bins;         /* count/2 + 1 */
    uint32_t frames;       /* frames power-averaged (1 for one record) */
    uint32_t peakCount;    /* peaks written, largest first */
    uint32_t harmonics;    /* harmonics THD counted (one that falls on DC's, the
                              fundamental's or a lower harmonic's lobe is left out) */
    MeasValue frequency;   /* Hz, of the fundamental, interpolated */
    MeasValue amplitude;   /* Vrms, of the fundamental (its lobe's power) */
    MeasValue thd;         /* dBc */
    MeasValue thdPercent;  /* %, of the fundamental's amplitude */
    MeasValue snr;         /* dB */
    MeasValue sinad;       /* dB */
    MeasValue sfdr;        /* dBc */
    MeasValue enob;        /* bits */
} MeasSpectrumResult;
MEAS_STATIC_ASSERT(sizeof(MeasSpectrumResult) == 32 + 8 * 16, "MeasSpectrumResult layout");

/* The spectrum of one trace (codes as everywhere in this header, volts from
 * voltsPerDiv and zeroLevel; full scale 8 divisions; a sample on a rail
 * counts as clipped) or one record in volts.
 * options: null for the defaults. magnitude: `bins` doubles, written, or null
 * with bins 0; otherwise bins must be count/2 + 1 (MEAS_ERROR_SAMPLE_COUNT).
 * peaks: room for peakCapacity lines (the largest, lobes apart, largest
 * first; null with 0 for none). result: written. Returns MEAS_OK or an error
 * (nothing written). Thread-safe. */
MEAS_API int32_t MEAS_CALL measSpectrum(const MeasTrace *trace, const MeasSpectrumOptions *options,
                                        double *magnitude, uint32_t bins, MeasSpectrumPeak *peaks,
                                        uint32_t peakCapacity, MeasSpectrumResult *result);
MEAS_API int32_t MEAS_CALL measSpectrumOfVolts(const MeasVolts *record,
                                               const MeasSpectrumOptions *options,
                                               double *magnitude, uint32_t bins,
                                               MeasSpectrumPeak *peaks, uint32_t peakCapacity,
                                               MeasSpectrumResult *result);

/* A power average over frames: a record the caller keeps, over a buffer the
 * caller owns (power: `bins` doubles, the sum of the frames' power spectra).
 * The first frame added fixes the settings; a frame of other settings is
 * refused with MEAS_ERROR_MISMATCH and changes nothing. Not for two threads at
 * once on the same average. */
typedef struct MeasSpectrumAverage {
    double *power;         /* bins values: the caller's buffer */
    uint32_t bins;         /* its length: count/2 + 1 of the frames */
    uint32_t frames;       /* frames added */
    uint32_t count;        /* settings of the frames, from the first: samples, */
    int32_t window;        /* window, */
    double sampleInterval; /* interval, */
    double fullScale;      /* full scale */
    uint32_t clipped;      /* frames that touched a rail */
    uint32_t fewPeriods;   /* frames mostly in DC's lobe (see the figures' status) */
} MeasSpectrumAverage;

/* Empties an average over `power` (bins doubles, zeroed). Returns MEAS_OK,
 * MEAS_ERROR_NULL_POINTER, or MEAS_ERROR_LENGTH for bins that no accepted
 * count gives. */
MEAS_API int32_t MEAS_CALL measSpectrumAverageReset(MeasSpectrumAverage *average, double *power,
                                                    uint32_t bins);
/* Adds one frame (options: its window; null for the default). Returns MEAS_OK
 * or an error, the average then unchanged. */
MEAS_API int32_t MEAS_CALL measSpectrumAverageAdd(MeasSpectrumAverage *average,
                                                  const MeasTrace *trace,
                                                  const MeasSpectrumOptions *options);
MEAS_API int32_t MEAS_CALL measSpectrumAverageAddVolts(MeasSpectrumAverage *average,
                                                       const MeasVolts *record,
                                                       const MeasSpectrumOptions *options);
/* The averaged spectrum, its peaks and figures, as measSpectrum writes them;
 * options' window must be the frames' (MEAS_ERROR_MISMATCH), an average of no
 * frame gives MEAS_ERROR_SAMPLE_COUNT. The average is not changed. */
MEAS_API int32_t MEAS_CALL measSpectrumAverageResult(const MeasSpectrumAverage *average,
                                                     const MeasSpectrumOptions *options,
                                                     double *magnitude, uint32_t bins,
                                                     MeasSpectrumPeak *peaks,
                                                     uint32_t peakCapacity,
                                                     MeasSpectrumResult *result);

/* measAutoset for a device whose gains the caller read (sdGetChannelLevel):
 * gainWords[0] and [1] are CH1's and CH2's gain words (calibration words 40
 * and 41), from which the framing knows each channel's rails at every zero
 * level it tries (see Rails above), so that a trace on CH2's rail counts as
 * clipped. gainWords null, or a word 0: rails at 0 and 255, as measAutoset. */
MEAS_API int32_t MEAS_CALL measAutosetCalibrated(uint16_t device, ControlData *control,
                                                 ChannelState *channels, const TriggerData *trigger,
                                                 LevelData *levels, uint32_t offsetArg,
                                                 const MeasFrameOptions *options,
                                                 const uint16_t *gainWords, MeasFrameResult *result);

/* ---- Statistics over frames -----------------------------------------------
 *
 * Count, last, mean, minimum, maximum and standard deviation of every
 * quantity of measWaveform over the frames of one channel, as bench scopes
 * show them: a record the caller keeps (no memory of the library's), reset
 * by measStatisticsReset. Only MEAS_STATUS_VALID values enter the count,
 * mean, extremes and deviation (a clipped value is a bound, a noisy one an
 * estimate); every frame is counted under its status. The mean and the
 * deviation are kept by Welford's update, so that many frames of nearly the
 * same value lose no digits. The first frame added fixes the settings (sample
 * count, sample interval, volts/div, zero level, gain word and the options);
 * a frame of other settings is refused with MEAS_ERROR_MISMATCH and changes
 * nothing, as is a frame past 4294967295 (MEAS_ERROR_INDEX): reset and
 * start again. Not for two threads at once on the same record. */

#define MEAS_STATUS_SLOTS 7 /* statuses 0 .. 6 (MEAS_STATUS_VALID .. MEAS_STATUS_NOISE) */

typedef struct MeasStatistic {
    double last;          /* the last frame's value, as measWaveform wrote it */
    double mean;          /* of the valid values; 0 without one */
    double minimum;       /* of the valid values; 0 without one */
    double maximum;
    double deviation;     /* sample standard deviation of the valid values
                             (sum of squared deviations / (count - 1)),
                             0 with fewer than 2 */
    double squares;       /* sum of squared deviations from the mean, for the next frame */
    uint32_t count;       /* valid values taken */
    int32_t lastStatus;   /* the last frame's status */
    uint32_t statuses[MEAS_STATUS_SLOTS]; /* frames by status */
    uint32_t reserved;
} MeasStatistic;
MEAS_STATIC_ASSERT(sizeof(MeasStatistic) == 88, "MeasStatistic is six doubles and ten words");

typedef struct MeasStatistics {
    uint32_t frames;       /* frames added */
    uint32_t count;        /* settings of the frames, from the first: samples, */
    uint16_t zeroLevel;    /* zero level, */
    uint16_t gainWord;     /* gain word, */
    int32_t levelMethod;   /* the options' level method, */
    double hysteresis;     /* and hysteresis, */
    double voltsPerDiv;    /* volts/div, */
    double sampleInterval; /* sample interval */
    MeasStatistic values[MEAS_QUANTITY_COUNT]; /* by MEAS_... index */
} MeasStatistics;
MEAS_STATIC_ASSERT(sizeof(MeasStatistics) == 40 + MEAS_QUANTITY_COUNT * 88,
                   "MeasStatistics is its settings and a statistic a quantity");

/* Empties the record: no frame, every count 0. Returns MEAS_OK or
 * MEAS_ERROR_NULL_POINTER. */
MEAS_API int32_t MEAS_CALL measStatisticsReset(MeasStatistics *statistics);

/* Measures one frame (as measWaveform, options null for the defaults) and
 * adds its values. results: the frame's measurements, written, or null.
 * Returns MEAS_OK, or an error with the record and results unchanged
 * (MEAS_ERROR_MISMATCH: other settings than the first frame's). */
MEAS_API int32_t MEAS_CALL measStatisticsAdd(MeasStatistics *statistics, const MeasTrace *trace,
                                             const MeasOptions *options, MeasResults *results);

/* Adds one frame's value of a single quantity to one statistic (a
 * MeasStatistic of zeros is empty): the phase or the delay between two
 * channels (measPhase), or any value of the caller's, counted and averaged
 * as measStatisticsAdd does its quantities. turn 0: the values are numbers;
 * turn > 0: they are angles of that period (360 for degrees), each taken as
 * its turn nearest the mean so far, so that values about +-180 degrees
 * average to about 180 and their spread is what it is; the mean is kept in
 * (-turn/2, turn/2], the minimum and maximum on the same turn as the mean
 * (so they may lie past +-turn/2), and last as given. Returns MEAS_OK,
 * MEAS_ERROR_NULL_POINTER, MEAS_ERROR_OPTION (turn negative or not finite)
 * or MEAS_ERROR_INDEX (4294967295 values taken), the statistic unchanged on
 * an error. */
MEAS_API int32_t MEAS_CALL measStatisticAdd(MeasStatistic *statistic, const MeasValue *value,
                                            double turn);

#ifdef __cplusplus
}
#endif

#endif /* SDK_MEASURE_H */
