// SPDX-License-Identifier: MIT
#include "io/LargeMemory.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace {

#if defined(__linux__)
// From here on a block is mapped; below, it comes from the heap.
constexpr size_t MappedFrom = size_t(1) << 20;

bool IsMapped(size_t aBytes) {
    return aBytes >= MappedFrom;
}

// Mapped in whole huge pages: the system then places the block, and any
// block it is remapped to, on a huge page's boundary, and every page of it
// can be a huge one. What the array does not fill is never touched.
constexpr size_t HugePage = size_t(2) << 20;

size_t MappedLength(size_t aBytes) {
    return (aBytes + HugePage - 1) / HugePage * HugePage;
}

void *Map(size_t aBytes) {
    aBytes = MappedLength(aBytes);
    void *Block =
        ::mmap(nullptr, aBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (Block == MAP_FAILED)
        throw std::bad_alloc();
    // Only advice: without huge pages the block works the same.
    ::madvise(Block, aBytes, MADV_HUGEPAGE);
    return Block;
}
#else
bool IsMapped(size_t) {
    return false;
}
#endif

void *FromHeap(size_t aBytes) {
    void *Block = std::malloc(aBytes ? aBytes : 1);
    if (!Block)
        throw std::bad_alloc();
    return Block;
}

} // namespace

void *AllocateLarge(size_t aBytes) {
#if defined(__linux__)
    if (IsMapped(aBytes))
        return Map(aBytes);
#endif
    return FromHeap(aBytes);
}

void *ResizeLarge(void *aBlock, size_t aOldBytes, size_t aNewBytes) {
    if (!aBlock)
        return AllocateLarge(aNewBytes);
#if defined(__linux__)
    if (IsMapped(aOldBytes) && IsMapped(aNewBytes)) {
        // The pages move as they are, huge ones included; nothing is copied.
        if (MappedLength(aOldBytes) == MappedLength(aNewBytes))
            return aBlock;
        void *Moved =
            ::mremap(aBlock, MappedLength(aOldBytes), MappedLength(aNewBytes), MREMAP_MAYMOVE);
        if (Moved == MAP_FAILED)
            throw std::bad_alloc();
        return Moved;
    }
#endif
    if (!IsMapped(aOldBytes) && !IsMapped(aNewBytes)) {
        void *Moved = std::realloc(aBlock, aNewBytes ? aNewBytes : 1);
        if (!Moved)
            throw std::bad_alloc();
        return Moved;
    }
    // From the heap to a mapping or back.
    void *Moved = AllocateLarge(aNewBytes);
    std::memcpy(Moved, aBlock, aOldBytes < aNewBytes ? aOldBytes : aNewBytes);
    FreeLarge(aBlock, aOldBytes);
    return Moved;
}

void FreeLarge(void *aBlock, size_t aBytes) noexcept {
    if (!aBlock)
        return;
#if defined(__linux__)
    if (IsMapped(aBytes)) {
        ::munmap(aBlock, MappedLength(aBytes));
        return;
    }
#endif
    std::free(aBlock);
}

void ReleaseLargeFront(void *aBlock, size_t aBytes, size_t aUsed) noexcept {
#if defined(__linux__)
    if (!aBlock || !IsMapped(aBytes))
        return;
    // Whole huge pages only: a huge page is not split, nor made whole again
    // around the pages left.
    const uintptr_t Begin = reinterpret_cast<uintptr_t>(aBlock);
    const uintptr_t End = (Begin + std::min(aUsed, aBytes)) & ~uintptr_t(HugePage - 1);
    if (End > Begin)
        ::madvise(aBlock, End - Begin, MADV_DONTNEED);
#else
    Q_UNUSED(aBlock);
    Q_UNUSED(aBytes);
    Q_UNUSED(aUsed);
#endif
}

char *TScratchMemory::AtLeast(qint64 aSize) {
    if (aSize > Size) {
        Bytes.reset(); // first: the old and the new block never both
        Size = 0;
        Bytes = std::unique_ptr<char[], TFree>(static_cast<char *>(AllocateLarge(size_t(aSize))),
                                               TFree{aSize});
        Size = aSize;
    }
    return Bytes.get();
}
