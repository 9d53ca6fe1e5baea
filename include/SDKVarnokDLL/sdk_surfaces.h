/*
 * SdkSurfaces: drawing surfaces for the SDK's screen exports off Windows,
 * and an RGB image with a PNG writer on every platform.
 *
 * Each surface hands out an SdkDrawSurface table (sdk_api.h) that the SDK's
 * drawing exports take as their device context. Usable from C and C++, and
 * through a foreign-function interface: plain C types only, every object an
 * opaque pointer that the caller creates and destroys. A surface is used by
 * one thread at a time; different surfaces are independent.
 *
 * Colours are COLORREF words 0x00BBGGRR, as for CreatePen.
 *
 * Recording surface: logs every call of the five operations with its
 * arguments and result, for tests and for applications that replay the
 * drawing into a toolkit of their own. It hands out a distinct handle for
 * every pen and never reuses one; the stock pen (SURF_STOCK_PEN) is selected
 * when the surface is created. SelectObject of a handle that is neither the
 * stock pen nor a live pen of this surface fails (returns 0, selection
 * unchanged); DeleteObject fails (returns 0) for the stock pen, an unknown or
 * already deleted handle, and a pen that is still selected.
 *
 * Raster surface: an in-memory 8-bit RGB image that sets the pixels GDI sets
 * for one-pixel cosmetic pens of style SDK_PS_SOLID and SDK_PS_DOT (the dot
 * pattern leaves its gaps untouched, as GDI's transparent background mode
 * does). CreatePen accepts widths 0 and 1 of those two styles and fails
 * (returns 0) for anything else. The stock pen, selected on creation, is solid
 * black; the current position starts at (0, 0). LineTo draws from the current
 * position up to, not including, its end point, in any direction, clipped to
 * the image, for every int coordinate.
 */
#ifndef SDK_SURFACES_H
#define SDK_SURFACES_H

#include <stddef.h>
#include <stdint.h>

#include "sdk_api.h"

#if defined(_WIN32)
#if defined(SURF_BUILDING_LIBRARY)
#define SURF_API __declspec(dllexport)
#else
#define SURF_API __declspec(dllimport)
#endif
#elif defined(SURF_BUILDING_LIBRARY)
#define SURF_API __attribute__((visibility("default")))
#else
#define SURF_API
#endif

#if defined(_WIN32)
/* On Windows the SDK draws on a GDI device context; the surfaces still hand
 * out the table of the five operations, for applications that replay or
 * rasterise the drawing themselves. Its layout is the one sdk_api.h gives
 * off Windows. */
typedef struct SdkDrawSurface {
    void *context;
    uintptr_t (*createPen)(void *context, int style, int width, uint32_t color);
    uintptr_t (*selectObject)(void *context, uintptr_t object);
    int (*moveToEx)(void *context, int x, int y);
    int (*lineTo)(void *context, int x, int y);
    int (*deleteObject)(void *context, uintptr_t object);
} SdkDrawSurface;
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The handle of the pen that a new surface has selected. */
#define SURF_STOCK_PEN ((uintptr_t)0x1000)

/* ---- Recording surface -------------------------------------------------- */

typedef struct SurfRecording SurfRecording;

/* Operations of a recorded call. */
#define SURF_OP_CREATE_PEN 1
#define SURF_OP_SELECT_OBJECT 2
#define SURF_OP_MOVE_TO 3
#define SURF_OP_LINE_TO 4
#define SURF_OP_DELETE_OBJECT 5

/* One recorded call. Fields that the operation does not have are 0. */
typedef struct SurfCall {
    int32_t op;        /* SURF_OP_... */
    int32_t style;     /* CreatePen */
    int32_t width;     /* CreatePen */
    uint32_t color;    /* CreatePen */
    int32_t x;         /* MoveToEx, LineTo */
    int32_t y;         /* MoveToEx, LineTo */
    uintptr_t object;  /* SelectObject, DeleteObject: the argument */
    uintptr_t result;  /* CreatePen: the new pen; SelectObject: the previous
                          object; the others: 1 or 0 */
} SurfCall;

/* Returns a new, empty surface, or NULL when memory runs out. */
SURF_API SurfRecording *surfRecordingCreate(void);
/* Releases the surface; NULL is ignored. Its table must no longer be used. */
SURF_API void surfRecordingDestroy(SurfRecording *surface);
/* The surface's drawing table, owned by the surface. */
SURF_API SdkDrawSurface *surfRecordingDrawSurface(SurfRecording *surface);
/* Number of calls recorded so far. */
SURF_API size_t surfRecordingCallCount(const SurfRecording *surface);
/* Copies call index (0 = first) into *call and returns 1; 0 when index is
 * not below the call count (*call unchanged). */
SURF_API int surfRecordingCall(const SurfRecording *surface, size_t index, SurfCall *call);
/* Forgets the recorded calls; pens, selection and the lost-call flag stay. */
SURF_API void surfRecordingClearCalls(SurfRecording *surface);
/* The object now selected. */
SURF_API uintptr_t surfRecordingSelectedObject(const SurfRecording *surface);
/* Pens created and not yet deleted. */
SURF_API size_t surfRecordingLivePens(const SurfRecording *surface);
/* 1 when a call could not be recorded for want of memory (it was still
 * carried out), else 0. */
SURF_API int surfRecordingLostCalls(const SurfRecording *surface);

/* ---- Raster surface ----------------------------------------------------- */

typedef struct SurfRaster SurfRaster;

/* Largest width and height of a raster surface. */
#define SURF_RASTER_MAX_SIDE 16384

/* Returns a new width x height image (each 1..SURF_RASTER_MAX_SIDE) cleared
 * to black, or NULL for other sizes or when memory runs out. */
SURF_API SurfRaster *surfRasterCreate(int32_t width, int32_t height);
/* Releases the surface; NULL is ignored. Its table must no longer be used. */
SURF_API void surfRasterDestroy(SurfRaster *surface);
/* The surface's drawing table, owned by the surface. */
SURF_API SdkDrawSurface *surfRasterDrawSurface(SurfRaster *surface);
/* Sets every pixel to color. */
SURF_API void surfRasterClear(SurfRaster *surface, uint32_t color);
/* The pixel at (x, y) as a COLORREF; 0 outside the image. */
SURF_API uint32_t surfRasterGetPixel(const SurfRaster *surface, int32_t x, int32_t y);
/* Sets the pixel at (x, y); nothing happens outside the image. */
SURF_API void surfRasterSetPixel(SurfRaster *surface, int32_t x, int32_t y, uint32_t color);
/* Image size in pixels, and the distance in bytes from one row to the next. */
SURF_API int32_t surfRasterWidth(const SurfRaster *surface);
SURF_API int32_t surfRasterHeight(const SurfRaster *surface);
SURF_API int32_t surfRasterStride(const SurfRaster *surface);
/* The top row; each pixel is three bytes red, green, blue, rows stride bytes
 * apart, height rows. Owned by the surface, valid until it is destroyed;
 * the caller may draw into it (text labels). */
SURF_API uint8_t *surfRasterPixels(SurfRaster *surface);
/* Writes the image as an 8-bit RGB PNG file at path. Returns 1, or 0 on any
 * failure, in which case no file at path has been created or changed and no
 * temporary file is left in its folder. */
SURF_API int surfRasterWritePng(const SurfRaster *surface, const char *path);

#ifdef __cplusplus
}
#endif

#endif /* SDK_SURFACES_H */
