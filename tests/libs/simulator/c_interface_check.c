/* Compiled as C: the control header needs nothing but C. */
#include <SDKVarnokDLL/dso_simulator.h>

int32_t SetSquareFromC(int32_t device, double frequencyHz) {
    SimSignal signal = {0};
    signal.waveform = SIM_WAVE_SQUARE;
    signal.frequencyHz = frequencyHz;
    signal.amplitudeVpp = 1.5;
    signal.dutyCycle = 0.5;
    return simSetSignal(device, SIM_CH2, &signal);
}
