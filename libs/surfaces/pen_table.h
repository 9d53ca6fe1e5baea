// Pen handles and the selected object, as both surfaces keep them: a distinct
// handle for every pen, never reused, and the stock pen selected at first.
#pragma once

#include <cstdint>
#include <vector>

#include <SDKVarnokDLL/sdk_surfaces.h>

namespace surf {

struct Pen {
    uintptr_t handle;
    int32_t style;
    uint32_t color;
};

class PenTable {
public:
    // stockPen's handle is replaced by SURF_STOCK_PEN.
    explicit PenTable(Pen stockPen)
        : stock_{SURF_STOCK_PEN, stockPen.style, stockPen.color}, selected_(stock_) {}

    // Returns the new pen's handle, or 0 when memory runs out.
    uintptr_t Create(int32_t style, uint32_t color);
    // Returns the previously selected object, or 0 (selection unchanged) for
    // a handle that is neither the stock pen nor a live pen.
    uintptr_t Select(uintptr_t handle);
    // Returns 1, or 0 for the stock pen, an unknown or deleted handle and the
    // selected pen.
    int Delete(uintptr_t handle);

    const Pen &Selected() const { return selected_; }
    uintptr_t SelectedHandle() const { return selected_.handle; }
    size_t LiveCount() const { return live_.size(); }

private:
    const Pen *Find(uintptr_t handle) const;

    Pen stock_;
    Pen selected_;
    std::vector<Pen> live_;
    uintptr_t nextHandle_ = SURF_STOCK_PEN + 1;
};

}  // namespace surf
