// SPDX-License-Identifier: MIT
#include "io/HeapTuning.h"

#include "io/windows/WindowsCalls.h"

// The system's heap needs no tuning for large blocks: from 512 KiB (on 64
// bits) a block is mapped on its own and given back when freed.
void TuneHeapForLargeLibraries() {}

void ReturnFreeHeap() {
    HeapCompact(GetProcessHeap(), 0);
}
