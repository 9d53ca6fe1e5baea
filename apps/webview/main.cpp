// varnok-webview: the live view of the simulated scope in a browser page (the
// same command as "varnok-scope serve").
#include "webview/serve_command.h"

int main(int argc, char **argv) { return webview::RunServeCommand(argc, argv, "varnok-webview"); }
