// SPDX-License-Identifier: MIT
#include "io/HeapTuning.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#if defined(__GLIBC__) && defined(__linux__)
namespace {
// The heap grows by at least this much at a time.
constexpr int HeapStep = 4 << 20;
} // namespace
#endif

void TuneHeapForLargeLibraries() {
#if defined(__GLIBC__)
    // A fixed threshold: every block from 256 KiB up is mapped on its own, so
    // a large array grows by remapping its pages (no copy, nothing touched
    // twice) and goes back to the system when freed. The default threshold
    // rises after the first such block is freed, and blocks of megabytes then
    // come from the heap, where growing copies them and freeing keeps them.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
#if defined(__linux__)
    mallopt(M_TOP_PAD, HeapStep);
#endif
#endif
}

void ReturnFreeHeap() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}
