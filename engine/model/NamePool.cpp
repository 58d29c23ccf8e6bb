// SPDX-License-Identifier: MIT
#include "NamePool.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>

#include "format/AnsiCodePage.h"

// A name's length is not stored: SpanOf takes it from where the next name starts, or from the end
// of Text for the last one. So the start is read off Text.size() before the bytes go in, and
// Starts and Text must grow together.
void TNamePool::AppendBytes(const char *aBytes, qsizetype aSize, bool aWide) {
    // All or nothing: each step is undone if a later one runs out of memory.
    const size_t Index = Starts.size();
    // Name 65536 opens group 1, as StartOf will look for its base at Bases[65536 >> 16].
    const bool NewGroup = Index % (size_t(1) << GroupBits) == 0;
    if (NewGroup)
        Bases.push_back(Text.size());
    try {
        // This stays below bit 31, which WideFlag takes: 65536 names of 16383 wide characters come
        // to 2147352576 bytes, under 2^31. AppendBytes does not check lengths itself, so its
        // callers must keep to LongestName.
        const quint64 Relative = Text.size() - Bases.back();
        Starts.push_back(quint32(Relative) | (aWide ? WideFlag : 0));
        try {
            Text.append(aBytes, size_t(aSize));
        } catch (...) {
            Starts.pop_back();
            throw;
        }
    } catch (...) {
        if (NewGroup)
            Bases.pop_back();
        throw;
    }
}

void TNamePool::Append(QStringView aName) {
    if (aName.size() > LongestName)
        throw std::length_error("a name too long to keep");
    // One character above U+00FF makes the whole name wide: five characters then take ten bytes,
    // not five.
    const bool Wide =
        std::any_of(aName.begin(), aName.end(), [](QChar C) { return C.unicode() > 0xFF; });
    if (Wide) {
        AppendBytes(reinterpret_cast<const char *>(aName.utf16()), aName.size() * 2, true);
        return;
    }
    char Narrow[LongestName];
    for (qsizetype I = 0; I < aName.size(); ++I)
        Narrow[I] = char(aName[I].unicode());
    AppendBytes(Narrow, aName.size(), false);
}

// A field of more than LongestName bytes skips the narrow path, and Append judges it by its
// decoded length.
void TNamePool::AppendDecoded(QByteArrayView aBytes) {
    // Most names are Latin-1 characters of a one-to-one table: kept as they decode.
    if (aBytes.size() <= LongestName) {
        QVarLengthArray<char, 64> Narrow(aBytes.size());
        if (DecodeAnsiLatin1Into(aBytes, Narrow.data()) >= 0) {
            AppendBytes(Narrow.constData(), Narrow.size(), false);
            return;
        }
    }
    TNameText Decoded(aBytes.size());
    const qsizetype Length = DecodeAnsiInto(aBytes, Decoded.data());
    // Bytes outside the one-to-one table go through the full decoder.
    if (Length >= 0)
        Append(QStringView(Decoded.constData(), Length));
    else
        Append(DecodeAnsi(aBytes));
}

void TNamePool::AppendFrom(const TNamePool &aPool, qsizetype aIndex) {
    if (const QString *Name = aPool.ReplacedName(aIndex)) {
        const QString Copy = *Name; // this pool's own may move
        Append(Copy);
        return;
    }
    const TSpan Span = aPool.SpanOf(aIndex);
    if (&aPool != this) {
        // The stored form is copied as it is, with its width, so nothing is decoded or measured
        // again.
        AppendBytes(Span.Bytes, Span.Size, Span.Wide);
        return;
    }
    // The text may move as it grows: the name is copied out first.
    QVarLengthArray<char, 128> Copy(Span.Bytes, Span.Bytes + Span.Size);
    AppendBytes(Copy.constData(), Copy.size(), Span.Wide);
}

// The pool must not be empty, or the index would wrap round.
void TNamePool::RemoveLast() {
    const size_t Index = Starts.size() - 1;
    // A replacement left behind would show up in place of the next name appended at this index.
    if (!Replaced.empty())
        Replaced.erase(qsizetype(Index));
    // StartOf reads both Starts and Bases, so the text is cut before either loses its last entry.
    Text.truncate(size_t(StartOf(qsizetype(Index))));
    Starts.pop_back();
    if (Index % (size_t(1) << GroupBits) == 0)
        Bases.pop_back();
}

void TNamePool::Replace(qsizetype aIndex, QString aName) {
    if (aName.size() > LongestName)
        throw std::length_error("a name too long to keep");
    // The old text stays in Text, since the spans of the names around it depend on it; readers ask
    // ReplacedName first.
    Replaced.insert_or_assign(aIndex, std::move(aName));
}

void TNamePool::ReleaseBefore(qsizetype aIndex) noexcept {
    aIndex = std::min(aIndex, Size());
    if (aIndex <= 0)
        return;
    Starts.ReleaseBefore(size_t(aIndex));
    // With every name released there is no start to ask for at aIndex, so the end of the text
    // stands in.
    Text.ReleaseBefore(aIndex < Size() ? size_t(StartOf(aIndex)) : Text.size());
}

void TNamePool::Clear(bool aKeepRoom) {
    Replaced.clear();
    Starts.clear();
    Text.clear();
    Bases.clear();
    if (!aKeepRoom) {
        Starts.shrink_to_fit();
        Text.shrink_to_fit();
        Bases.shrink_to_fit();
    }
}

qsizetype TNamePool::Length(qsizetype aIndex) const {
    if (const QString *Name = ReplacedName(aIndex))
        return Name->size();
    const TSpan Span = SpanOf(aIndex);
    return Span.Wide ? Span.Size / 2 : Span.Size;
}

QString TNamePool::At(qsizetype aIndex) const {
    if (const QString *Name = ReplacedName(aIndex))
        return *Name;
    const TSpan Span = SpanOf(aIndex);
    // An empty name is an empty string, not a null one.
    if (!Span.Wide)
        return Span.Size == 0 ? QString(0, Qt::Uninitialized)
                              : QString::fromLatin1(QByteArrayView(Span.Bytes, Span.Size));
    QString Name(Span.Size / 2, Qt::Uninitialized);
    // Copied bytewise because a wide name may start at an odd address, for example right after a
    // three-byte Latin-1 name.
    std::memcpy(Name.data(), Span.Bytes, size_t(Span.Size));
    return Name;
}

// For a replaced name the view points into the pool's own string and aScratch is left alone, so it
// lasts only until that name changes.
QStringView TNamePool::View(qsizetype aIndex, TNameText &aScratch) const {
    if (const QString *Name = ReplacedName(aIndex))
        return *Name;
    const TSpan Span = SpanOf(aIndex);
    const qsizetype Length = Span.Wide ? Span.Size / 2 : Span.Size;
    aScratch.resize(Length);
    if (Span.Wide) {
        std::memcpy(aScratch.data(), Span.Bytes, size_t(Span.Size));
    } else {
        // Read as unsigned: where char is signed, 0xE9 would otherwise widen to 0xFFE9.
        const auto *From = reinterpret_cast<const unsigned char *>(Span.Bytes);
        char16_t *To = aScratch.data();
        for (qsizetype I = 0; I < Length; ++I)
            To[I] = From[I];
    }
    return QStringView(aScratch.constData(), Length);
}

// A linear scan that makes no strings; a negative aFrom starts at 0, and one past the end gives
// -1.
qsizetype TItemNames::indexOf(QStringView aName, qsizetype aFrom) const {
    TNameText Scratch;
    for (qsizetype I = std::max<qsizetype>(aFrom, 0); I < size(); ++I)
        if (Pool.View(I, Scratch) == aName)
            return I;
    return -1;
}

QStringList TItemNames::toList() const {
    QStringList List;
    List.reserve(size());
    for (qsizetype I = 0; I < size(); ++I)
        List.append(Pool.At(I));
    return List;
}

bool operator==(const TItemNames &A, const QStringList &B) {
    if (A.size() != B.size())
        return false;
    TNameText Scratch;
    for (qsizetype I = 0; I < A.size(); ++I)
        if (A.Pool.View(I, Scratch) != B.at(I))
            return false;
    return true;
}

bool operator==(const TItemNames &A, const TItemNames &B) {
    if (A.size() != B.size())
        return false;
    // Both views are alive at once, so each needs its own scratch.
    TNameText Mine, Theirs;
    for (qsizetype I = 0; I < A.size(); ++I)
        if (A.Pool.View(I, Mine) != B.Pool.View(I, Theirs))
            return false;
    return true;
}

QDebug operator<<(QDebug aDebug, const TItemNames &aNames) {
    return aDebug << aNames.toList();
}
