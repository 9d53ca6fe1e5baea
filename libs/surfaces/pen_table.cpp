/*
 * Keeps created pens in a list searched by handle, with the stock pen held apart and the selected
 * pen kept as a copy.
 */
#include "surfaces/pen_table.h"

#include <algorithm>
#include <new>

namespace surf {

// The counter moves on only after the pen is stored, so a failed allocation uses up no handle.
uintptr_t PenTable::Create(int32_t style, uint32_t color) {
    const Pen pen{nextHandle_, style, color};
    try {
        live_.push_back(pen);
    } catch (const std::bad_alloc &) {
        return 0;
    }
    ++nextHandle_;
    return pen.handle;
}

// The pointer may lead into the list, so it holds only until the next Create or Delete.
const Pen *PenTable::Find(uintptr_t handle) const {
    if (handle == stock_.handle) return &stock_;
    const auto it = std::find_if(live_.begin(), live_.end(),
                                 [handle](const Pen &pen) { return pen.handle == handle; });
    return it == live_.end() ? nullptr : &*it;
}

uintptr_t PenTable::Select(uintptr_t handle) {
    const Pen *pen = Find(handle);
    if (pen == nullptr) return 0;
    const uintptr_t previous = selected_.handle;
    selected_ = *pen;
    return previous;
}

int PenTable::Delete(uintptr_t handle) {
    if (handle == stock_.handle || handle == selected_.handle) return 0;
    const auto it = std::find_if(live_.begin(), live_.end(),
                                 [handle](const Pen &pen) { return pen.handle == handle; });
    if (it == live_.end()) return 0;
    live_.erase(it);
    return 1;
}

}  // namespace surf
