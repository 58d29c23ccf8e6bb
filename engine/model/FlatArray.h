// SPDX-License-Identifier: MIT
// A growing array of plain values whose block is resized in place. For the
// large arrays of a library that is a remap of their pages, not a copy into
// fresh memory: no copying, and no page touched that the array does not fill.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>
#include <type_traits>

#include "io/LargeMemory.h"

template <typename T> class TFlatArray {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

public:
    TFlatArray() = default;
    ~TFlatArray() { FreeLarge(Data, Capacity * sizeof(T)); }
    TFlatArray(const TFlatArray &) = delete;
    TFlatArray &operator=(const TFlatArray &) = delete;

    size_t size() const { return Count; }
    size_t capacity() const { return Capacity; }
    T *data() { return Data; }
    const T *data() const { return Data; }
    T &operator[](size_t I) { return Data[I]; }
    const T &operator[](size_t I) const { return Data[I]; }
    T &back() { return Data[Count - 1]; }
    const T *begin() const { return Data; }
    const T *end() const { return Data + Count; }

    // Throws std::bad_alloc and leaves the array as it was.
    void reserve(size_t aCapacity) {
        if (aCapacity <= Capacity)
            return;
        if (aCapacity > size_t(-1) / sizeof(T))
            throw std::bad_alloc();
        Data = static_cast<T *>(ResizeLarge(Data, Capacity * sizeof(T), aCapacity * sizeof(T)));
        Capacity = aCapacity;
    }
    void push_back(const T &aValue) {
        if (Count == Capacity)
            reserve(Capacity < 16 ? 16 : Capacity + Capacity / 2);
        Data[Count++] = aValue;
    }
    // Throws std::bad_alloc and leaves the array as it was.
    void append(const T *aValues, size_t aCount) {
        if (aCount == 0)
            return;
        if (aCount > Capacity - Count) {
            if (aCount > size_t(-1) / sizeof(T) - Count)
                throw std::bad_alloc();
            reserve(std::max(Count + aCount, Capacity + Capacity / 2));
        }
        std::memcpy(Data + Count, aValues, aCount * sizeof(T));
        Count += aCount;
    }
    void pop_back() { --Count; }
    // Keeps the first aCount values; the room stays.
    void truncate(size_t aCount) {
        if (aCount < Count)
            Count = aCount;
    }
    void clear() { Count = 0; }
    // The pages that hold only values before aCount go back to the system;
    // what they held reads as zeros (see ReleaseLargeFront).
    void ReleaseBefore(size_t aCount) noexcept {
        ReleaseLargeFront(Data, Capacity * sizeof(T), std::min(aCount, Count) * sizeof(T));
    }
    void shrink_to_fit() {
        if (Count == 0) {
            FreeLarge(Data, Capacity * sizeof(T));
            Data = nullptr;
            Capacity = 0;
        }
    }

private:
    T *Data = nullptr;
    size_t Count = 0;
    size_t Capacity = 0;
};
