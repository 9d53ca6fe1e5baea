// The recording surface: every call of the five operations, with its
// arguments and result, in the order the drawing code made them.
#include <new>
#include <vector>

#include <SDKVarnokDLL/sdk_surfaces.h>
#include "surfaces/pen_table.h"

// The pens are kept in a real pen table, so handles and results come from the same code as on the
// raster surface, while calls keeps the log.
struct SurfRecording {
    SdkDrawSurface table{};
    // The recording surface draws nothing, so the stock pen's look is moot.
    surf::PenTable pens{surf::Pen{SURF_STOCK_PEN, SDK_PS_SOLID, 0}};
    std::vector<SurfCall> calls;
    // Set once a call could not be stored; from then on the log may have gaps.
    bool lostCalls = false;
};

namespace {

SurfRecording *Self(void *context) { return static_cast<SurfRecording *>(context); }

// Catches the allocation failure here so that no exception reaches the drawing code through the
// table's function pointers. The operation itself still takes effect and returns its normal
// result.
void Record(SurfRecording *surface, const SurfCall &call) {
    try {
        surface->calls.push_back(call);
    } catch (const std::bad_alloc &) {
        surface->lostCalls = true;
    }
}

uintptr_t CreatePen(void *context, int style, int width, uint32_t color) {
    SurfRecording *surface = Self(context);
    // The table acts before the call is logged, because the entry includes the handle it returns.
    // Style and width are not filtered here, so the log shows exactly what the drawing code asked
    // for.
    const uintptr_t pen = surface->pens.Create(style, color);
    // Value-initialised, so the fields an operation does not use read as zero.
    SurfCall call{};
    call.op = SURF_OP_CREATE_PEN;
    call.style = style;
    call.width = width;
    call.color = color;
    call.result = pen;
    Record(surface, call);
    return pen;
}

uintptr_t SelectObject(void *context, uintptr_t object) {
    SurfRecording *surface = Self(context);
    const uintptr_t previous = surface->pens.Select(object);
    SurfCall call{};
    call.op = SURF_OP_SELECT_OBJECT;
    call.object = object;
    call.result = previous;
    Record(surface, call);
    return previous;
}

// Shared by MoveToEx and LineTo, which differ only in op. No current position is kept: each entry
// holds just the coordinates passed in, and the result is always 1.
int RecordPosition(void *context, int32_t op, int x, int y) {
    SurfCall call{};
    call.op = op;
    call.x = x;
    call.y = y;
    call.result = 1;
    Record(Self(context), call);
    return 1;
}

int MoveToEx(void *context, int x, int y) {
    return RecordPosition(context, SURF_OP_MOVE_TO, x, y);
}

int LineTo(void *context, int x, int y) { return RecordPosition(context, SURF_OP_LINE_TO, x, y); }

int DeleteObject(void *context, uintptr_t object) {
    SurfRecording *surface = Self(context);
    // A delete is logged whatever its outcome, with the table's answer as the result, so refused
    // deletes can be found in the log.
    const int deleted = surface->pens.Delete(object);
    SurfCall call{};
    call.op = SURF_OP_DELETE_OBJECT;
    call.object = object;
    call.result = static_cast<uintptr_t>(deleted);
    Record(surface, call);
    return deleted;
}

}  // namespace

extern "C" {

SURF_API SurfRecording *surfRecordingCreate(void) {
    SurfRecording *surface = new (std::nothrow) SurfRecording;
    if (surface == nullptr) return nullptr;
    // The surface is its own context, which Self casts back in each operation, so it must not be
    // copied or moved elsewhere.
    surface->table = SdkDrawSurface{surface, CreatePen, SelectObject, MoveToEx, LineTo, DeleteObject};
    return surface;
}

SURF_API void surfRecordingDestroy(SurfRecording *surface) { delete surface; }

SURF_API SdkDrawSurface *surfRecordingDrawSurface(SurfRecording *surface) {
    return &surface->table;
}

SURF_API size_t surfRecordingCallCount(const SurfRecording *surface) {
    return surface->calls.size();
}

// Copies entry index, counted from 0 in call order, into *call. An index past the end returns 0
// and leaves *call untouched.
SURF_API int surfRecordingCall(const SurfRecording *surface, size_t index, SurfCall *call) {
    if (index >= surface->calls.size()) return 0;
    *call = surface->calls[index];
    return 1;
}

// Empties only the log: live pens, the selected object and lostCalls stay as they are, and indices
// start from 0 again.
SURF_API void surfRecordingClearCalls(SurfRecording *surface) { surface->calls.clear(); }

SURF_API uintptr_t surfRecordingSelectedObject(const SurfRecording *surface) {
    return surface->pens.SelectedHandle();
}

SURF_API size_t surfRecordingLivePens(const SurfRecording *surface) {
    return surface->pens.LiveCount();
}

SURF_API int surfRecordingLostCalls(const SurfRecording *surface) {
    return surface->lostCalls ? 1 : 0;
}

}  // extern "C"
