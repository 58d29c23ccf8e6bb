// SPDX-License-Identifier: MIT
// A growing array of plain values whose block is resized in place. For the
// large arrays of a library that is a remap of their pages, not a copy into
// fresh memory: no copying, and no page touched that the array does not fill.
#pragma once

#include <cstddef>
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
    void pop_back() { --Count; }
    void clear() { Count = 0; }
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
