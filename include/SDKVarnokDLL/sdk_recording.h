/*
 * SdkRecording: every frame of a run to disk, in files that sigrok, HDF5 and
 * CSV tools open as they are.
 *
 * Usable from C, C++ and Python's ctypes: plain C types, one opaque object
 * (RecRecorder) that the caller opens and closes, and a status beside every
 * result. Every function returns a REC_... code and, when status is not NULL,
 * fills *status with the code, the system's error number, the path concerned
 * and a one-line message. The library keeps no pointer the caller passed in
 * beyond the call; frames are copied before Submit returns.
 *
 * A recording: recRecorderOpen with the run (channels and their scale, sample
 * interval, samples per frame, settings and calibration as text metadata),
 * then recRecorderSubmit for each frame in acquisition order, then
 * recRecorderClose, which writes everything still queued, closes the files
 * valid and reports the totals. A recorder is used by one thread at a time;
 * different recorders are independent (HDF5 calls are serialised inside the
 * library).
 *
 * Files and formats (path is the name the caller gives):
 * Formats this build cannot write (on Windows: sigrok session files and HDF5,
 * for want of libzip and libhdf5 there) are refused by recRecorderOpen with
 * REC_ERR_FORMAT and a message naming the formats it writes.
 *
 *  - REC_FORMAT_CSV: path holds one row per sample of every frame:
 *    "frame,time_s,CH1_V,CH2_V" (a column per enabled channel), time relative
 *    to the frame's trigger sample, volts with 9 significant digits. Beside it,
 *    STEM.frames.csv (path without its .csv) holds a row per frame: frame
 *    number, UTC time, UTC nanoseconds, monotonic seconds from the start,
 *    trigger index, samples; and STEM.meta.json the run's metadata. Frames
 *    are appended whole; after a write error both CSV files are cut back to
 *    the last complete frame.
 *  - REC_FORMAT_SIGROK: one session file per frame (a sigrok session holds
 *    one capture at one sample rate), STEM-NNNNNN.sr with the frame number
 *    in six or more digits: version 2, analog channels as little-endian
 *    float32 volts, the sample rate, channel names (with
 *    REC_OPEN_SIGROK_TRIGGER also a logic channel TRIG that is high on the
 *    trigger sample alone); a member recording.ini holds the frame's number,
 *    times, trigger index, scale and the run's metadata. Each file appears
 *    whole or not at all. The sample rate is the interval's reciprocal
 *    rounded to whole hertz (at least 1 Hz).
 *  - REC_FORMAT_HDF5: path holds datasets /CH1, /CH2 (frames x samples, raw
 *    codes, uint16) with the scale as attributes (volts_per_code, zero_code,
 *    units), one-row-per-frame datasets /frame_number, /utc_ns,
 *    /monotonic_s, /trigger_index, and the run's metadata, sample interval
 *    and calibration as attributes of the root group. The file is flushed
 *    after every frame. While it is written, a close reserve of disk space
 *    (64 KiB and one frame) is held in a hidden file .NAME.XXXXXXXXXXXX.part
 *    beside it: opening fails when there is no room for it, a frame that
 *    would not fit on the disk (its codes and 64 KiB) is refused with
 *    REC_ERR_DISK_FULL before HDF5 writes it, the message naming the room
 *    needed, free and held back, and the reserve is given back so that HDF5
 *    can close the file. After a
 *    write error the datasets are cut back to the frames written and the file
 *    is closed; if HDF5 still cannot close it valid, the file is removed and
 *    the status says so.
 *
 * A stream (REC_LAYOUT_STREAM, roll mode) is one capture: CSV rows
 * "sample,time_s,CH1_V,CH2_V" with the time from the stream's first sample
 * and a row per block in STEM.frames.csv; HDF5 one-dimensional /CH1, /CH2
 * with per-block /block_number, /utc_ns, /monotonic_s, /first_sample; sigrok
 * session files of 30000 samples each (the last one shorter), each written
 * whole once complete: the first at path itself, part N at STEM-NNNNNN.sr
 * (a short stream is one file at path). Each part's recording.ini names its
 * part, first_sample and samples, and the last one's also parts,
 * stream_samples and frames_missed; blocks.csv lists the part's blocks. After
 * a write error the complete parts stay; the blocks of the part under way
 * are lost (framesLost).
 *
 * A full disk (ENOSPC, EDQUOT) is REC_ERR_DISK_FULL, with the frames kept and
 * lost in the message of recRecorderClose ("disk full: the recording keeps
 * the 12 frames written before it (1 lost); cannot write ...").
 *
 * No file of the caller is replaced: opening fails with REC_ERR_EXISTS when
 * a file the recording would write already exists (for sigrok: any
 * STEM-digits.sr, and for a stream also path), unless REC_OPEN_REPLACE is given; then the CSV and HDF5
 * files are removed at the open and each sigrok file is replaced once its new
 * content is complete. For sigrok the open also removes the earlier
 * recording's STEM-NNNNNN.sr (the names this library gives, six or more
 * digits; files and links, never a folder) and, for a recording of frames,
 * path itself where it is a stream's first part that this library wrote, so
 * that no frame or part of an older, longer recording is left beside the new
 * one; other files stay.
 *
 * Interruption (Ctrl-C, SIGTERM): set a flag in the signal handler and call
 * recRecorderClose from ordinary code; it keeps every complete frame. None of
 * these functions may be called from a signal handler.
 */
#ifndef SDK_RECORDING_H
#define SDK_RECORDING_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#if defined(REC_BUILDING_LIBRARY)
#define REC_API __declspec(dllexport)
#else
#define REC_API __declspec(dllimport)
#endif
#elif defined(REC_BUILDING_LIBRARY)
#define REC_API __attribute__((visibility("default")))
#else
#define REC_API
#endif

#ifdef __cplusplus
#define REC_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
extern "C" {
#else
#define REC_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif

/* ---- Results ------------------------------------------------------------ */

#define REC_OK 0
#define REC_ERR_ARGUMENT 1  /* bad argument; nothing was changed or written */
#define REC_ERR_EXISTS 2    /* a file the recording would write exists */
#define REC_ERR_IO 3        /* a write, open or close failed: see path, sysErrno */
#define REC_ERR_MEMORY 4    /* memory ran out */
#define REC_ERR_FAILED 5    /* the recording stopped at an earlier error */
#define REC_ERR_MISSED 6    /* the writer is behind: this frame was not written */
#define REC_ERR_FORMAT 7    /* the format library refused (message says why) */
#define REC_ERR_DISK_FULL 8 /* the disk (or the user's quota) is full: sysErrno is
                               ENOSPC or EDQUOT; the files keep every frame
                               written before it, and the message says how many */

#define REC_PATH_CHARS 4096
#define REC_MESSAGE_CHARS 1024

typedef struct RecStatus {
    int32_t code;                   /* REC_... */
    int32_t sysErrno;               /* errno of the failing system call, else 0 */
    char path[REC_PATH_CHARS];      /* the file concerned, or "" */
    char message[REC_MESSAGE_CHARS];/* one line, with the path and the system's message */
} RecStatus;

/* ---- The run ------------------------------------------------------------ */

#define REC_FORMAT_CSV 1
#define REC_FORMAT_SIGROK 2
#define REC_FORMAT_HDF5 3

#define REC_CHANNELS 2
#define REC_CHANNEL_NAME_CHARS 16

/* Open flags. */
#define REC_OPEN_REPLACE 1u         /* replace files that already exist */
#define REC_OPEN_SIGROK_TRIGGER 2u  /* sigrok: a logic channel TRIG marks the
                                       trigger sample (sigrok-cli 0.7.2's CSV
                                       export then shifts the analog columns) */

/* One channel: volts = (code - zeroCode) * voltsPerCode. */
typedef struct RecChannel {
    int32_t enabled;                     /* 0: not recorded, codes not read */
    char name[REC_CHANNEL_NAME_CHARS];   /* "CH1"; letters, digits, _ and - */
    double voltsPerCode;                 /* > 0, finite */
    double zeroCode;                     /* the code of 0 V, finite */
} RecChannel;

/* One text item of the run's metadata: settings, calibration, device. */
typedef struct RecMetadataItem {
    const char *key;    /* letters, digits, '_', '.', '-'; unique */
    const char *value;  /* UTF-8 text without control characters */
} RecMetadataItem;

/* Layouts. */
#define REC_LAYOUT_FRAMES 0  /* triggered frames, each samplesPerFrame samples */
#define REC_LAYOUT_STREAM 1  /* one continuous stream (roll mode), submitted
                                in blocks of 1 .. samplesPerFrame samples */

typedef struct RecRun {
    int32_t format;                 /* REC_FORMAT_... */
    uint32_t flags;                 /* REC_OPEN_... */
    int32_t layout;                 /* REC_LAYOUT_... */
    int32_t reserved;               /* 0 */
    RecChannel channels[REC_CHANNELS];
    double sampleIntervalSeconds;   /* > 0, finite */
    uint32_t samplesPerFrame;       /* 1 .. REC_MAX_SAMPLES_PER_FRAME; a
                                       stream's largest block */
    uint32_t queueFrames;           /* 0: Submit writes before it returns;
                                       else frames queued for a writer thread */
    const RecMetadataItem *metadata;/* metadataCount items, or NULL */
    size_t metadataCount;
    const uint16_t *calibration;    /* the device's calibration words, or NULL */
    size_t calibrationCount;
} RecRun;

#define REC_MAX_SAMPLES_PER_FRAME (1u << 24)
#define REC_MAX_METADATA_ITEMS 256u
#define REC_MAX_METADATA_CHARS 4096u  /* each key and each value */
#define REC_MAX_CALIBRATION_WORDS 4096u
#define REC_MAX_QUEUE_FRAMES 65536u

/* One frame as acquired (a stream: one block of consecutive samples). */
typedef struct RecFrame {
    uint64_t frameNumber;          /* the caller's count, increasing; gaps show
                                      missed frames */
    int64_t utcNanoseconds;        /* acquisition time, ns since 1970-01-01 UTC
                                      (a stream block: of its first sample) */
    double monotonicSeconds;       /* seconds since the recording started */
    uint32_t triggerIndex;         /* the sample on the trigger, < samplesPerFrame;
                                      a stream: 0 */
    uint32_t sampleCount;          /* frames: 0 or samplesPerFrame; a stream
                                      block: 1 .. samplesPerFrame */
    const uint16_t *codes[REC_CHANNELS]; /* sampleCount words each, for every
                                            enabled channel */
} RecFrame;

/* Totals of a recording so far. */
typedef struct RecSummary {
    uint64_t framesWritten;   /* complete frames in the files */
    uint64_t framesMissed;    /* frames refused because the writer was behind */
    uint64_t framesQueued;    /* taken, not yet written */
    uint64_t bytesWritten;    /* bytes in the recording's files */
    uint64_t filesWritten;    /* files made (sigrok: one per frame) */
    int32_t failed;           /* 1 once a write failed: the recording stopped */
    uint32_t framesLost;      /* taken but not in the files because a write
                                 failed: the frame under way and those queued
                                 behind it (not counted in framesMissed) */
} RecSummary;

REC_STATIC_ASSERT(sizeof(RecChannel) == 40, "RecChannel layout");
REC_STATIC_ASSERT(sizeof(RecSummary) == 48, "RecSummary layout");
REC_STATIC_ASSERT(sizeof(RecFrame) == 32 + REC_CHANNELS * sizeof(const uint16_t *), "RecFrame layout");

typedef struct RecRecorder RecRecorder;

/* ---- Recording ---------------------------------------------------------- */

/* Checks run, creates the files of the recording at path (their names: see
 * above) and returns the recorder in *recorder. On any failure *recorder is
 * NULL, no file is left behind, and nothing existing was changed. The
 * monotonic clock of recRecorderSubmitNow starts here. */
REC_API int recRecorderOpen(const char *path, const RecRun *run, RecRecorder **recorder,
                            RecStatus *status);

/* Takes one frame: checks it (REC_ERR_ARGUMENT, nothing recorded), copies it,
 * and writes it (queueFrames 0) or queues it for the writer thread. With a
 * full queue the frame is not taken, counted in framesMissed, and
 * REC_ERR_MISSED is returned; the same frame may be offered again (its
 * number is not used up, and it counts as missed only until it is taken),
 * or the caller goes on with the next. After a write error every call returns
 * REC_ERR_FAILED with the first error's message; the files hold every frame
 * written before it. */
REC_API int recRecorderSubmit(RecRecorder *recorder, const RecFrame *frame, RecStatus *status);

/* recRecorderSubmit with the frame stamped now: the system's UTC clock and
 * the monotonic clock since recRecorderOpen (sampleCount as in RecFrame).
 * ch2 may be NULL when CH2 is not recorded, ch1 when CH1 is not. */
REC_API int recRecorderSubmitNow(RecRecorder *recorder, uint64_t frameNumber,
                                 uint32_t triggerIndex, uint32_t sampleCount,
                                 const uint16_t *ch1, const uint16_t *ch2, RecStatus *status);

/* The totals so far, into *summary. Callable while the writer thread runs. */
REC_API int recRecorderProgress(const RecRecorder *recorder, RecSummary *summary);

/* Writes what is queued, closes the files valid, fills *summary (when not
 * NULL) and releases the recorder, whatever the result; NULL is ignored
 * (REC_OK). Returns the first error of the recording, if any. */
REC_API int recRecorderClose(RecRecorder *recorder, RecSummary *summary, RecStatus *status);

/* ---- Helpers ------------------------------------------------------------ */

/* The name of a REC_... code ("REC_ERR_IO"); "unknown" for other values. */
REC_API const char *recStatusName(int code);

/* The library's version, "MAJOR.MINOR.PATCH". */
REC_API const char *recVersion(void);

/* The name of the sigrok session file of frameNumber for path (STEM-NNNNNN.sr)
 * into name (capacity chars, at least REC_PATH_CHARS advised). Returns REC_OK,
 * or REC_ERR_ARGUMENT when it does not fit. */
REC_API int recSigrokFrameFileName(const char *path, uint64_t frameNumber, char *name,
                                   size_t capacity);

#ifdef __cplusplus
}
#endif

#endif /* SDK_RECORDING_H */
