// The live view's settings: everything a page can turn, as one value that the
// engine applies between frames, and its JSON form (the HTTP interface).
//
// A change arrives as a partial JSON object of the same shape as the whole
// (only the keys that change). It is checked completely before anything is
// applied: an unknown key, a wrong type or a value out of range refuses the
// whole change with a message that names the key and the accepted values.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "webview/spectrum_settings.h"

namespace webview {

enum class DisplayMode { Yt, Xy, Roll };
enum class Coupling { Dc, Ac, Ground };            // coupling words 0, 1, 2
enum class Sweep { Auto, Normal, Single };         // TriggerData.triggerSweep 0, 1, 2
enum class Slope { Rising, Falling };              // triggerSetting bit 0
enum class Reconstruction { Hold, Linear, Sinc };  // reconstructMode 0, 2, 1
enum class DrawStyle { Vector, Dots };             // drawMode 1, 0
enum class Waveform { Sine, Square, Triangle, Sawtooth, Pulse, Dc, Noise };  // SIM_WAVE_...

// Ranges the checks enforce.
constexpr int kLastVoltDiv = 8;         // 10 mV .. 5 V per division
constexpr int kLastTimeDiv = 24;        // 4 ns .. 0.4 s per division
constexpr int kFirstRollTimeDiv = 19;   // 10 ms/div: a roll point every 0.2 ms or slower
constexpr double kMaxPositionDiv = 4.0; // 0 V line, divisions from the centre
constexpr double kMaxTriggerLevelV = 50.0;
constexpr double kMaxSignalHz = 1e8;
constexpr double kMaxSignalVpp = 100.0;
constexpr double kMaxSignalOffsetV = 50.0;
constexpr double kMaxNoiseVrms = 10.0;

struct ChannelSettings {
    bool enabled = true;
    int voltDiv = 6;  // 1 V/div
    Coupling coupling = Coupling::Dc;
    double positionDiv = 0.0;
};

struct TriggerSettings {
    int source = 0;  // 0 CH1, 1 CH2
    Slope slope = Slope::Rising;
    double levelV = 0.0;
    int positionPercent = 50;
    Sweep sweep = Sweep::Auto;
};

// The simulated device's input signal on one channel.
struct SignalSettings {
    Waveform waveform = Waveform::Sine;
    double frequencyHz = 1000.0;
    double amplitudeVpp = 2.0;
    double offsetV = 0.0;
    double dutyCycle = 0.5;
    double noiseVrms = 0.0;
};

struct LiveSettings {
    DisplayMode mode = DisplayMode::Yt;
    int timeDiv = 14;  // 0.2 ms/div: two periods of CH1, four of CH2
    Reconstruction reconstruction = Reconstruction::Sinc;
    DrawStyle drawStyle = DrawStyle::Vector;
    std::array<ChannelSettings, 2> channels;
    TriggerSettings trigger;
    std::array<SignalSettings, 2> signals;
    SpectrumSettings spectrum;  // spectrum_settings.h

    LiveSettings();  // CH1 1 kHz 2 Vpp sine at +1.5 div, CH2 2 kHz 1.2 Vpp square at -2 div
};

nlohmann::json ToJson(const LiveSettings &settings);

// Applies change (a JSON object) to a copy of settings. On success returns true
// with updated set; otherwise false with error set and updated untouched.
bool ApplyChange(const LiveSettings &settings, const nlohmann::json &change, LiveSettings &updated,
                 std::string &error);

// Seconds per division of timeDiv 0..24, 1-2-5 series from 4 ns.
double SecondsPerDiv(int timeDiv);
// Volts per division of voltDiv 0..8, 1-2-5 series from 10 mV.
double VoltsPerDiv(int voltDiv);

}  // namespace webview
