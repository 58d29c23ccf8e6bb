// SPDX-License-Identifier: MIT
// A whole merge job: the ordered list of libraries in, the first one that
// loads taken whole, every later one merged into it (the first library that
// supplies a name wins), the result saved. Both front ends drive this and
// only present the report it returns.
#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

#include "LoaderSaver.h"
#include "MergeResult.h"
#include "ProgressDisplay.h"

// What one input gave to the merge.
struct TInputReport {
    QString Path;
    TLoadResult Load;      // how its load ended
    bool Merged = false;   // its items took part in the result
    qint64 ItemsAdded = 0; // items it put into the result

    qint64 ItemsRead() const { return Load.ItemsRead; }
    QString Status() const { return Load.Status(); }
};

// A name of which at least one item was left out.
struct TDuplicateReport {
    QString Name;
    qsizetype Kept = 0;       // position in Inputs of the library whose items were written
    QList<qsizetype> Dropped; // per item left out, the input it came from, ascending
    // Per entry of Dropped, what became of that copy (empty in reports made
    // by hand: every copy counts as differing).
    QList<TCopyState> States = {};

    TCopyState StateOf(qsizetype aCopy) const {
        return aCopy < States.size() ? States.at(aCopy) : TCopyState::Differs;
    }
};

// How a run ended; only Written put anything on the disk.
enum class TRunOutcome {
    Written,        // the output is in place
    NothingToWrite, // a dry run, no input could be loaded, or a strict run met a bad input
    Cancelled,      // the user stopped it
    Failed,         // Error says why
};

struct TMergeReport {
    QString Output;
    TRunOutcome Outcome = TRunOutcome::NothingToWrite;
    std::optional<TEngineFault> Error; // set when Failed
    qsizetype Items = 0;               // items in the result
    QList<TInputReport> Inputs;
    QList<TDuplicateReport> Duplicates; // in the output's natural order of names

    // Inputs that were not read completely (left out or damaged).
    qsizetype Problems() const;
    qsizetype LibrariesMerged() const;
    qint64 ItemsLeftOut() const;
    // Of the items left out, those in aState.
    qint64 CopiesIn(TCopyState aState) const;
};

enum class TRunPhase { Reading, Merging, Writing };

// How far the whole job is.
struct TRunProgress {
    TRunPhase Phase = TRunPhase::Reading;
    qsizetype Library = 0; // 0-based; the output while writing is Libraries
    qsizetype Libraries = 0;
    QString Path;    // the input being read or merged, or the output
    qint64 Done = 0; // work done of Total, in bytes
    qint64 Total = 0;
};

class TRunObserver {
public:
    virtual ~TRunObserver() = default;
    // Told when the phase or the library changes and as the work advances,
    // at most a few hundred times per run.
    virtual void RunProgress(const TRunProgress &aProgress) = 0;
};

class TMergeRun {
public:
    // aDisplay gets every progress call the engine operations make; the run
    // passes them on and watches them for the whole job's progress and for
    // a cancel. The engines keep their content after a run.
    TMergeRun(TVectorEngine &aTarget, TVectorEngine &aSource, TProgressDisplay *aDisplay = nullptr);
    ~TMergeRun();
    TMergeRun(const TMergeRun &) = delete;
    TMergeRun &operator=(const TMergeRun &) = delete;

    void SetObserver(TRunObserver *aObserver) { Observer = aObserver; }
    // Strict: an input that is not read completely stops the merge; every
    // input is still read so that all are reported, and nothing is written.
    // Otherwise such inputs are left out (damaged ones merged as far as they
    // were read) and the rest is merged.
    void SetStrict(bool aStrict) { Strict = aStrict; }

    // Loads take regular files only (see TLoadOptions).
    void SetRegularFilesOnly(bool aOnly) { LoadOptions.RegularFilesOnly = aOnly; }

    // Loads and merges aInputs into the target and writes it to aOutput, when
    // the merge left something to write; with aDryRun only the merge, and
    // the output is checked as far as that can be done without writing. The
    // source engine is emptied between them. Whatever stops the run ends up
    // in the report's outcome; only a run started while one runs throws
    // (TEngineError, RunBusy).
    const TMergeReport &Run(const QStringList &aInputs, const QString &aOutput,
                            bool aDryRun = false);

    // Asks the run to stop at its next turn of the event loop: nothing is
    // written, and both engines are left empty. A wait on an input ends at
    // once. Safe to call from a handler that runs while the engines pump
    // events, and from a signal handler.
    void Cancel() noexcept;
    bool IsRunning() const { return Running; }
    const TMergeReport &Report() const { return Result; }
    // The last run's result, row by row in the output's order, and its
    // copies left out; a dry run orders it as a real one would write it.
    const TMergeResultView &ResultView() const { return View; }

private:
    class TWatch;
    friend class TWatch;

    template <typename TStep, typename TPath>
    void Guard(TStep aStep, TPath aWorkingOn, bool aAbandonOnFailure);
    void Fail(TEngineFault aFault, bool aAbandon);
    void MergeAll(const QStringList &aInputs);
    void CountInputs(const QStringList &aInputs);
    void Save(const QString &aOutput);
    void CheckOutput(const QString &aOutput);
    void MergeInputs();
    void LeftOut(qsizetype aInput, qsizetype aItem, qsizetype aHolder);
    qint32 LeftOutCategory(const QString &aCategory);
    void OrderResult();
    void MakeResult();
    void MakeDuplicates();
    void Abandon();
    void Enter(TRunPhase aPhase, qsizetype aLibrary, const QString &aPath);
    void Advance(qint64 aDone, bool aForce = false);
    qint64 CurrentBytes() const;
    qint64 WritingDone(int aPosition, int aMax) const;
    void CheckCancel();

    TVectorEngine &Target;
    TVectorEngine &Source;
    std::unique_ptr<TWatch> Watch;
    TRunObserver *Observer = nullptr;
    bool Strict = false;
    TLoadOptions LoadOptions;
    std::atomic<bool> CancelRequested = false;
    static_assert(std::atomic<bool>::is_always_lock_free);
    bool Running = false;

    TMergeReport Result;
    // Where each item came from and the copies left out, kept for the
    // report's entries and for the front ends' rows.
    TMergeResultView View;
    bool CanSave = false;

    TRunProgress Progress;
    QList<qint64> InputBytes;
    qint64 BytesBefore = 0; // of the inputs before the one being read
    qint64 WriteTotal = 0;
    qint64 LastShown = -1;
};
