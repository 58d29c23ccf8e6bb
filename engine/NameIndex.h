// SPDX-License-Identifier: MIT
// Maps name sort keys to the first item that carries each key. Each key's hash
// is computed once and kept, so growing the table never hashes keys again, and
// a probe compares key bytes only when the hashes agree.
#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <vector>

class TNameIndex {
public:
    void Clear();
    void Reserve(qsizetype aCount);
    // Records aIndex for aKey unless the key is already there.
    void InsertIfAbsent(QByteArrayView aKey, qsizetype aIndex);
    // The index recorded for aKey, or -1.
    qsizetype Find(QByteArrayView aKey) const;
    qsizetype Size() const { return qsizetype(Entries.size()); }

private:
    // 16 bytes a name: a key's length is where the next key starts, as
    // keys are appended in the order of their entries.
    struct TEntry {
        size_t Hash;
        quint32 Offset; // of the key in Keys
        quint32 Index;
    };
    static constexpr quint32 Empty = 0xFFFFFFFFu;
    // Part of the hash beside the entry number: a probe passes other keys
    // without reading their entries.
    struct TSlot {
        quint32 Entry = Empty;
        quint32 HashBits = 0;
    };
    static quint32 HashBitsOf(size_t aHash) { return quint32(quint64(aHash) >> 32); }

    size_t HashOf(QByteArrayView aKey) const;
    qsizetype LengthOf(size_t aNumber) const;
    // The slot holding aKey, or the empty slot where it would go.
    size_t Probe(QByteArrayView aKey, size_t aHash) const;
    void Grow(size_t aSlots);

    QByteArray Keys;             // every key, side by side
    std::vector<TEntry> Entries; // in insertion order
    std::vector<TSlot> Slots;    // open addressing
};
