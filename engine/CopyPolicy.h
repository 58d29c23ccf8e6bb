// SPDX-License-Identifier: MIT
// What a merge run does with the copies of a name that the first library to
// supply it does not keep: a chosen copy takes the name from the one that
// had it, every copy left out is compared with the copy that has the name,
// and with keep-differing the copies that differ are written under names of
// their own once every library is merged.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QString>

#include <unordered_map>
#include <utility>
#include <vector>

#include "LoaderSaver.h"
#include "MergeResult.h"
#include "ProgressDisplay.h"

class TCopyPolicy {
public:
    // The copies left out go into aView; aTurns gives the event loop its
    // turns while many are renamed.
    TCopyPolicy(TVectorEngine &aTarget, TVectorEngine &aSource, TMergeResultView &aView,
                TProgressDisplay &aTurns)
        : Target(aTarget), Source(aSource), View(aView), Turns(aTurns) {}
    TCopyPolicy(const TCopyPolicy &) = delete;
    TCopyPolicy &operator=(const TCopyPolicy &) = delete;

    // As TMergeRun::SetKeepDiffering and TMergeRun::SetPreferred say.
    void SetKeepDiffering(bool aKeep) { KeepDiffering = aKeep; }
    void SetPreferred(const QHash<QString, qsizetype> &aPreferred) { Preferred = aPreferred; }

    // Nothing of a run's copies kept: before a run, and when one is abandoned.
    void Reset();
    // A run over aInputs inputs starts.
    void Begin(qsizetype aInputs);
    // The source's item aItem, of input aInput, was left out of the merge:
    // the target's item aHolder has its name.
    void LeftOut(qsizetype aInput, qsizetype aItem, qsizetype aHolder);
    // Every library is merged: the copies compared again where a preferred
    // one took their name, the differing ones renamed if they are kept.
    void Finish();
    // Items of the result input aInput gained, or lost, after its merge.
    qint64 Gained(qsizetype aInput) const { return GainedBy[size_t(aInput)]; }

private:
    void AddLeftOut(const TVectorEngine &aFrom, qsizetype aItem, qsizetype aHolder,
                    qsizetype aInput, bool aSame, bool aHold);
    void TakeName(qsizetype aInput, qsizetype aItem, qsizetype aHolder, qsizetype aHolderInput);
    qsizetype PreferredInput(const QString &aName) const;
    void RenameDiffering();
    std::pair<QString, QByteArray> FreeName(QByteArrayView aBase);
    qint32 LeftOutCategory(const QString &aCategory);

    TVectorEngine &Target;
    TVectorEngine &Source;
    TMergeResultView &View;
    TProgressDisplay &Turns;

    bool KeepDiffering = false;
    QHash<QString, qsizetype> Preferred;
    // Per run: the preferred inputs by the names' sort keys.
    struct TKeyHash {
        size_t operator()(const QByteArray &aKey) const { return qHash(aKey); }
    };
    std::unordered_map<QByteArray, qsizetype, TKeyHash> PreferredKeys;
    // Copies left out whose bytes the run still needs once their library is
    // gone: to be renamed, or compared again with a copy that took the name.
    struct THeldCopy {
        size_t Copy; // in View.LeftOuts
        QByteArray Document;
    };
    std::vector<THeldCopy> HeldCopies;
    std::vector<qsizetype> Replaced; // target items a preferred copy took
    std::vector<qint64> GainedBy;    // per input, items it gained or lost after its merge
    // Per cut name and number of digits, the lowest number not yet known taken.
    std::unordered_map<QByteArray, qint64, TKeyHash> NextNumber;
};
