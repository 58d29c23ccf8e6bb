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

#include <array>
#include <atomic>
#include <memory>
#include <optional>

#include "CopyPolicy.h"
#include "LoaderSaver.h"
#include "MergeResult.h"
#include "ProgressDisplay.h"
#include "WorkMeter.h"

// What one input gave to the merge.
struct TInputReport {
    QString Path;
    TLoadResult Load;      // how its load ended
    bool Merged = false;   // its items took part in the result
    qint64 ItemsAdded = 0; // items of the result that came from it

    qint64 ItemsRead() const { return Load.ItemsRead; }
    QString Status() const { return Load.Status(); }
};

// A name of which at least one copy did not keep it: left out, or (with
// TMergeRun::SetKeepDiffering) written under a new name.
struct TDuplicateReport {
    QString Name;
    qsizetype Kept = 0;       // position in Inputs of the library whose copy has the name
    QList<qsizetype> Dropped; // per copy that did not keep the name, its input, ascending
    // Per entry of Dropped, what became of that copy (empty in reports made
    // by hand: every copy counts as differing).
    QList<TCopyState> States = {};

    TCopyState StateOf(qsizetype aCopy) const {
        return aCopy < States.size() ? States.at(aCopy) : TCopyState::Differs;
    }
};

// A copy written under a new name (TMergeRun::SetKeepDiffering).
struct TRenamedCopy {
    qsizetype Input = 0; // position in Inputs of the library it came from
    QString Name;        // the name it had, as the result's copy that kept it has it
    QString NewName;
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
    // Where the file replaced was kept (TMergeRun::SetBackup); in a dry run,
    // where the real run would keep it. Empty when none is or would be.
    QString Backup;
    TRunOutcome Outcome = TRunOutcome::NothingToWrite;
    std::optional<TEngineFault> Error; // set when Failed
    qsizetype Items = 0;               // items in the result
    QList<TInputReport> Inputs;
    QList<TDuplicateReport> Duplicates; // in the output's natural order of names
    QList<TRenamedCopy> Renamed;        // in the order of Duplicates and their copies

    // Inputs that were not read completely (left out or damaged).
    qsizetype Problems() const;
    qsizetype LibrariesMerged() const;
    // Copies the result does not hold (identical or differing; renamed ones
    // are in it).
    qint64 ItemsLeftOut() const;
    // The copies that did not keep their name, by state, in one pass over
    // them (a large merge leaves out hundreds of thousands).
    struct TCopyCounts {
        std::array<qint64, 3> ByState{};
        qint64 In(TCopyState aState) const { return ByState[size_t(aState)]; }
    };
    TCopyCounts CopyCounts() const;
    // Set by the run that made Duplicates, which counted them as it went: a
    // pass over a million names' lists takes ten milliseconds. A report made
    // or changed by hand leaves it unset.
    std::optional<TCopyCounts> Counted;
    // Of the copies that did not keep their name, those in aState.
    qint64 CopiesIn(TCopyState aState) const { return CopyCounts().In(aState); }
};

enum class TRunPhase { Reading, Merging, Writing };

// How far the whole job is.
struct TRunProgress {
    TRunPhase Phase = TRunPhase::Reading;
    qsizetype Library = 0; // 0-based; the output while writing is Libraries
    qsizetype Libraries = 0;
    QString Path; // the input being read or merged, or the output
    // The share of the job done, of Total, each part of the work weighed by
    // what it costs (TWorkMeter), so that it grows evenly with the time.
    qint64 Done = 0;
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

    // Keeps the file an output replaces, by aRule (none by default).
    void SetBackup(const TBackupRule &aRule) { Backup = aRule; }

    // Loads take regular files only (see TLoadOptions).
    void SetRegularFilesOnly(bool aOnly) { LoadOptions.RegularFilesOnly = aOnly; }

    // Off by default: the first library that supplies a name wins and the
    // other copies are left out. On: every copy left out whose bytes differ
    // from the copy that has the name is written too, under its own name
    // plus " (2)", " (3)", ...: the lowest number whose name no item of the
    // result has (names compare as the merge compares them), the name cut
    // between characters where it must to fit the 50 bytes of the field in
    // the code page. Identical copies are still left out. Such a copy is
    // held in memory from its merge to the end of the run; the result view
    // and the report call it TCopyState::Renamed.
    void SetKeepDiffering(bool aKeep) { Copies.SetKeepDiffering(aKeep); }
    // Name -> position in the input list of Run: the copy of that input
    // (its first, if it has several) has the name instead of the first
    // library's; the copy that had it becomes a copy left out (or renamed).
    // A preference whose input is out of range, does not load or has no
    // such name changes nothing. Names compare as the merge compares them;
    // of equal names given, the earliest input counts. Kept for later runs.
    void SetPreferred(const QHash<QString, qsizetype> &aPreferred) {
        Copies.SetPreferred(aPreferred);
    }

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
    void MergeAll(const QStringList &aInputs, bool aWrites);
    void CountInputs(const QStringList &aInputs, bool aWrites);
    void Save(const QString &aOutput);
    void CheckOutput(const QString &aOutput);
    void MergeInputs();
    void OrderResult();
    void MakeResult(const QString &aOutput);
    void MakeDuplicates();
    void Abandon();
    void Enter(TRunPhase aPhase, qsizetype aLibrary, const QString &aPath);
    void Advance(qint64 aDone, bool aForce = false);
    // The engines' position aPosition of aMax, in the phase the run is in.
    void Measure(int aPosition, int aMax);
    void CheckCancel();

    TVectorEngine &Target;
    TVectorEngine &Source;
    std::unique_ptr<TWatch> Watch;
    TRunObserver *Observer = nullptr;
    bool Strict = false;
    TBackupRule Backup;
    TLoadOptions LoadOptions;
    std::atomic<bool> CancelRequested = false;
    static_assert(std::atomic<bool>::is_always_lock_free);
    bool Running = false;

    TMergeReport Result;
    // Where each item came from and the copies left out, kept for the
    // report's entries and for the front ends' rows.
    TMergeResultView View;
    // Chosen copies, copies left out and those renamed.
    TCopyPolicy Copies;
    bool CanSave = false;

    TRunProgress Progress;
    TWorkMeter Meter;
    qint64 LastShown = -1;
};
