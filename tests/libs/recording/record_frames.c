/*
 * Writes a recording of synthetic frames whose every code is known, for the
 * tests that read the files back with sigrok-cli, h5py, h5dump and numpy.
 * Written in C: it is also the check that the header serves a C program.
 *
 *   record_frames FORMAT PATH FRAMES [SAMPLES] [--queue N] [--ch2-off]
 *                 [--until-signal] [--replace] [--trigger-channel] [--stream]
 *
 * FORMAT csv, sr or h5. Frame k (numbered 1, 2, ...) holds code
 * (i * 7 + k * 13) % 256 at sample i on CH1 and 255 minus that on CH2; its
 * trigger index is (k * 101) % SAMPLES. CH1: 0.0625 V per code, zero code
 * 128; CH2: 0.01 V per code, zero code 100. Sample interval 1 us. With
 * --until-signal it records until SIGINT or SIGTERM (FRAMES is then a
 * bound, 0 for none), pausing 2 ms between frames. With --stream it records
 * one stream of FRAMES blocks of SAMPLES samples: sample s of the stream
 * (s = 0, 1, ...) holds code (s * 7 + 13) % 256 on CH1, 255 minus that on CH2. Prints "wrote N frames"
 * and exits 0, or prints the status message and exits 1 (2 for bad input).
 */
#define _POSIX_C_SOURCE 200809L
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <SDKVarnokDLL/sdk_recording.h>

static volatile sig_atomic_t gStop = 0;

static void OnSignal(int signo) {
    (void)signo;
    gStop = 1;
}

int main(int argc, char **argv) {
    if (argc < 4) {
        fprintf(stderr, "usage: record_frames csv|sr|h5 PATH FRAMES [SAMPLES] [options]\n");
        return 2;
    }
    RecRun run;
    memset(&run, 0, sizeof run);
    if (strcmp(argv[1], "csv") == 0) run.format = REC_FORMAT_CSV;
    else if (strcmp(argv[1], "sr") == 0) run.format = REC_FORMAT_SIGROK;
    else if (strcmp(argv[1], "h5") == 0) run.format = REC_FORMAT_HDF5;
    else return 2;
    const char *path = argv[2];
    const unsigned long frames = strtoul(argv[3], NULL, 10);
    unsigned long samples = 1000;
    int argi = 4;
    if (argi < argc && argv[argi][0] != '-') samples = strtoul(argv[argi++], NULL, 10);
    int untilSignal = 0, ch2 = 1;
    for (; argi < argc; ++argi) {
        if (strcmp(argv[argi], "--queue") == 0 && argi + 1 < argc) run.queueFrames = (uint32_t)atoi(argv[++argi]);
        else if (strcmp(argv[argi], "--ch2-off") == 0) ch2 = 0;
        else if (strcmp(argv[argi], "--until-signal") == 0) untilSignal = 1;
        else if (strcmp(argv[argi], "--replace") == 0) run.flags |= REC_OPEN_REPLACE;
        else if (strcmp(argv[argi], "--trigger-channel") == 0) run.flags |= REC_OPEN_SIGROK_TRIGGER;
        else if (strcmp(argv[argi], "--stream") == 0) run.layout = REC_LAYOUT_STREAM;
        else return 2;
    }

    run.channels[0].enabled = 1;
    strcpy(run.channels[0].name, "CH1");
    run.channels[0].voltsPerCode = 0.0625;
    run.channels[0].zeroCode = 128.0;
    run.channels[1].enabled = ch2;
    strcpy(run.channels[1].name, "CH2");
    run.channels[1].voltsPerCode = 0.01;
    run.channels[1].zeroCode = 100.0;
    run.sampleIntervalSeconds = 1e-6;
    run.samplesPerFrame = (uint32_t)samples;
    const RecMetadataItem metadata[] = {
        {"timebase", "100 us/div"}, {"ch1.volts_per_div", "2 V"}, {"trigger.source", "CH1"},
        {"note", "r\xc3\xa9sum\xc3\xa9 \"quoted\""}};
    run.metadata = metadata;
    run.metadataCount = sizeof metadata / sizeof metadata[0];
    const uint16_t calibration[4] = {1, 2, 10120, 9880};
    run.calibration = calibration;
    run.calibrationCount = 4;

    RecStatus status;
    RecRecorder *recorder = NULL;
    if (recRecorderOpen(path, &run, &recorder, &status) != REC_OK) {
        fprintf(stderr, "record_frames: %s (%s)\n", status.message, recStatusName(status.code));
        return status.code == REC_ERR_ARGUMENT || status.code == REC_ERR_EXISTS ? 2 : 1;
    }
    signal(SIGINT, OnSignal);
    signal(SIGTERM, OnSignal);

    uint16_t *ch1Codes = malloc(samples * sizeof(uint16_t));
    uint16_t *ch2Codes = malloc(samples * sizeof(uint16_t));
    int failed = 0;
    for (unsigned long k = 1; (frames == 0 || k <= frames) && !gStop; ++k) {
        const int stream = run.layout == REC_LAYOUT_STREAM;
        for (unsigned long i = 0; i < samples; ++i) {
            const unsigned long s = stream ? (k - 1) * samples + i : i;
            ch1Codes[i] = (uint16_t)((s * 7 + (stream ? 1 : k) * 13) % 256);
            ch2Codes[i] = (uint16_t)(255 - ch1Codes[i]);
        }
        const uint32_t triggerIndex = stream ? 0 : (uint32_t)((k * 101) % samples);
        const int code = recRecorderSubmitNow(recorder, k, triggerIndex, stream ? (uint32_t)samples : 0,
                                              ch1Codes, ch2 ? ch2Codes : NULL, &status);
        if (code != REC_OK) {
            fprintf(stderr, "record_frames: %s (%s)\n", status.message, recStatusName(code));
            failed = 1;
            break;
        }
        if (untilSignal) {
            if (k == 3) {
                printf("recording\n");
                fflush(stdout);
            }
            struct timespec pause = {0, 2000000};
            nanosleep(&pause, NULL);
        }
    }
    free(ch1Codes);
    free(ch2Codes);
    RecSummary summary;
    const int closed = recRecorderClose(recorder, &summary, &status);
    printf("wrote %llu frames, missed %llu\n", (unsigned long long)summary.framesWritten,
           (unsigned long long)summary.framesMissed);
    fflush(stdout);
    if (closed != REC_OK) {
        fprintf(stderr, "record_frames: %s (%s)\n", status.message, recStatusName(closed));
    }
    return failed || closed != REC_OK ? 1 : 0;
}
