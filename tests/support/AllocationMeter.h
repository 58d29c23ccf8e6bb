// SPDX-License-Identifier: MIT
// Measures the heap this process uses, so that a test can bound what an
// operation allocates on its way (its peak), not only what it keeps. Linking
// AllocationMeter.cpp into a test program puts the meter in place: in a plain
// build it stands in for malloc and friends, in an AddressSanitizer build it
// listens to the sanitizer's allocator.
#pragma once

#include <QtGlobal>

namespace AllocationMeter {

// Starts a measurement at the bytes in use now.
void Start();
// The most bytes in use at any moment since Start, above what was in use at Start.
qint64 PeakSinceStart();
// Bytes in use now, above what was in use at Start.
qint64 HeldSinceStart();

// Whether FailAllocation works here: not under AddressSanitizer, which owns the heap.
bool CanFailAllocations();
// The aNth allocation from now on (1-based) fails, as when memory runs out;
// 0 fails none. Returns how many allocations were made since the last call.
qint64 FailAllocation(qint64 aNth);

} // namespace AllocationMeter
