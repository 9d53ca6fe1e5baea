// An allocation that fails on demand, for the exports that take storage of
// their own. Linking failing_allocation.cpp replaces the nothrow forms of
// operator new (the only ones the SDK uses) in the test program: they answer
// nullptr while failures are armed and allocate as usual otherwise.
#pragma once

#include <cstddef>

namespace fake {

// After `after` more nothrow allocations have succeeded, the next `count`
// fail (count 0 disarms).
void FailNothrowAllocations(int count, int after = 0);

// Nothrow allocations made (failed or not) since the last call.
int TakeNothrowAllocationCount();

}  // namespace fake
