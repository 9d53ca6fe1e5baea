/* The smallest application of the release archive: finds device 0 through the
 * SDK's import library (MSVC's .lib linked by an MSVC-compatible linker, or
 * MinGW's .dll.a) and exits 0 when sdSearchDevice answers 1. It needs no C
 * runtime, so that any linker can build it from the archive alone. */
#include "sdk_api.h"

void __stdcall ReleaseConsumerStart(void) {
    ExitProcess(sdSearchDevice(0) == 1 ? 0u : 3u);
}
