// SPDX-License-Identifier: MIT
// Blocks of megabytes for the engine's own arrays (item places, the name
// index, the save's sort and buffers). Each is mapped on its own and, where
// the system offers it, backed by huge pages: on some machines the first
// touch of every fresh 4 KiB page costs microseconds, and a large library
// touches tens of thousands of them. Smaller blocks come from the heap.
#pragma once

#include <QtGlobal>

#include <cstddef>
#include <memory>
#include <new>

// Each throws std::bad_alloc and leaves the block as it was.
void *AllocateLarge(size_t aBytes);
void *ResizeLarge(void *aBlock, size_t aOldBytes, size_t aNewBytes);
// aBytes: as allocated or last resized.
void FreeLarge(void *aBlock, size_t aBytes) noexcept;
// Gives the system back the whole huge pages of a mapped block that lie in
// its first aUsed bytes; they read as zeros from then on. A block from the
// heap keeps its pages.
void ReleaseLargeFront(void *aBlock, size_t aBytes, size_t aUsed) noexcept;

// For standard containers.
template <typename T> struct TLargeAllocator {
    using value_type = T;
    TLargeAllocator() = default;
    template <typename U> TLargeAllocator(const TLargeAllocator<U> &) {}
    T *allocate(size_t aCount) {
        if (aCount > size_t(-1) / sizeof(T))
            throw std::bad_alloc();
        return static_cast<T *>(AllocateLarge(aCount * sizeof(T)));
    }
    void deallocate(T *aBlock, size_t aCount) noexcept { FreeLarge(aBlock, aCount * sizeof(T)); }
    template <typename U> bool operator==(const TLargeAllocator<U> &) const { return true; }
};

// Memory that one step of a save fills and the next takes over (the sort's
// keys, then the writer's buffers): pages touched once serve both.
class TScratchMemory {
public:
    // At least aSize bytes; what was there before may be lost.
    char *AtLeast(qint64 aSize);

private:
    struct TFree {
        qint64 Size;
        void operator()(char *aBytes) const { FreeLarge(aBytes, size_t(Size)); }
    };
    std::unique_ptr<char[], TFree> Bytes{nullptr, TFree{0}};
    qint64 Size = 0;
};
