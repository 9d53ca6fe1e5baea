/* A call into each companion DLL of the release archive through its import
 * library (MSVC's .lib linked by an MSVC-compatible linker, or MinGW's .dll.a):
 * the __stdcall ones (SdkMeasure, SdkSession; on x86 by decorated names
 * mapped onto the plain exports) and the cdecl ones (SdkSurfaces,
 * SdkRecording). Exits 0 when every call answers as documented. No C runtime,
 * as release_consumer.c. */
#include "sdk_measure.h"
#include "sdk_recording.h"
#include "sdk_session.h"
#include "sdk_surfaces.h"

static int Named(const char *text) { return text != 0 && text[0] != '\0'; }

void __stdcall CompanionConsumerStart(void) {
    unsigned failed = 0;
    if (!Named(measQuantityName(0))) failed |= 1u;
    if (!Named(sesStatusName(0))) failed |= 2u;
    if (!Named(recStatusName(0))) failed |= 4u;
    SurfRaster *raster = surfRasterCreate(4, 4);
    if (raster == 0) failed |= 8u;
    surfRasterDestroy(raster);
    ExitProcess(failed == 0 ? 0u : 16u + failed);
}
