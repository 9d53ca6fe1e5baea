/*
 * Control interface of the simulated scope that stands behind DSOVarnokUSB.
 *
 * The driver library of this project is a simulated two-channel scope: it
 * answers the sixteen driver operations as hardware would, and this small C
 * interface sets up what the "hardware" sees (which devices are plugged in,
 * the signal on each input, the calibration, timing and faults) and reports
 * what the SDK has sent it. Plain C types only, so that C, C++ and Python
 * ctypes can use it alike. Every function may be called from any thread; one
 * lock serialises them with the driver operations.
 *
 * Results: 1 = done, 0 = refused (unknown device or channel, or a value out of
 * range); a refused call changes nothing.
 *
 * How the simulated device behaves
 *
 * Devices 0..3; which are plugged in is set here (device 0 alone after a
 * reset). An absent or unplugged device, or any number above 3, answers 0 to
 * every driver operation, writes 0 through its out-parameters and leaves
 * every buffer untouched. Plugged in again, a device carries on with the
 * settings and the capture it had.
 *
 * Vertical: volts/div index 0..8 = 10 mV, 20 mV, 50 mV, 0.1, 0.2, 0.5, 1, 2,
 * 5 V/div (an index above 8 counts as 8), 32 codes per division. A channel's
 * 0 V line lies at code 255 - its zero level (LevelData words 0 and 1, taken
 * from the last drvSetOffset or drvReadData). Raw codes are rounded to the
 * nearest code and clamped to 0..255. Coupling words (drvSetVoltageAndCoupling):
 * 0 DC, 1 AC (the signal's mean over a period is removed), 2 ground (0 V, no
 * noise); any other value counts as DC.
 *
 * Gain error: each channel's raw deviation from its 0 V line is the true
 * deviation divided by gain word / 10000, so that the SDK's correction with
 * the gain words it reads (calibration words 40 and 41) restores the true
 * signal. A gain word of 0 carries no error (the SDK then flattens the channel).
 *
 * Horizontal: ControlData of the last drvSetTriggerAndRate(Ex) gives the time
 * base, the channels, the trigger position and the record code. Sample rate by
 * time base: 0..9 250 MS/s with one channel captured, 125 MS/s with both;
 * 10: 100, 11: 50, 12: 25, 13: 10, 14: 5, 15: 2.5, 16: 1, 17: 0.5, 18: 0.25,
 * 19: 0.1, 20: 0.05, 21: 0.025, 22: 0.01, 23: 0.005, 24: 0.0025 MS/s; above 24:
 * 20 MS/s. captureChannels 0 captures CH1 only, 3 CH2 only, any other value
 * both; drvReadData leaves the buffer of a channel not captured untouched.
 * Record code 0 = 10240 samples, 3 = 32768; drvReadData writes the length of
 * the code in its own ControlData, and any other code counts as 10240.
 *
 * Trigger: source = the triggerSource word last received (drvSetTriggerAndRate,
 * drvSetVoltageAndCoupling or drvSetOffset): 0 CH1, 1 CH2; any other source
 * (an external input, which carries nothing here) never triggers. Level: the
 * trigger code is 255 - LevelData.level2 for CH1 and 255 - level3 for CH2, on
 * the channel's scale of true (corrected) codes; with the level word equal to
 * the zero level the trigger sits on the 0 V line. Slope: bit 0 of
 * triggerSetting, 0 rising, 1 falling. The comparator sees the signal without
 * its added noise. The frame is placed so that sample hTriggerPos x n / 100
 * (n - 1 at 100 %) lies on the crossing and the samples before it lie before
 * it. A signal that never crosses the level (DC, ground, a level outside the
 * swing) never triggers; a noise waveform triggers at once when the level lies
 * inside its swing.
 *
 * Capture states (drvGetCaptureState): 0 waiting for a trigger (also when no
 * capture was started, or after the frame was read), 1 capturing, 2 complete.
 * drvCaptureStart begins a capture with the trigger disabled (and drops a
 * frame not read); drvTriggerEnabled arms it; drvForceTrigger completes a
 * started capture at once with the record that ends at that moment, and does
 * nothing when no capture is started. Reading a complete frame hands it over:
 * the device is idle until the next drvCaptureStart. drvReadData without a
 * complete frame returns the live signal: sample 1 (and 0) is the signal at
 * this instant, sample k the one (k - 1) sample periods earlier.
 *
 * Time: a simulated clock, in seconds from the reset. Instant timing (the
 * default): a capture that can trigger is complete at the next state query and
 * the clock moves to the end of its record (at least one record's duration per
 * capture); otherwise the clock moves only through simAdvanceClock. Real time:
 * the clock follows the wall clock (optionally scaled faster), a triggered
 * capture completes when the record's last sample has been taken, and the
 * trigger is accepted only once the samples before it have been taken since
 * the capture start.
 *
 * Front end: an optional bandwidth limit between each input and the
 * converter, set with simSetBandwidth (sim_front_end.h, included below); off
 * after a reset.
 *
 * Calibration (drvReadChannelLevel): one byte value per buffer word, the high
 * byte of each calibration word first; word 40 is the CH1 gain word, 41 the CH2
 * gain word (10120 and 9880 after a reset), every other word 0.
 * drvGetReadParams writes 255 ("none") to both parameters; drvReadData ignores
 * its captureState and read parameters. drvGetDeviceVariant answers 1 (the
 * extended trigger operation) after a reset. Every other operation answers 1.
 */
#ifndef DSO_SIMULATOR_H
#define DSO_SIMULATOR_H

#include <stdint.h>

#if defined(_WIN32)
#if defined(SIM_BUILDING_LIBRARY)
#define SIM_API __declspec(dllexport)
#else
#define SIM_API __declspec(dllimport)
#endif
#else
#if defined(SIM_BUILDING_LIBRARY)
#define SIM_API __attribute__((visibility("default")))
#else
#define SIM_API
#endif
#endif

#ifdef __cplusplus
extern "C" {
#endif

#define SIM_DEVICE_COUNT 4

/* Channels. */
#define SIM_CH1 0
#define SIM_CH2 1

/* Waveforms. phase p = frequency x t + phaseDegrees / 360, taken modulo 1;
 * every waveform but DC and noise is offset + amplitude / 2 x unit(p). */
#define SIM_WAVE_SINE 0     /* unit = sin(2 pi p) */
#define SIM_WAVE_SQUARE 1   /* +1 for p < 0.5, else -1 */
#define SIM_WAVE_TRIANGLE 2 /* 0 at p = 0 rising, +1 at 0.25, -1 at 0.75 */
#define SIM_WAVE_SAWTOOTH 3 /* rises from -1 at p = 0 to +1, then drops */
#define SIM_WAVE_PULSE 4    /* +1 for p < dutyCycle, else -1 */
#define SIM_WAVE_DC 5       /* offset alone; frequency and amplitude unused */
#define SIM_WAVE_NOISE 6    /* offset + uniform noise over +-amplitude / 2 */

/* The signal on one input. A periodic waveform with frequency 0 holds its
 * value at phase phaseDegrees. */
typedef struct SimSignal {
    int32_t waveform;    /* SIM_WAVE_... */
    int32_t reserved;    /* not read; keeps the doubles aligned alike everywhere */
    double frequencyHz;  /* >= 0 */
    double amplitudeVpp; /* volts peak to peak, >= 0 */
    double offsetV;      /* volts */
    double phaseDegrees; /* any value */
    double dutyCycle;    /* pulse: fraction of the period at the high level, 0..1 */
    double noiseVrms;    /* added Gaussian noise, volts rms, >= 0; seeded */
} SimSignal;

/* Timing modes. */
#define SIM_TIMING_INSTANT 0
#define SIM_TIMING_REAL_TIME 1
#define SIM_TIMING_REAL_TIME_SCALED 2 /* real time run speedFactor times faster */

/* Faults, each on or off per device. */
#define SIM_FAULT_UNPLUGGED 0        /* every operation answers 0 from now on */
#define SIM_FAULT_CAPTURE_STUCK 1    /* a triggered capture never completes (state 1) */
#define SIM_FAULT_WILD_SAMPLES 2     /* frames carry words outside 0..255 */
#define SIM_FAULT_CALIBRATION_FAILS 3 /* drvReadChannelLevel answers 0, writes nothing */
/* The next drvReadData answers 0 and writes nothing (a complete frame stays
 * complete); then the fault clears itself. */
#define SIM_FAULT_READ_FAILS_ONCE 4
/* The device goes away at the next drvReadData, whatever the capture state:
 * that read answers 0 and writes nothing, and the device is unplugged from
 * then on (SIM_FAULT_UNPLUGGED set, this fault cleared). */
#define SIM_FAULT_GONE_AT_READOUT 5
/* Every drvReadData answers 0 and writes nothing while set, though the device
 * answers a device search and reports its capture state (a complete frame
 * stays complete): a device whose frames cannot be read. */
#define SIM_FAULT_READ_FAILS 6
#define SIM_FAULT_COUNT 7

/* What the device last received (after a reset: volts/div 6, DC coupling,
 * time base 10, both channels, trigger position 50, record code 0, every
 * level word 128, everything else 0), and counters since the reset. */
typedef struct SimSettings {
    uint32_t ch1VoltDiv;      /* drvSetVoltageAndCoupling */
    uint32_t ch2VoltDiv;
    uint32_t ch1Coupling;
    uint32_t ch2Coupling;
    uint32_t triggerSource;   /* the last of the three operations that carry it */
    uint32_t triggerSetting;  /* drvSetTriggerAndRate(Ex) */
    uint32_t timeDiv;         /* ControlData of drvSetTriggerAndRate(Ex) */
    uint32_t captureChannels;
    uint32_t hTriggerPos;
    uint32_t recordCode;      /* bufferSize as the driver saw it: 0 or 3 */
    uint32_t altTrigger;
    uint32_t levels[5];       /* LevelData of drvSetOffset or drvReadData */
    uint32_t filt[3];         /* drvSetFilt */
    uint32_t offsetArg;       /* drvSetOffset */
    uint32_t captureStarts;   /* drvCaptureStart calls */
    uint32_t forcedCaptures;  /* captures that drvForceTrigger completed */
    uint32_t framesRead;      /* complete frames handed over by drvReadData */
    uint32_t liveReads;       /* drvReadData calls that returned the live signal */
} SimSettings;

/* Back to the state after loading: device 0 plugged in alone; on every
 * device CH1 a 1 kHz 2 Vpp sine and CH2 a 500 Hz 1 Vpp square, no noise; gain
 * words 10120 and 9880; variant 1; no bandwidth limit;
 * no faults; settings and counters as in
 * SimSettings; instant timing, clock 0, seed 1; no capture started. */
SIM_API void simReset(void);

SIM_API int32_t simSetDevicePresent(int32_t device, int32_t present);

/* channel: SIM_CH1 or SIM_CH2. The signal is copied. */
SIM_API int32_t simSetSignal(int32_t device, int32_t channel, const SimSignal *signal);
SIM_API int32_t simGetSignal(int32_t device, int32_t channel, SimSignal *signal);

/* Calibration words 40 and 41: gain x 10000 of CH1 and CH2. */
SIM_API int32_t simSetGainWords(int32_t device, uint16_t ch1GainWord, uint16_t ch2GainWord);

/* What drvGetDeviceVariant answers. */
SIM_API int32_t simSetDeviceVariant(int32_t device, uint16_t variant);

/* speedFactor (> 0) is read for SIM_TIMING_REAL_TIME_SCALED only. The clock
 * keeps its value across the change. */
SIM_API int32_t simSetTimingMode(int32_t mode, double speedFactor);

/* Moves the clock forward by seconds (>= 0), in every timing mode. */
SIM_API int32_t simAdvanceClock(double seconds);

/* The simulated clock in seconds. */
SIM_API double simGetClock(void);

/* Seed of every noise source; the same seed and the same calls give the same
 * samples. */
SIM_API void simSetSeed(uint64_t seed);

/* fault: SIM_FAULT_...; active: non-zero sets it, 0 clears it. */
SIM_API int32_t simSetFault(int32_t device, int32_t fault, int32_t active);

/* Clears every fault of every device. */
SIM_API void simClearFaults(void);

/* Copies what the device last received, and its counters, into settings. */
SIM_API int32_t simGetSettings(int32_t device, SimSettings *settings);

#ifdef __cplusplus
}
#endif

#include "sim_front_end.h"

#endif /* DSO_SIMULATOR_H */
