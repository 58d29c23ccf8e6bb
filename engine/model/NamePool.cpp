// SPDX-License-Identifier: MIT
#include "NamePool.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "format/AnsiCodePage.h"

namespace {

// Characters a block holds. Blocks grow with what the pool has held, so a
// small library takes little, up to about 64 KiB, below the size from which
// the heap maps blocks on their own.
constexpr qsizetype FirstBlock = 256 - 16;
constexpr qsizetype LargestBlock = 32 * 1024 - 16;
// Longer texts get a string of their own.
constexpr qsizetype LongestPooled = 1024;

} // namespace

char16_t *TNamePool::Room(qsizetype aLength) {
    if (!Block.d_ptr() || Used + aLength + 1 > Block.constAllocatedCapacity()) {
        const qsizetype Size =
            std::clamp(std::max(Held + Used, aLength + 1), FirstBlock, LargestBlock);
        QString::DataPointer Fresh(QTypedArrayData<char16_t>::allocate(Size));
        if (!Fresh.d_ptr())
            throw std::bad_alloc();
        Block = std::move(Fresh);
        Held += Used;
        Used = 0;
    }
    return Block.data() + Used;
}

QString TNamePool::Take(char16_t *aAt, qsizetype aLength) {
    aAt[aLength] = u'\0';
    Used += aLength + 1;
    // The new string's reference to the block; it lets go of it when it dies.
    Block.d_ptr()->ref();
    return QString(QString::DataPointer(Block.d_ptr(), aAt, aLength));
}

QString TNamePool::Decode(QByteArrayView aBytes) {
    if (aBytes.isEmpty() || aBytes.size() > LongestPooled)
        return DecodeAnsi(aBytes);
    char16_t *At = Room(aBytes.size());
    const qsizetype Length = DecodeAnsiInto(aBytes, At);
    // Bytes outside the one-to-one table go through the full decoder.
    return Length >= 0 ? Take(At, Length) : Add(DecodeAnsi(aBytes));
}

QString TNamePool::Add(QStringView aText) {
    if (aText.isEmpty() || aText.size() > LongestPooled)
        return aText.toString();
    char16_t *At = Room(aText.size());
    std::memcpy(At, aText.utf16(), size_t(aText.size()) * sizeof(char16_t));
    return Take(At, aText.size());
}
