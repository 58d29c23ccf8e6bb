// SPDX-License-Identifier: MIT
// The names of a library's items, side by side in one block of text.
//
// A library holds millions of names of a dozen characters. Kept as strings
// of their own, each would take a list entry (24 bytes) and a heap block
// (64 bytes with Qt's header and malloc's rounding). Here a name takes its
// characters, one byte each where every one of them is below U+0100 (two
// otherwise), and four bytes for where it starts; it becomes a string only
// when one is asked for.
#pragma once

#include <QByteArrayView>
#include <QDebug>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QVarLengthArray>

#include <cstring>
#include <iterator>
#include <unordered_map>
#include <vector>

#include "model/FlatArray.h"

// Room for a name's characters while it is read without making a string.
using TNameText = QVarLengthArray<char16_t, 64>;

class TNamePool {
public:
    TNamePool() = default;
    TNamePool(const TNamePool &) = delete;
    TNamePool &operator=(const TNamePool &) = delete;

    qsizetype Size() const { return qsizetype(Starts.size()); }
    qsizetype Capacity() const { return qsizetype(Starts.capacity()); }

    // Each appends one name, or throws (std::bad_alloc; std::length_error for
    // a name of more than LongestName characters) and changes nothing.
    void Append(QStringView aName);
    // The text of a name field in the ANSI code page.
    void AppendDecoded(QByteArrayView aBytes);
    // Name aIndex of aPool, which may be this pool.
    void AppendFrom(const TNamePool &aPool, qsizetype aIndex);
    void RemoveLast();
    // Puts aName in the place of name aIndex. Throws std::bad_alloc (or
    // std::length_error) and changes nothing; never throws for a name
    // replaced before.
    void Replace(qsizetype aIndex, QString aName);
    // Names before aIndex are not read again until the pool is cleared: their
    // memory goes back to the system.
    void ReleaseBefore(qsizetype aIndex) noexcept;
    // Room for aCount names in all.
    void Reserve(qsizetype aCount) { Starts.reserve(size_t(aCount)); }
    // aKeepRoom: the room stays for the next library, of about the same size.
    void Clear(bool aKeepRoom);

    QString At(qsizetype aIndex) const;
    // The name's length in UTF-16 code units.
    qsizetype Length(qsizetype aIndex) const;
    // The name's characters, in aScratch; valid until either changes.
    QStringView View(qsizetype aIndex, TNameText &aScratch) const;
    // The name's characters where the pool keeps them, valid until it
    // changes: one byte each (Latin-1) unless Wide, UTF-16 code units then.
    struct TChars {
        const char *Data;
        qsizetype Length; // in characters
        bool Wide;
        // Wide units may lie at any address: read, never cast.
        char16_t At(qsizetype I) const {
            if (!Wide)
                return char16_t(static_cast<unsigned char>(Data[I]));
            char16_t Unit;
            std::memcpy(&Unit, Data + 2 * I, sizeof Unit);
            return Unit;
        }
    };
    TChars Chars(qsizetype aIndex) const {
        if (const QString *Name = ReplacedName(aIndex))
            return TChars{reinterpret_cast<const char *>(Name->utf16()), Name->size(), true};
        const TSpan Span = SpanOf(aIndex);
        return TChars{Span.Bytes, Span.Wide ? Span.Size / 2 : Span.Size, Span.Wide};
    }

    // Far longer than a library's name field can hold.
    static constexpr qsizetype LongestName = 16383;

private:
    // Starts are counted from their group's base: 32 bits suffice, as a
    // group's names take less than 2 GiB.
    static constexpr int GroupBits = 16;
    static constexpr quint32 WideFlag = 0x80000000u;
    struct TSpan {
        const char *Bytes;
        qsizetype Size; // in bytes
        bool Wide;      // UTF-16 code units, else one byte a character
    };
    TSpan SpanOf(qsizetype aIndex) const {
        const quint64 Start = StartOf(aIndex);
        const quint64 End = size_t(aIndex) + 1 < Starts.size() ? StartOf(aIndex + 1) : Text.size();
        return TSpan{Text.data() + Start, qsizetype(End - Start),
                     (Starts[size_t(aIndex)] & WideFlag) != 0};
    }
    quint64 StartOf(qsizetype aIndex) const {
        return Bases[size_t(aIndex) >> GroupBits] + (Starts[size_t(aIndex)] & ~WideFlag);
    }
    void AppendBytes(const char *aBytes, qsizetype aSize, bool aWide);

    TFlatArray<quint32> Starts; // each name's start in Text, its group's base off; WideFlag
    std::vector<quint64> Bases; // where each group of 2^GroupBits names starts in Text
    TFlatArray<char> Text;
    // Names replaced since they were appended (rare): these, not their text.
    std::unordered_map<qsizetype, QString> Replaced;
    const QString *ReplacedName(qsizetype aIndex) const {
        if (Replaced.empty())
            return nullptr;
        const auto Found = Replaced.find(aIndex);
        return Found == Replaced.end() ? nullptr : &Found->second;
    }
};

// A pool's names read as a list of strings (QStringList's reading half),
// each string made when it is asked for.
class TItemNames {
public:
    explicit TItemNames(const TNamePool &aPool) : Pool(aPool) {}
    TItemNames(const TItemNames &) = delete;
    TItemNames &operator=(const TItemNames &) = delete;

    qsizetype size() const { return Pool.Size(); }
    qsizetype count() const { return size(); }
    bool isEmpty() const { return size() == 0; }
    QString at(qsizetype aIndex) const {
        Q_ASSERT(aIndex >= 0 && aIndex < size());
        return Pool.At(aIndex);
    }
    QString operator[](qsizetype aIndex) const { return at(aIndex); }
    QString first() const { return at(0); }
    QString last() const { return at(size() - 1); }
    qsizetype indexOf(QStringView aName, qsizetype aFrom = 0) const;
    bool contains(QStringView aName) const { return indexOf(aName) >= 0; }
    QStringList toList() const;
    operator QStringList() const { return toList(); }

    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = QString;
        using difference_type = qsizetype;
        using pointer = void;
        using reference = QString;
        const_iterator() = default;
        QString operator*() const { return Names->at(Index); }
        const_iterator &operator++() {
            ++Index;
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator Before = *this;
            ++Index;
            return Before;
        }
        bool operator==(const const_iterator &aOther) const { return Index == aOther.Index; }

    private:
        friend class TItemNames;
        const_iterator(const TItemNames *aNames, qsizetype aIndex) : Names(aNames), Index(aIndex) {}
        const TItemNames *Names = nullptr;
        qsizetype Index = 0;
    };
    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, size()); }
    const_iterator cbegin() const { return begin(); }
    const_iterator cend() const { return end(); }

    friend bool operator==(const TItemNames &A, const QStringList &B);
    friend bool operator==(const TItemNames &A, const TItemNames &B);

private:
    const TNamePool &Pool;
};

QDebug operator<<(QDebug aDebug, const TItemNames &aNames);
