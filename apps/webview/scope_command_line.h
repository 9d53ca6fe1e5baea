// The scope command's options that draw the same screen as the live view's
// settings: what "varnok-scope serve --print-command" prints, so that a live
// screen can be written as a PNG by "varnok-scope ... -o FILE".
//
// Every setting the screen depends on is given, so the command runs no
// autoset: mode, record length (the live view's is 10k), time base, each
// channel's volts/div, coupling, position and signal, the trigger's source,
// slope, level, position and sweep, the interpolation, the drawing style,
// the size, the seed, the device and the timing. Numbers are written in the
// base unit with as many digits as give back the same double.
//
// The signals are the command's own setups (simulator/signal_setup.h), written
// as the text that reads back as the same signal; an input that is off on a
// channel that is on is dc:0V. What the command cannot be told is refused
// with a reason: a channel that is off carries no signal on the command's
// device, so the trigger may not come from one, and X-Y needs both on. A roll screen depends on the wall clock
// (which points came when): the command takes its default 500 points. The
// spectrum views are the command's --mode fft and split, with their window,
// unit and averaging.
#pragma once

#include <string>
#include <vector>

#include "webview/live_settings.h"
#include "webview/sdk_engine.h"

namespace webview {

// The options (without the program name and -o) or false with error set.
bool ScopeCommandFor(const LiveSettings &settings, const EngineOptions &options,
                     std::vector<std::string> &args, std::string &error);

// args as one line a POSIX shell reads back as the same words.
std::string ShellLine(const std::vector<std::string> &args);

}  // namespace webview
