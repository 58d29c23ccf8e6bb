// SPDX-License-Identifier: MIT
#include "HeapTuning.h"

#include <atomic>
#include <cstdint>

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace {

#if defined(__GLIBC__) && defined(__linux__)
// The heap grows by at least this much at a time, so that most of what it
// grows by is still untouched when it is advised.
constexpr int HeapStep = 4 << 20;

void AdviseHugePages(const void *aBegin, const void *aEnd) {
    const uintptr_t Page = uintptr_t(::sysconf(_SC_PAGESIZE));
    const uintptr_t Begin = (uintptr_t(aBegin) + Page - 1) & ~(Page - 1);
    const uintptr_t End = uintptr_t(aEnd) & ~(Page - 1);
    // Only advice: without huge pages the memory works the same.
    if (End > Begin)
        ::madvise(reinterpret_cast<void *>(Begin), End - Begin, MADV_HUGEPAGE);
}
#endif

} // namespace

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

void AdviseHeapGrowth() {
#if defined(__GLIBC__) && defined(__linux__)
    static std::atomic<const void *> Advised{::sbrk(0)};
    const void *End = ::sbrk(0);
    const void *From = Advised.load(std::memory_order_relaxed);
    if (End > From && Advised.compare_exchange_strong(From, End))
        AdviseHugePages(From, End);
#endif
}

void ReturnFreeHeap() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}
