/*
 * Follows the pens and the current position through a series of drawing calls and checks the rules
 * as each call arrives. The constructor stores the object's address as the table's context, and
 * the static callbacks cast it back to reach the shared state. Pen calls keep the set of live pens
 * and the selected one; MoveToEx and LineTo keep the position, and LineTo checks the bounds.
 * CheckBalanced belongs after the export has returned, since pens may rightly be alive before
 * then.
 */
#include "tools/fuzz/checking_surface.h"

#include <cstdio>

#include "tools/fuzz/fuzz_input.h"

namespace fuzz {

// The table holds a raw pointer to this object, so a copied surface would still report to the
// original.
CheckingSurface::CheckingSurface(Bounds bounds) : bounds_(bounds) {
    table_.context = this;
    table_.createPen = &CreatePen;
    table_.selectObject = &SelectObject;
    table_.moveToEx = &MoveToEx;
    table_.lineTo = &LineTo;
    table_.deleteObject = &DeleteObject;
}

void CheckingSurface::CheckBalanced() const {
    Check(selected_ == kEntryPen, "the pen of entry is selected again on return");
    Check(alive_.empty(), "every pen the call created is deleted on return");
}

uintptr_t CheckingSurface::CreatePen(void *context, int style, int width, uint32_t color) {
    auto *self = static_cast<CheckingSurface *>(context);
    Check(style == SDK_PS_SOLID || style == SDK_PS_DOT, "pens are solid or dotted");
    Check(width == 1, "pens are one pixel wide");
    Check(color <= 0xFFFFFFu, "colours are COLORREF 0x00BBGGRR");
    // Handles count up and are not reused, so a deleted pen stays unknown to alive_.
    const uintptr_t pen = self->nextPen_++;
    self->alive_.insert(pen);
    return pen;
}

uintptr_t CheckingSurface::SelectObject(void *context, uintptr_t object) {
    auto *self = static_cast<CheckingSurface *>(context);
    Check(object == kEntryPen || self->alive_.count(object) == 1,
          "only the pen of entry or a live pen of the call is selected");
    const uintptr_t previous = self->selected_;
    self->selected_ = object;
    return previous;
}

void CheckingSurface::CheckPixel(int x, int y, int rightSlack) const {
    if (x < bounds_.left || x > bounds_.right + rightSlack || y < bounds_.top ||
        y > bounds_.bottom) {
        std::fprintf(stderr, "position (%d, %d) outside [%d, %d] x [%d, %d]\n", x, y,
                     bounds_.left, bounds_.right + rightSlack, bounds_.top, bounds_.bottom);
        Fail("every position lies inside the plot area");
    }
}

int CheckingSurface::MoveToEx(void *context, int x, int y) {
    auto *self = static_cast<CheckingSurface *>(context);
    if (!self->bounds_.drawable) Fail("nothing is drawn when the margins exceed the panel");
    // The bounds are not checked here, since a move draws nothing; LineTo checks the start when a
    // line uses it.
    self->moved_ = true;
    self->x_ = x;
    self->y_ = y;
    return 1;
}

int CheckingSurface::LineTo(void *context, int x, int y) {
    auto *self = static_cast<CheckingSurface *>(context);
    Check(self->moved_, "a line starts from a position the call moved to");
    Check(self->selected_ != kEntryPen, "nothing is drawn with the caller's pen");
    if (!self->bounds_.drawable) Fail("nothing is drawn when the margins exceed the panel");
    const long dx = static_cast<long>(x) - self->x_;
    const long dy = static_cast<long>(y) - self->y_;
    // A squared length of 1 means one step along one axis: (10, 5) to (11, 5) is a dot, while (10,
    // 5) to (11, 6) gives 2 and is a segment.
    if (dx * dx + dy * dy == 1) {
        // A dot: the step sets only its start pixel, which sits one column
        // right of its sample (so at most one past the right edge).
        self->CheckPixel(self->x_, self->y_, 1);
    } else {
        // A segment lies between its two ends.
        self->CheckPixel(self->x_, self->y_, 0);
        self->CheckPixel(x, y, 0);
    }
    self->x_ = x;
    self->y_ = y;
    return 1;
}

int CheckingSurface::DeleteObject(void *context, uintptr_t object) {
    auto *self = static_cast<CheckingSurface *>(context);
    Check(self->alive_.count(object) == 1, "only a live pen of the call is deleted");
    Check(self->selected_ != object, "a pen is deleted only once it is deselected");
    self->alive_.erase(object);
    return 1;
}

}  // namespace fuzz
