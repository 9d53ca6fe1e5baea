/*
 * The simulated scope's analog front end: a bandwidth limit on each input,
 * part of the control interface of dso_simulator.h (which includes this).
 *
 * Each input can pass a second-order Butterworth low-pass before the
 * converter. SIM_FRONT_END_BANDWIDTH_HZ, 60 MHz (a quarter of the fastest
 * sampling rate, 250 MS/s), is the -3 dB frequency that suits the device;
 * after a reset the limit is off, so that frames carry the ideal waveform.
 * With a limit f3: a step rises in 0.3446 / f3 (10..90 %; 5.74 ns at 60 MHz),
 * overshoots by 4.3 % and rings for a few ns after the edge; a sine loses
 * amplitude as 1 / sqrt(1 + (f / f3)^4) (0.6 % at 20 MHz, 60 MHz). The
 * filter's delay at low frequencies (1 / (2 pi f3 / sqrt 2), 3.75 ns at
 * 60 MHz) is taken out, as a scope matches its trigger path to the signal
 * path: a sine keeps its phase within 1 degree up to f3 / 3 (lags 9 degrees
 * at f3), and an edge starts to show that much before its instant. The
 * trigger comparator sees the unfiltered signal;
 * the added Gaussian noise and the noise waveform are not filtered.
 */
#ifndef SIM_FRONT_END_H
#define SIM_FRONT_END_H

#include <stdint.h>

#include "dso_simulator.h"

#ifdef __cplusplus
extern "C" {
#endif

#define SIM_FRONT_END_BANDWIDTH_HZ 60e6

/* -3 dB frequency in Hz of one channel's front end (SIM_CH1, SIM_CH2); 0 for
 * no limit. Refused (0) for a negative or non-finite frequency, or an unknown
 * device or channel. */
SIM_API int32_t simSetBandwidth(int32_t device, int32_t channel, double bandwidthHz);
SIM_API int32_t simGetBandwidth(int32_t device, int32_t channel, double *bandwidthHz);

#ifdef __cplusplus
}
#endif

#endif /* SIM_FRONT_END_H */
