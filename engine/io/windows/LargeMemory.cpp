// SPDX-License-Identifier: MIT
// Large blocks on Windows: each mapped on its own by VirtualAlloc, its pages
// given only once touched; a resize that needs more pages moves the block.
#include "io/LargeMemory.h"

#include "io/windows/WindowsCalls.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// From here on a block is mapped; below, it comes from the heap.
constexpr size_t MappedFrom = size_t(1) << 20;
// The system maps in steps of 64 KiB.
constexpr size_t Granularity = size_t(64) << 10;

bool IsMapped(size_t aBytes) {
    return aBytes >= MappedFrom;
}

size_t MappedLength(size_t aBytes) {
    return (aBytes + Granularity - 1) / Granularity * Granularity;
}

void *Map(size_t aBytes) {
    void *Block =
        VirtualAlloc(nullptr, MappedLength(aBytes), MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (!Block)
        throw std::bad_alloc();
    return Block;
}

void *FromHeap(size_t aBytes) {
    void *Block = std::malloc(aBytes ? aBytes : 1);
    if (!Block)
        throw std::bad_alloc();
    return Block;
}

} // namespace

void *AllocateLarge(size_t aBytes) {
    return IsMapped(aBytes) ? Map(aBytes) : FromHeap(aBytes);
}

void *ResizeLarge(void *aBlock, size_t aOldBytes, size_t aNewBytes) {
    if (!aBlock)
        return AllocateLarge(aNewBytes);
    if (IsMapped(aOldBytes) && IsMapped(aNewBytes) &&
        MappedLength(aOldBytes) == MappedLength(aNewBytes))
        return aBlock;
    if (!IsMapped(aOldBytes) && !IsMapped(aNewBytes)) {
        void *Moved = std::realloc(aBlock, aNewBytes ? aNewBytes : 1);
        if (!Moved)
            throw std::bad_alloc();
        return Moved;
    }
    void *Moved = AllocateLarge(aNewBytes);
    std::memcpy(Moved, aBlock, std::min(aOldBytes, aNewBytes));
    FreeLarge(aBlock, aOldBytes);
    return Moved;
}

void FreeLarge(void *aBlock, size_t aBytes) noexcept {
    if (!aBlock)
        return;
    if (IsMapped(aBytes))
        VirtualFree(aBlock, 0, MEM_RELEASE);
    else
        std::free(aBlock);
}

void ReleaseLargeFront(void *aBlock, size_t aBytes, size_t aUsed) noexcept {
    if (!aBlock || !IsMapped(aBytes))
        return;
    // Whole pages only: given back, then committed again, they read as zeros.
    SYSTEM_INFO System{};
    GetSystemInfo(&System);
    const uintptr_t Page = System.dwPageSize;
    const uintptr_t Begin = reinterpret_cast<uintptr_t>(aBlock);
    const uintptr_t End = (Begin + std::min(aUsed, aBytes)) & ~(Page - 1);
    if (End <= Begin)
        return;
    if (VirtualFree(aBlock, End - Begin, MEM_DECOMMIT))
        VirtualAlloc(aBlock, End - Begin, MEM_COMMIT, PAGE_READWRITE);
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
