// The live view's settings: everything a page can turn, as one value that the
// engine applies between frames, and its JSON form (the HTTP interface).
//
// The scope's settings hold the session's values (SES_MODE_..., SES_COUPLING_
// ..., the volts/div and time/div indices of its series); their words in the
// JSON are the JSON names of the session's choice tables (sesGetChoice), the
// tables the scope command and the recording metadata read too. A change may
// also name a choice by its command-line token ("ch1" for "CH1").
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
#include <SDKVarnokDLL/sdk_session.h>

#include "simulator/signal_setup.h"
#include "webview/fft_settings.h"

namespace webview {

// Ranges the checks enforce; the series themselves are the session's.
constexpr int kLastVoltDiv = 8;         // 10 mV .. 5 V per division
constexpr int kLastTimeDiv = 24;        // 4 ns .. 0.4 s per division
constexpr int kFirstRollTimeDiv = 19;   // 10 ms/div: a roll point every 0.2 ms or slower
constexpr double kMaxPositionDiv = 4.0; // 0 V line, divisions from the centre
constexpr double kMaxTriggerLevelV = 50.0;

struct ChannelSettings {
    bool enabled = true;
    int voltDiv = 6;  // 1 V/div
    int32_t coupling = SES_COUPLING_DC;
    double positionDiv = 0.0;
};

struct TriggerSettings {
    int32_t source = SES_SOURCE_CH1;
    int32_t slope = SES_SLOPE_RISING;
    double levelV = 0.0;
    int positionPercent = 50;
    int32_t sweep = SES_SWEEP_AUTO;
};

struct LiveSettings {
    int32_t mode = SES_MODE_YT;
    int timeDiv = 14;  // 0.2 ms/div: two periods of CH1, four of CH2
    int32_t reconstruction = SES_INTERPOLATION_SINC;
    int32_t drawStyle = SES_DRAW_VECTOR;
    std::array<ChannelSettings, 2> channels;
    TriggerSettings trigger;
    // The simulated device's input on each channel: the scope command's model
    // (simulator/signal_setup.h), duty in percent, "off" an input at 0 V. Its
    // JSON keys: waveform, frequency (Hz), amplitude (Vpp), offset (V), phase
    // (deg), dutyPercent (%), noise (Vrms), with the command's ranges; a change
    // may still give the duty as the fraction "duty" (0.25 for 25 %).
    std::array<scope::SignalSetup, 2> signals;
    SpectrumSettings spectrum;  // fft_settings.h

    LiveSettings();  // CH1 1 kHz 2 Vpp sine at +1.5 div, CH2 2 kHz 1.2 Vpp square at -2 div
};

nlohmann::json ToJson(const LiveSettings &settings);

// Applies change (a JSON object) to a copy of settings. On success returns true
// with updated set; otherwise false with error set and updated untouched.
bool ApplyChange(const LiveSettings &settings, const nlohmann::json &change, LiveSettings &updated,
                 std::string &error);

// The session's settings of these: the 10240-sample record, no soft trigger.
SesSettings SessionSettings(const LiveSettings &settings);

// Seconds per division of timeDiv 0..24 and volts per division of voltDiv
// 0..8, from the session's series.
double SecondsPerDiv(int timeDiv);
double VoltsPerDiv(int voltDiv);

// A choice's row of the session's table by its value; the table's first row
// when the value is none of it.
SesChoice ChoiceOf(int32_t setting, int32_t value);

}  // namespace webview
