/* The public header compiles as C and its calls link from C. */
#include <stdio.h>

#include <SDKVarnokDLL/sdk_measure.h>

/* Runs a synthetic square wave through the measuring calls: 16 samples a period at 1 us a sample,
   so 62.5 kHz. Any call that does not return MEAS_OK ends the program with exit code 1. The
   measured frequency is printed, not compared, so it does not affect the exit code. */
int main(void) {
    uint16_t samples[64];
    MeasTrace trace = {0};
    MeasResults results;
    MeasOptions options;
    int i;
    for (i = 0; i < 64; ++i) samples[i] = (uint16_t)(i % 16 < 8 ? 100 : 150);
    trace.samples = samples;
    trace.count = 64;
    trace.zeroLevel = 128;
    trace.voltsPerDiv = 1.0;
    trace.sampleInterval = 1e-6;
    if (measDefaultOptions(&options) != MEAS_OK) return 1;
    if (measWaveform(&trace, &options, &results) != MEAS_OK) return 1;
#if MEAS_HAS_SPECTRUM
    {
        /* The spectrum's section as C: 64 samples, 4 periods of the square. */
        double magnitude[33];
        MeasSpectrumPeak peaks[2];
        MeasSpectrumResult spectrum;
        MeasSpectrumOptions spectrumOptions;
        if (measDefaultSpectrumOptions(&spectrumOptions) != MEAS_OK) return 1;
        spectrumOptions.window = measWindowByName("rectangular");
        if (measSpectrum(&trace, &spectrumOptions, magnitude, 33, peaks, 2, &spectrum) != MEAS_OK)
            return 1;
        /* 64 samples at 16 a period put the fundamental at bin 4; the range allows 0.1 bin either
           way. */
        if (spectrum.peakCount < 1 || peaks[0].bin < 3.9 || peaks[0].bin > 4.1) return 1;
    }
#endif
    printf("%s %.0f %s\n", measQuantityName(MEAS_FREQUENCY), results.values[MEAS_FREQUENCY].value,
           measStatusText(results.values[MEAS_FREQUENCY].status));
    return 0;
}
