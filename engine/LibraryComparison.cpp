// SPDX-License-Identifier: MIT
#include "LibraryComparison.h"

#include <QList>
#include <QString>

#include <utility>

#include "LoaderSaver.h"

TLibraryComparison::TLibraryComparison(const TVectorEngine &aA, const TVectorEngine &aB,
                                       bool aStopAtDifference)
    : A(aA), B(aB), Partner(size_t(aA.GetLibraryItemCount()), -1),
      State(size_t(aA.GetLibraryItemCount()), 0), PairedB(size_t(aB.GetLibraryItemCount())) {
    PairItems(aStopAtDifference);
}

void TLibraryComparison::PairItems(bool aStopAtDifference) {
    // A's later copies of a name, waiting under B's first copy of it for B's
    // later ones: rare, and the only items that take a second lookup. A
    // standard map: Qt 6.4's hash ends the program when an insertion runs
    // out of memory.
    std::unordered_map<qsizetype, QList<qint32>> LaterInA;
    const qsizetype CountA = A.GetLibraryItemCount();
    for (qsizetype I = 0; I < CountA && !Stopped(aStopAtDifference); ++I) {
        const qsizetype First = B.GetLibraryItemIndex(A.Signs.at(I));
        if (First < 0)
            ++CountOnlyInA;
        else if (!PairedB[size_t(First)])
            Pair(I, First);
        else
            LaterInA[First].append(qint32(I));
    }
    // B's first copy of every name A holds is paired now, so an unpaired first
    // copy is a name A lacks, and only B's own index is asked: A's is never built.
    const qsizetype CountB = B.GetLibraryItemCount();
    for (qsizetype J = 0; J < CountB && !Stopped(aStopAtDifference); ++J) {
        if (PairedB[size_t(J)])
            continue;
        const qsizetype First = B.GetLibraryItemIndex(B.Signs.at(J));
        const auto Waiting = First == J ? LaterInA.end() : LaterInA.find(First);
        if (Waiting != LaterInA.end() && !Waiting->second.isEmpty())
            Pair(Waiting->second.takeFirst(), J);
        else
            ++CountOnlyInB;
    }
    for (const auto &[First, Left] : LaterInA)
        CountOnlyInA += Left.size();
}

void TLibraryComparison::Pair(qsizetype aItemA, qsizetype aItemB) {
    Partner[size_t(aItemA)] = qint32(aItemB);
    PairedB[size_t(aItemB)] = true;
    State[size_t(aItemA)] = CompareItems(aItemA, aItemB);
    ++(State[size_t(aItemA)] & DiffersBit ? CountDiffering : CountIdentical);
}

quint8 TLibraryComparison::CompareItems(qsizetype aItemA, qsizetype aItemB) const {
    quint8 Found = 0;
    if (A.Signs.at(aItemA) != B.Signs.at(aItemB))
        Found |= NameText;
    if (A.GetLibraryItemCategory(aItemA) != B.GetLibraryItemCategory(aItemB))
        Found |= Category;
    if (A.GetLibraryItemSize(aItemA) != B.GetLibraryItemSize(aItemB))
        Found |= Size;
    // The checksums the loads took tell most differing pairs apart unread;
    // equal ones are 64 bits, not a proof, and the bytes have the last word.
    if (Found == 0 && A.GetLibraryItemChecksum(aItemA) == B.GetLibraryItemChecksum(aItemB) &&
        A.SameLibraryItem(aItemA, B, aItemB))
        return 0;
    return DiffersBit | Found;
}
