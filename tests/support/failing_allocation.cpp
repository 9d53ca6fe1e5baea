#include "tests/support/failing_allocation.h"

#include <atomic>
#include <new>

namespace fake {
namespace {

std::atomic<int> gSucceedFirst{0};
std::atomic<int> gFailuresLeft{0};
std::atomic<int> gAllocations{0};

bool ShouldFail() {
    ++gAllocations;
    int first = gSucceedFirst.load();
    while (first > 0) {
        if (gSucceedFirst.compare_exchange_weak(first, first - 1)) return false;
    }
    int left = gFailuresLeft.load();
    while (left > 0) {
        if (gFailuresLeft.compare_exchange_weak(left, left - 1)) return true;
    }
    return false;
}

}  // namespace

void FailNothrowAllocations(int count, int after) {
    gSucceedFirst = count > 0 ? after : 0;
    gFailuresLeft = count;
}

int TakeNothrowAllocationCount() { return gAllocations.exchange(0); }

}  // namespace fake

// The storage comes from the throwing forms, so that it is released by the
// ordinary operator delete (and a sanitizer sees matching pairs).
void *operator new(std::size_t size, const std::nothrow_t &) noexcept {
    if (fake::ShouldFail()) return nullptr;
    try {
        return ::operator new(size);
    } catch (...) {
        return nullptr;
    }
}

void *operator new[](std::size_t size, const std::nothrow_t &) noexcept {
    if (fake::ShouldFail()) return nullptr;
    try {
        return ::operator new[](size);
    } catch (...) {
        return nullptr;
    }
}
