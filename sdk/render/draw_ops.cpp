/*
 * Forwards the drawing operations to GDI on Windows and to the caller's function table elsewhere,
 * passing the table's own context with each call.
 */
#include "render/draw_ops.h"

namespace sdk::draw {

#if defined(_WIN32)

// A GDI pen belongs to no device context, so the first parameter goes unused here.
ObjectHandle CreatePen(SdkDeviceContext, int style, int width, uint32_t color) {
    const HPEN pen = ::CreatePen(style, width, static_cast<COLORREF>(color));
    return reinterpret_cast<ObjectHandle>(pen);
}

// The leading :: reaches GDI; without it the name would resolve to this namespace's own function.
ObjectHandle SelectObject(SdkDeviceContext dc, ObjectHandle object) {
    const HGDIOBJ previous = ::SelectObject(dc, reinterpret_cast<HGDIOBJ>(object));
    return reinterpret_cast<ObjectHandle>(previous);
}

void MoveTo(SdkDeviceContext dc, int x, int y) { ::MoveToEx(dc, x, y, NULL); }

void LineTo(SdkDeviceContext dc, int x, int y) { ::LineTo(dc, x, y); }

// GDI does not delete a pen that is still selected, so select the previous one back first.
void DeleteObject(SdkDeviceContext, ObjectHandle object) {
    ::DeleteObject(reinterpret_cast<HGDIOBJ>(object));
}

#else

ObjectHandle CreatePen(SdkDeviceContext dc, int style, int width, uint32_t color) {
    return dc->createPen(dc->context, style, width, color);
}

ObjectHandle SelectObject(SdkDeviceContext dc, ObjectHandle object) {
    return dc->selectObject(dc->context, object);
}

void MoveTo(SdkDeviceContext dc, int x, int y) { dc->moveToEx(dc->context, x, y); }

void LineTo(SdkDeviceContext dc, int x, int y) { dc->lineTo(dc->context, x, y); }

void DeleteObject(SdkDeviceContext dc, ObjectHandle object) {
    dc->deleteObject(dc->context, object);
}

#endif

}  // namespace sdk::draw
