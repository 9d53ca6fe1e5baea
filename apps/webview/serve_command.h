// The live view's command line: serves the scope screen and its controls to
// browser pages until SIGINT or SIGTERM, or writes one frame's PNG
// (--snapshot). argv[0] is not read; program names the command in messages,
// --help and --version. Returns the exit status: 0 done, 1 a failure at run
// time, 2 bad input.
#pragma once

namespace webview {

int RunServeCommand(int argc, const char *const *argv, const char *program);

}  // namespace webview
