// SPDX-License-Identifier: MIT
// Two loaded libraries compared item by item, as a merge meets them: items
// pair by name (names that the locale's comparison calls equal are one name;
// the copies of a name held more than once pair in file order), and a pair
// is identical or differs by its size and the checksum its load took, its
// bytes compared only where both agree. What is kept is a few bytes an item,
// so that two large libraries compare in the memory that loading them takes.
#pragma once

#include <QtGlobal>

#include <vector>

class TVectorEngine;

class TLibraryComparison {
public:
    // What differs of a pair besides its bytes: the fields a load reads.
    enum TDifference : quint8 {
        NameText = 1, // equal as names, in other characters
        Category = 2,
        Size = 4,
    };

    // Compares at once; aStopAtDifference ends the comparison at the first
    // difference, for a caller that wants to know only whether there is one.
    // Throws TEngineError when a file no longer holds an item it loaded.
    TLibraryComparison(const TVectorEngine &aA, const TVectorEngine &aB,
                       bool aStopAtDifference = false);

    // The item of B that item aItem of A pairs with, -1 when its name is only in A.
    qsizetype PartnerInB(qsizetype aItem) const { return Partner[size_t(aItem)]; }
    bool IsPairedInB(qsizetype aItem) const { return PairedB[size_t(aItem)]; }
    // Of item aItem of A, paired: whether the pair differs, and in what (TDifference bits).
    bool Differs(qsizetype aItem) const { return State[size_t(aItem)] & DiffersBit; }
    quint8 Differences(qsizetype aItem) const { return State[size_t(aItem)] & ~DiffersBit; }

    qint64 OnlyInA() const { return CountOnlyInA; }
    qint64 OnlyInB() const { return CountOnlyInB; }
    qint64 Identical() const { return CountIdentical; }
    qint64 Differing() const { return CountDiffering; }
    // The same items, whatever their order.
    bool Same() const { return CountOnlyInA == 0 && CountOnlyInB == 0 && CountDiffering == 0; }

private:
    static constexpr quint8 DiffersBit = 0x80;

    void PairItems(bool aStopAtDifference);
    void Pair(qsizetype aItemA, qsizetype aItemB);
    quint8 CompareItems(qsizetype aItemA, qsizetype aItemB) const;
    bool Stopped(bool aStopAtDifference) const { return aStopAtDifference && !Same(); }

    const TVectorEngine &A;
    const TVectorEngine &B;
    std::vector<qint32> Partner; // per item of A
    std::vector<quint8> State;   // per item of A
    std::vector<bool> PairedB;   // per item of B
    qint64 CountOnlyInA = 0;
    qint64 CountOnlyInB = 0;
    qint64 CountIdentical = 0;
    qint64 CountDiffering = 0;
};
