/*
 * SdkSession: one acquisition session of the two-channel scope, in physical
 * units and named choices, over the SDK's exports (SDKVarnokDLL), the
 * measurement library (SdkMeasure) and the recording library (SdkRecording).
 *
 * One header, usable from C89 and C++98 on and from Python's ctypes: plain
 * functions, plain structs, an opaque handle, no callbacks. Every call returns
 * a SES_... code and, when status is not NULL, fills *status with the code, a
 * detail code of the library below (MEAS_..., REC_...) where one answered,
 * and a one-line message that names the setting and the accepted values. A
 * refused call changes nothing.
 *
 * A session:
 *   sesOpen          device search, level range, 64 calibration words, gains
 *   sesSetSettings   volts/div, coupling, position, time/div, record, trigger,
 *                    sweep, display mode, ... (checked; the SDK's records are
 *                    derived from them in one place)
 *   sesAutoset       the framing autoset or the SDK's own; the settings become
 *                    what it chose
 *   sesAcquire       one frame (auto, normal, single sweep) or a reason why
 *                    none came; sesFrameInfo, sesFrameCodes, sesFrameVolts
 *   sesRoll          roll points on the wall clock or the simulated clock
 *   sesTraces        the screen's traces of the last frame or roll
 *   sesMeasure       the measurement library on the last frame or roll
 *   sesRecordStart   every frame or roll point from then on to a file
 *   sesClose
 * What mode ran last, and whether the trigger is armed, is the session's
 * affair: a triggered acquire after a roll re-arms by itself.
 *
 * Threads: a session is used from one thread at a time. The SDK keeps module
 * state (gains, the auto-sweep counter, the interpolation table) that every
 * session of a process shares: two sessions must not run calls at the same
 * time, and a session on device 0 and one on device 1 share the gain table of
 * the SDK as the SDK defines it. The choice tables (sesChoiceCount, ...) and
 * the texts are constant and may be read from any thread.
 *
 * Ownership: the caller's buffers are read or written during the call and
 * never kept; text pointers returned by the library are static.
 *
 * Platforms: everything but recording is built everywhere; where the
 * recording library is not built (Windows), sesRecordStart answers
 * SES_ERR_UNSUPPORTED.
 */
#ifndef SDK_SESSION_H
#define SDK_SESSION_H

#include <stdint.h>

#include "sdk_records.h"

#if defined(_WIN32)
#if defined(SES_BUILDING_LIBRARY)
#define SES_API __declspec(dllexport)
#else
#define SES_API __declspec(dllimport)
#endif
#define SES_CALL __stdcall
#else
#define SES_API __attribute__((visibility("default")))
#define SES_CALL
#endif

#ifdef __cplusplus
extern "C" {
#endif

#define SES_VERSION_MAJOR 1
#define SES_VERSION_MINOR 1

/* ---- Status ------------------------------------------------------------- */

#define SES_OK 0
#define SES_ERR_ARGUMENT 1       /* a null pointer, a size field too small, a bad index */
#define SES_ERR_SETTING 2        /* a setting outside its accepted values */
#define SES_ERR_NO_DEVICE 3      /* the device does not answer a device search */
#define SES_ERR_CALIBRATION 4    /* the calibration could not be read */
#define SES_ERR_DEVICE_GONE 5    /* the device stopped answering */
#define SES_ERR_NO_TRIGGER 6     /* no trigger came within the timeout */
#define SES_ERR_CAPTURE_STUCK 7  /* the trigger came, the capture never completed */
#define SES_ERR_READ_FAILED 8    /* the device answers, but its frames cannot be read */
#define SES_ERR_AUTOSET 9        /* autoset could not run */
#define SES_ERR_MEASURE 10       /* the measurement library refused */
#define SES_ERR_RECORDING 11     /* the recording library refused or a write failed */
#define SES_ERR_STATE 12         /* not now: no frame yet, a recording already open, ... */
#define SES_ERR_UNSUPPORTED 13   /* not built on this platform */
#define SES_ERR_MEMORY 14        /* memory ran out */
#define SES_ERR_DISK_FULL 15     /* the recording's disk is full (detail: REC_ERR_DISK_FULL,
                                    or REC_ERR_FAILED after it); the files keep
                                    what was written before */
#define SES_STATUS_CODE_COUNT 16

#define SES_MESSAGE_CHARS 512

typedef struct SesStatus {
    int32_t code;    /* SES_... */
    int32_t detail;  /* the code of the library below (MEAS_..., REC_...), else 0 */
    char message[SES_MESSAGE_CHARS]; /* one line; "" after SES_OK */
} SesStatus;

/* "SES_ERR_NO_TRIGGER"; "unknown" for other values. Thread-safe. */
SES_API const char *SES_CALL sesStatusName(int32_t code);
/* A short English text for every code ("no trigger came within the
 * timeout"); never null. Thread-safe. */
SES_API const char *SES_CALL sesStatusText(int32_t code);

/* ---- Named choices ------------------------------------------------------ */

/* The settings with a fixed set of values. Each has a table of choices,
 * the one table every front end reads (command line, JSON, page, metadata). */
#define SES_SETTING_DISPLAY_MODE 0
#define SES_SETTING_VOLTS_PER_DIV 1
#define SES_SETTING_COUPLING 2
#define SES_SETTING_TIME_PER_DIV 3
#define SES_SETTING_RECORD_LENGTH 4
#define SES_SETTING_INTERPOLATION 5
#define SES_SETTING_TRIGGER_SOURCE 6
#define SES_SETTING_SLOPE 7
#define SES_SETTING_SWEEP 8
#define SES_SETTING_DRAW_STYLE 9      /* the screen's: vector or dots */
#define SES_SETTING_AUTOSET 10        /* which autoset sesAutoset runs */
#define SES_SETTING_RECORD_FORMAT 11  /* the recording's file format */
#define SES_SETTING_COUNT 12

/* Values of the settings (SesChoice.value). */
#define SES_MODE_YT 0
#define SES_MODE_XY 1
#define SES_MODE_ROLL 2
#define SES_COUPLING_DC 0
#define SES_COUPLING_AC 1
#define SES_COUPLING_GND 2
#define SES_INTERPOLATION_HOLD 0
#define SES_INTERPOLATION_LINEAR 1
#define SES_INTERPOLATION_SINC 2
#define SES_SOURCE_CH1 0
#define SES_SOURCE_CH2 1
#define SES_SLOPE_RISING 0
#define SES_SLOPE_FALLING 1
#define SES_SWEEP_AUTO 0
#define SES_SWEEP_NORMAL 1
#define SES_SWEEP_SINGLE 2
#define SES_DRAW_VECTOR 0
#define SES_DRAW_DOT 1
#define SES_AUTOSET_FIT 0  /* the framing autoset (sdk_session_framing.h) */
#define SES_AUTOSET_SDK 1  /* the SDK's own sdAutoset */
#define SES_FORMAT_SIGROK 0
#define SES_FORMAT_HDF5 1
#define SES_FORMAT_CSV 2

typedef struct SesChoice {
    const char *token;    /* typed on a command line: "500mV", "ac", "sin(x)/x" */
    const char *label;    /* on the screen: "500 mV", "AC", "sin(x)/x" (UTF-8) */
    const char *jsonName; /* in JSON and metadata: "500mV", "ac", "sinc" */
    int32_t value;        /* SES_... value; for volts/div and time/div the index */
    uint16_t word;        /* the word the SDK (or library) takes for it */
    uint16_t reserved;
    double number;        /* volts/div, seconds/div, samples; else 0 */
} SesChoice;

/* The setting's name, as messages and the JSON name it: "coupling",
 * "volts/div", ...; null for an unknown setting. Thread-safe. */
SES_API const char *SES_CALL sesSettingName(int32_t setting);
/* Rows of a setting's table (an alias row shares the value of the row before
 * it, e.g. "sin(x)/x" after "sinc"); 0 for an unknown setting. Thread-safe. */
SES_API int32_t SES_CALL sesChoiceCount(int32_t setting);
/* Row index of setting's table into *choice. SES_OK or SES_ERR_ARGUMENT. */
SES_API int32_t SES_CALL sesGetChoice(int32_t setting, int32_t index, SesChoice *choice);
/* The row whose token is text (exact), or whose value is value when text is
 * null. SES_OK, or SES_ERR_SETTING with the accepted tokens in status. */
SES_API int32_t SES_CALL sesFindChoice(int32_t setting, const char *text, int32_t value,
                                       SesChoice *choice, SesStatus *status);

/* ---- Settings ----------------------------------------------------------- */

typedef struct SesChannelSettings {
    int32_t enabled;     /* 0 off, 1 on */
    int32_t coupling;    /* SES_COUPLING_... */
    double voltsPerDiv;  /* a value of the series 0.01 .. 5 V (1-2-5) */
    double positionDiv;  /* 0 V line, divisions above the centre line, -4 .. 4 */
} SesChannelSettings;

typedef struct SesSettings {
    uint32_t size;                   /* sizeof(SesSettings): set by the caller */
    int32_t displayMode;             /* SES_MODE_... */
    SesChannelSettings channels[2];  /* CH1, CH2 */
    double secondsPerDiv;            /* a value of the time-base series, 4 ns .. 0.4 s */
    uint32_t recordLength;           /* 10240 or 32768 samples */
    int32_t interpolation;           /* SES_INTERPOLATION_... (time bases 4 ns .. 40 ns) */
    int32_t triggerSource;           /* SES_SOURCE_... */
    int32_t slope;                   /* SES_SLOPE_... */
    double triggerLevelV;            /* volts on the source's scale, -50 .. 50 */
    uint32_t triggerPositionPercent; /* 0 .. 100 of the record before the trigger */
    int32_t sweep;                   /* SES_SWEEP_... */
    int32_t softTrigger;             /* 1: find the trigger in the 32768-sample record */
    int32_t reserved;
} SesSettings;

/* The defaults: Y-T, both channels on at 1 V/div DC, position 0, 100 us/div,
 * 10240 samples, sin(x)/x, CH1 rising at 0 V, 50 %, auto sweep. size set. */
SES_API int32_t SES_CALL sesDefaultSettings(SesSettings *settings);

/* Checks settings (a struct of at least the version-1 size) against the
 * tables: a volts/div or time/div between two steps is refused naming the
 * nearest steps; the soft trigger needs 32768 samples and a triggered mode;
 * X-Y needs both channels on. SES_OK or SES_ERR_SETTING; writes nothing. */
SES_API int32_t SES_CALL sesCheckSettings(const SesSettings *settings, SesStatus *status);

/* ---- The SDK's records of a setting -------------------------------------- */

/* What the settings come to in the SDK's words: its records as sent to the
 * device, the indices, and the trigger level as a code. */
typedef struct SesRecords {
    uint32_t size;
    uint16_t voltDiv[2];        /* volts/div index 0..8 */
    uint16_t zeroLevel[2];      /* LevelData zero levels: 0 V at code 255 - zeroLevel */
    uint16_t timeDiv;           /* time-base index 0..24 */
    uint16_t triggerLevelCode;  /* 0..255 on the source's scale */
    int32_t triggerLevelClamped;/* 1: the level lay beyond the screen, held at its edge */
    ControlData control;
    TriggerData trigger;
    LevelData levels;
    uint16_t coupling[2];       /* sdSetVoltageAndCoupling's coupling words */
    double sampleRateHz;        /* of a frame, both channels captured */
    double secondsPerDiv;       /* the SDK's time per division of timeDiv */
} SesRecords;

/* The records of settings (checked first). SES_OK or SES_ERR_SETTING. */
SES_API int32_t SES_CALL sesDeriveRecords(const SesSettings *settings, SesRecords *records,
                                          SesStatus *status);

/* ---- Session ------------------------------------------------------------ */

typedef struct SesSession SesSession;

/* Where the session takes its time from. */
#define SES_TIMING_WALL 0    /* the wall clock: polls every millisecond until
                                the timeout, roll points as real time passes */
#define SES_TIMING_DEVICE 1  /* the simulated device's instant timing: polls
                                without waiting (at most 20000 a frame), and a
                                roll advances the device's clock one point
                                interval per point */

typedef struct SesOpenOptions {
    uint32_t size;     /* sizeof(SesOpenOptions) */
    uint16_t device;   /* 0..3 */
    uint16_t reserved;
    int32_t timing;    /* SES_TIMING_... */
    int32_t reserved2;
} SesOpenOptions;

/* Finds the device, prepares its level ranges and reads its 64 calibration
 * words (the SDK keeps words 40 and 41 as gains), with the default settings.
 * *session: written, NULL on failure. SES_OK, SES_ERR_NO_DEVICE or
 * SES_ERR_CALIBRATION. Nothing is sent to the device beyond that. */
SES_API int32_t SES_CALL sesOpen(const SesOpenOptions *options, SesSession **session,
                                 SesStatus *status);
/* Closes a recording still open (every frame written) and frees the session;
 * NULL is ignored. SES_OK or the recording's error. */
SES_API int32_t SES_CALL sesClose(SesSession *session, SesStatus *status);

#define SES_CALIBRATION_WORDS 64
/* The 64 calibration words read at open (words: 64, written). */
SES_API int32_t SES_CALL sesCalibration(const SesSession *session, uint16_t *words);

/* Takes new settings (checked; refused ones change nothing). They reach the
 * device at the next acquire or roll. */
SES_API int32_t SES_CALL sesSetSettings(SesSession *session, const SesSettings *settings,
                                        SesStatus *status);
/* The session's settings (after autoset: what it chose) and their records.
 * settings->size, records->size: set by the caller; either may be NULL. */
SES_API int32_t SES_CALL sesGetSettings(const SesSession *session, SesSettings *settings,
                                        SesRecords *records);

/* Sends the settings to the device now: volts/div and couplings, positions,
 * time base and trigger, filters, and in a triggered mode a capture started
 * and armed. sesAcquire and sesRoll do it themselves where the settings
 * changed; a front end calls it to make a change take effect at once. */
SES_API int32_t SES_CALL sesApply(SesSession *session, SesStatus *status);

/* ---- Frames ------------------------------------------------------------- */

/* Takes one frame in the settings' sweep (a Y-T or X-Y mode): sends settings
 * that changed, starts and arms a capture where none is armed (after a roll,
 * too), and polls sdGetData until a frame comes. timeoutSeconds: wall-clock
 * bound; 0: three record durations + 20 s on the wall clock, 20000 polls in
 * SES_TIMING_DEVICE (where a timeout above 0 bounds the polls too).
 * Whether the device still answers is checked every 100 polls and after the
 * frame. SES_OK, or SES_ERR_DEVICE_GONE, SES_ERR_NO_TRIGGER,
 * SES_ERR_CAPTURE_STUCK, SES_ERR_READ_FAILED, SES_ERR_STATE (roll mode);
 * after an error the last frame is no longer readable: never a stale one. */
SES_API int32_t SES_CALL sesAcquire(SesSession *session, double timeoutSeconds,
                                    SesStatus *status);

typedef struct SesFrameInfo {
    uint32_t size;
    uint32_t recordLength;        /* samples per channel */
    uint32_t triggerIndex;        /* the sample on the trigger */
    int32_t forced;               /* 1: the device's trigger was forced (auto sweep) */
    uint64_t number;              /* frames acquired since open, from 1 */
    int64_t utcNanoseconds;       /* when the frame came, ns since 1970 UTC */
    double monotonicSeconds;      /* since open */
    double sampleIntervalSeconds; /* between samples of the frame */
    uint32_t polls;               /* sdGetData calls this frame took */
    int32_t softTriggerApplied;   /* 1: the traces are aligned on a found crossing */
    uint32_t softTriggerIndex;    /* the crossing's record index */
    int32_t reserved;
    SesSettings settings;         /* the settings it was taken with */
} SesFrameInfo;

/* The last frame's facts. SES_ERR_STATE when there is none. */
SES_API int32_t SES_CALL sesFrameInfo(const SesSession *session, SesFrameInfo *info);
/* One channel's calibrated frame in codes (0..255): count words, at least
 * the record length (SDK_FRAME_BUFFER_WORDS always suffices), written. */
SES_API int32_t SES_CALL sesFrameCodes(const SesSession *session, int32_t channel,
                                       uint16_t *codes, uint32_t count);
/* The same frame in volts, and (times may be NULL) each sample's time in
 * seconds from the trigger sample. count >= the record length. */
SES_API int32_t SES_CALL sesFrameVolts(const SesSession *session, int32_t channel,
                                       double *volts, double *times, uint32_t count);

/* ---- Roll --------------------------------------------------------------- */

/* Takes `points` roll points (1 .. 10^9) in roll mode: each reads the live
 * signal (sdGetScrollData) when 1/50 division has passed on the session's
 * clock. The device's answers are checked after every point. SES_OK,
 * SES_ERR_DEVICE_GONE, SES_ERR_READ_FAILED (100 readouts in a row failed),
 * SES_ERR_STATE (not roll mode). A change of settings restarts the roll. */
SES_API int32_t SES_CALL sesRoll(SesSession *session, uint32_t points, SesStatus *status);

#define SES_ROLL_POINTS 501
#define SES_ROLL_DISPLAY_POINTS 500
typedef struct SesRollState {
    uint32_t size;
    uint32_t pointsTaken;          /* since the roll started */
    double pointIntervalSeconds;   /* 1/50 division */
    uint16_t codes[2][SES_ROLL_POINTS]; /* word 500 the newest; 300 where no point yet */
    /* From version 1.1 (a caller's smaller size gets the fields above only):
     * peak detect. Each point's envelope: the least and the largest sample
     * of the frame read for it over the point's interval (the frame's
     * samples from the newest back one point interval, envelopeSamples of
     * them; the point itself among them); a grounded channel's is its roll
     * word; 300 where no point yet. */
    uint16_t minimum[2][SES_ROLL_POINTS];
    uint16_t maximum[2][SES_ROLL_POINTS];
    /* The screen's roll trace: 250 (min, max) pairs in time order, each the
     * envelope of two points (words 1..500), for sdDisplayData; 300 where a
     * column has no point yet. A signal faster than the points shows as a
     * band, and a glitch between two points stays on the screen. */
    uint16_t display[2][SES_ROLL_DISPLAY_POINTS];
    uint32_t envelopeSamples;      /* frame samples in each point's envelope */
    /* 1 where the points cannot hold the signal: over the points taken (up
     * to 501), a point's envelope spans on average more than half of the
     * envelopes' whole range, which the points alone cannot show (fewer than
     * about 4 points a period). sesMeasure then gives every value of that
     * channel's points MEAS_STATUS_RESOLUTION. */
    int32_t pointsAlias[2];
} SesRollState;
/* The roll so far: points taken since it started, the point interval, both
 * channels' 501 roll words (all gaps before the first point), their
 * envelopes and the screen's roll trace. roll->size: at least the first
 * version's (2024 bytes); what fits of this version is written. */
SES_API int32_t SES_CALL sesRollInfo(const SesSession *session, SesRollState *roll);

/* ---- The screen's traces ------------------------------------------------- */

#define SES_DISPLAY_POINTS 500
#define SES_XY_POINTS 501
typedef struct SesTraces {
    uint32_t size;
    int32_t enabled[2];
    uint16_t display[2][SES_DISPLAY_POINTS]; /* 250 (min, max) pairs; Y-T */
    uint16_t xy[2][SES_XY_POINTS];           /* X-Y points: CH1 x, CH2 y */
} SesTraces;

/* Builds the traces of the last frame as the screen shows them: a grounded
 * channel's ground line, the soft-trigger or trigger-window cut of a long
 * record, the reconstruction (sdChannelDataBuffer) and the decimation
 * (sdGetDisplayData), and 501 X-Y points over the frame. SES_ERR_STATE
 * without a frame. */
SES_API int32_t SES_CALL sesTraces(SesSession *session, SesTraces *traces, SesStatus *status);
/* The reconstructed trace of a channel after sesTraces: count >= 32768,
 * written; *written: the entries that hold the trace (32768 or 10240). */
SES_API int32_t SES_CALL sesTraceCodes(const SesSession *session, int32_t channel,
                                       uint16_t *codes, uint32_t count, uint32_t *written);

/* ---- Autoset ------------------------------------------------------------ */

#define SES_AUTOSET_KEEP_CH1_POSITION 1u  /* CH1's position stays */
#define SES_AUTOSET_KEEP_CH2_POSITION 2u  /* CH2's position stays */
#define SES_AUTOSET_KEEP_POSITIONS 3u     /* both positions stay */
#define SES_AUTOSET_KEEP_TRIGGER_LEVEL 4u /* the trigger level stays */

/* Per channel, what autoset found for the channel alone (the framing
 * autoset's report; for the SDK's, its ChannelState and levels); the
 * session's settings hold what it applies from that. outcome as the
 * measurement library names it (MEAS_FRAME_...: 0 framed, 1 disabled, 2 no
 * signal, 3 DC only, 4 clipped, 5 no period, 6 off centre); the SDK's
 * autoset gives 0 where it found a signal, 1 for a channel that is off, 2
 * where it found none. */
typedef struct SesAutosetChannel {
    int32_t outcome;
    int32_t foundSignal;     /* 1: autoset found a signal on it */
    double voltsPerDiv;      /* chosen */
    double positionDiv;      /* chosen (framing: centres the trace) */
    double secondsPerDiv;    /* the time base that frames this channel alone */
    double peakToPeak;       /* V (framing only; else 0) */
    double mean;             /* V */
    double frequency;        /* Hz, 0 without a period */
    double divisionsTall;
    double periodsOnScreen;
    uint16_t voltDiv;        /* index */
    uint16_t zeroLevel;      /* LevelData word */
    uint16_t timeDiv;        /* index */
    uint16_t reserved;
} SesAutosetChannel;

typedef struct SesAutosetResult {
    uint32_t size;
    int32_t kind;                  /* SES_AUTOSET_... */
    SesAutosetChannel channel[2];
    double secondsPerDiv;          /* the time base set */
    double triggerLevelV;          /* the trigger level set */
    int32_t triggerLevelChosen;    /* 1: autoset chose it (else it stayed) */
    uint32_t captures;             /* the framing's own captures */
    uint16_t timeDiv;
    uint16_t reserved[3];
} SesAutosetResult;

/* Runs autoset (kind SES_AUTOSET_...) on the enabled channels, from neutral
 * levels and time base 12, and makes the session's settings what it chose:
 * volts/div per channel, the time base, and, unless flags keep them, the
 * framed channels' positions and the trigger level at the middle of the
 * trigger channel's trace. Channels without a signal keep 1 V/div.
 * The time base: each channel's result holds the one that frames it alone.
 * The framing autoset shows the time base of a channel that framed itself (a
 * regular period): the trigger channel's where it did, else the other's, and
 * the trigger source moves to that channel; where neither did, the trigger
 * channel's where it found a signal, else the other's. The SDK's autoset
 * shows the trigger channel's where it found a signal, else the other's.
 * Not in roll mode (SES_ERR_STATE). result may be NULL. SES_OK or
 * SES_ERR_AUTOSET. */
SES_API int32_t SES_CALL sesAutoset(SesSession *session, int32_t kind, uint32_t flags,
                                    SesAutosetResult *result, SesStatus *status);
/* The last autoset's result. SES_ERR_STATE when none ran since open. */
SES_API int32_t SES_CALL sesAutosetInfo(const SesSession *session, SesAutosetResult *result);

/* ---- Measurements -------------------------------------------------------- */

/* One value and its status, laid out as the measurement library's MeasValue
 * (sdk_measure.h): status 0 valid, 1 clipped, 2 too few periods, 3 no signal,
 * 4 below the time resolution, 5 not resolved under the noise. */
typedef struct SesValue {
    double value;
    int32_t status;
    int32_t reserved;
} SesValue;

#define SES_QUANTITY_COUNT 21 /* indexed as the measurement library's MEAS_... */

typedef struct SesMeasurement {
    uint32_t size;
    int32_t channel;
    uint16_t minCode;       /* over the measured samples */
    uint16_t maxCode;
    int32_t clipped;        /* a sample on one of the channel's rails (sdk_measure.h: measChannelRails) */
    double vpp;             /* (max - min) codes at the channel's volts/div */
    uint32_t samples;       /* measured: the frame from sample 2, or the roll points */
    int32_t reserved;
    double sampleIntervalSeconds;
    SesValue values[SES_QUANTITY_COUNT];
} SesMeasurement;

/* Measures a channel of the last frame (samples 2 on: 0 and 1 are copies of
 * 2) or of the roll points taken (up to 501). SES_OK, SES_ERR_STATE
 * (nothing taken, or the channel is off); when the library finds nothing to
 * measure every value says no signal. */
SES_API int32_t SES_CALL sesMeasure(const SesSession *session, int32_t channel,
                                    SesMeasurement *measurement, SesStatus *status);
/* Delay and phase of CH2 against CH1 on the last frame. */
SES_API int32_t SES_CALL sesMeasurePhase(const SesSession *session, SesValue *delay,
                                         SesValue *phase, SesStatus *status);

/* ---- Recording ---------------------------------------------------------- */

/* A text item the caller adds to the recording's metadata ("program",
 * "ch1.signal"): keys of letters, digits, '_', '.', '-'. */
typedef struct SesMetadataItem {
    const char *key;
    const char *value;
} SesMetadataItem;

#define SES_RECORD_REPLACE 1u        /* replace files of an earlier recording */
#define SES_RECORD_SIGROK_TRIGGER 2u /* sigrok: a logic channel TRIG on the trigger sample */

typedef struct SesRecordOptions {
    uint32_t size;
    int32_t format;          /* SES_FORMAT_... */
    uint32_t flags;          /* SES_RECORD_... */
    uint32_t queueFrames;    /* frames a writer thread may fall behind; 0 writes in the call */
    const SesMetadataItem *extra; /* extraCount items after the session's own, or NULL */
    uint32_t extraCount;
    int32_t reserved;
} SesRecordOptions;

/* Opens a recording at path with the session's settings: from then on every
 * frame that sesAcquire takes, or every roll point (in blocks of 500), is
 * written. The metadata is one layout whoever records: mode, timebase,
 * sample_rate (the samples per second in the files: in roll mode the roll
 * points'), record_length, trigger.source (CH1/CH2), trigger.slope,
 * trigger.level (the level the frames are taken at), trigger.position_percent,
 * sweep, interpolation, autoset, timing, calibration.ch1_gain_word,
 * calibration.ch2_gain_word, and per enabled channel chN.vdiv, chN.coupling,
 * chN.zero_code (the 0 V line in codes from the bottom, 0 .. 255, the files'
 * zero_code); then the caller's extra items. All 64 calibration words go
 * with it. Settings cannot change while it is open (SES_ERR_STATE). While it
 * is open, sesAcquire and sesRoll return SES_ERR_DISK_FULL when the disk
 * fills up and SES_ERR_RECORDING for another write error; the recording has
 * then stopped (sesRecordStop closes it with what it kept).
 * SES_OK, SES_ERR_RECORDING (detail: REC_...), SES_ERR_DISK_FULL,
 * SES_ERR_STATE, SES_ERR_UNSUPPORTED. */
SES_API int32_t SES_CALL sesRecordStart(SesSession *session, const char *path,
                                        const SesRecordOptions *options, SesStatus *status);

typedef struct SesRecordSummary {
    uint32_t size;
    int32_t failed;          /* 1 once a write failed: the recording stopped */
    uint64_t framesWritten;  /* frames, or roll blocks */
    uint64_t framesMissed;
    uint64_t bytesWritten;
    uint64_t filesWritten;
    uint64_t pointsTaken;    /* roll points given to the recording */
    /* Since 1.1 (a size up to pointsTaken gets the fields above alone): */
    uint64_t framesLost;     /* frames or roll blocks taken but not in the files
                                because a write failed (the disk filled up) */
    uint64_t pointsWritten;  /* roll points in the files */
    double seconds;          /* from sesRecordStart to now (to the stop) */
    double framesPerSecond;  /* frames (roll: points) taken per second of it */
} SesRecordSummary;

/* The totals so far. SES_ERR_STATE when no recording is open. */
SES_API int32_t SES_CALL sesRecordProgress(const SesSession *session, SesRecordSummary *summary);
/* Writes what is left (a roll's partial block), closes the files and
 * reports the totals (summary may be NULL). Returns the recording's first
 * error, if any, its message saying what the files kept (SES_ERR_DISK_FULL:
 * "disk full: the recording keeps the 12 frames written before it ...").
 * SES_ERR_STATE when no recording is open. */
SES_API int32_t SES_CALL sesRecordStop(SesSession *session, SesRecordSummary *summary,
                                       SesStatus *status);

#ifdef __cplusplus
}
#endif

#endif /* SDK_SESSION_H */
