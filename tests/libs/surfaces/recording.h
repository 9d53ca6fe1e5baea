// Test helpers over the recording surface: the calls of one drawing export,
// split into the pens it used and the segments drawn with each.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <vector>

#include <SDKVarnokDLL/sdk_surfaces.h>

namespace rendertest {

struct Point {
    int32_t x;
    int32_t y;
    bool operator==(const Point &) const = default;
};

// A MoveToEx followed by a LineTo.
struct Segment {
    Point from;
    Point to;
    bool operator==(const Segment &) const = default;
};

inline std::ostream &operator<<(std::ostream &out, const Segment &s) {
    return out << "(" << s.from.x << "," << s.from.y << ")->(" << s.to.x << "," << s.to.y << ")";
}

// One pen as a drawing export used it: what it was created with, and the
// MoveToEx/LineTo calls made while it was selected.
struct PenUse {
    int32_t style;
    int32_t width;
    uint32_t color;
    std::vector<SurfCall> drawing;
};

class Recording {
public:
    Recording() : surface_(surfRecordingCreate()) {}
    ~Recording() { surfRecordingDestroy(surface_); }
    Recording(const Recording &) = delete;
    Recording &operator=(const Recording &) = delete;

    SdkDrawSurface *Dc() { return surfRecordingDrawSurface(surface_); }
    SurfRecording *Surface() { return surface_; }

    std::vector<SurfCall> Calls() const {
        std::vector<SurfCall> calls(surfRecordingCallCount(surface_));
        for (size_t i = 0; i < calls.size(); ++i) surfRecordingCall(surface_, i, &calls[i]);
        return calls;
    }

    // Splits the calls into pen uses and checks the balance of each: the pen
    // is created, selected over `entryPen`, then `entryPen` is selected back
    // and the pen deleted; nothing else touches the pens. Afterwards
    // `entryPen` is selected and no pen of the call is left alive.
    std::vector<PenUse> PenUses(uintptr_t entryPen = SURF_STOCK_PEN,
                                size_t livePensBefore = 0) const {
        const std::vector<SurfCall> calls = Calls();
        std::vector<PenUse> uses;
        size_t i = 0;
        while (i < calls.size()) {
            const SurfCall &create = calls[i];
            if (create.op != SURF_OP_CREATE_PEN) {
                ADD_FAILURE() << "call " << i << " draws outside a pen's scope";
                return uses;
            }
            PenUse use{create.style, create.width, create.color, {}};
            const uintptr_t pen = create.result;
            ++i;
            if (!(i < calls.size() && calls[i].op == SURF_OP_SELECT_OBJECT &&
                  calls[i].object == pen && calls[i].result == entryPen)) {
                ADD_FAILURE() << "call " << i << " is not the selection of the new pen";
                return uses;
            }
            ++i;
            while (i < calls.size() &&
                   (calls[i].op == SURF_OP_MOVE_TO || calls[i].op == SURF_OP_LINE_TO)) {
                use.drawing.push_back(calls[i++]);
            }
            if (!(i + 1 < calls.size() && calls[i].op == SURF_OP_SELECT_OBJECT &&
                  calls[i].object == entryPen && calls[i].result == pen &&
                  calls[i + 1].op == SURF_OP_DELETE_OBJECT && calls[i + 1].object == pen &&
                  calls[i + 1].result == 1)) {
                ADD_FAILURE() << "call " << i << " does not put the entry pen back and delete";
                return uses;
            }
            i += 2;
            uses.push_back(use);
        }
        EXPECT_EQ(surfRecordingSelectedObject(surface_), entryPen);
        EXPECT_EQ(surfRecordingLivePens(surface_), livePensBefore);
        EXPECT_EQ(surfRecordingLostCalls(surface_), 0);
        return uses;
    }

private:
    SurfRecording *surface_;
};

// The drawing calls as strict MoveToEx/LineTo pairs.
inline std::vector<Segment> Pairs(const std::vector<SurfCall> &drawing) {
    std::vector<Segment> segments;
    if (drawing.size() % 2 != 0) ADD_FAILURE() << "odd number of drawing calls";
    for (size_t i = 0; i + 1 < drawing.size(); i += 2) {
        EXPECT_EQ(drawing[i].op, SURF_OP_MOVE_TO) << "call " << i;
        EXPECT_EQ(drawing[i + 1].op, SURF_OP_LINE_TO) << "call " << i + 1;
        segments.push_back({{drawing[i].x, drawing[i].y}, {drawing[i + 1].x, drawing[i + 1].y}});
    }
    return segments;
}

inline PanelRect Panel(uint16_t width, uint16_t height, uint16_t left, uint16_t right,
                       uint16_t top, uint16_t bottom) {
    return PanelRect{width, height, left, right, top, bottom};
}

}  // namespace rendertest
