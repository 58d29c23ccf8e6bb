// SPDX-License-Identifier: MIT
#include "MergeRun.h"

#include <QScopeGuard>

#include <algorithm>
#include <functional>
#include <new>
#include <utility>

#include "io/InputFile.h"
#include "io/SafeReplace.h"
#include "io/SystemCalls.h"

// ---------------------------------------------------------------- report

qsizetype TMergeReport::Problems() const {
    return std::count_if(Inputs.cbegin(), Inputs.cend(), [](const TInputReport &aInput) {
        return aInput.Load.Kind != TLoadResult::Loaded;
    });
}

qsizetype TMergeReport::LibrariesMerged() const {
    return std::count_if(Inputs.cbegin(), Inputs.cend(),
                         [](const TInputReport &aInput) { return aInput.Merged; });
}

TMergeReport::TCopyCounts TMergeReport::CopyCounts() const {
    if (Counted)
        return *Counted;
    TCopyCounts Counts;
    for (const TDuplicateReport &Duplicate : Duplicates)
        for (qsizetype I = 0; I < Duplicate.Dropped.size(); ++I)
            ++Counts.ByState[size_t(Duplicate.StateOf(I))];
    return Counts;
}

qint64 TMergeReport::ItemsLeftOut() const {
    const TCopyCounts Counts = CopyCounts();
    return Counts.In(TCopyState::Identical) + Counts.In(TCopyState::Differs);
}

// ---------------------------------------------------------------- the watch

// Stands between the engines and the front end's display: passes every call
// on, follows the positions for the whole job's progress, and stops the run
// at a turn of the event loop once a cancel was asked for.
class TMergeRun::TWatch : public TProgressDisplay {
public:
    TWatch(TMergeRun &aRun, TProgressDisplay *aDisplay)
        : Run(aRun), Display(aDisplay ? aDisplay : &Null) {}

    void SetProgressMax(int aMax) override {
        Display->SetProgressMax(aMax);
        Max = aMax;
    }
    int GetProgressMax() const override { return Display->GetProgressMax(); }
    void SetProgressPosition(int aPosition) override {
        Display->SetProgressPosition(aPosition);
        // Once per item: the whole job's share moves by far less than a step.
        if ((aPosition & 63) == 0 || aPosition + 1 >= Max)
            Run.Measure(aPosition, Max);
    }
    void ShowStatus(const TEngineStatus &aStatus) override { Display->ShowStatus(aStatus); }
    void SetStatus(const TEngineStatus &aStatus) override { Display->SetStatus(aStatus); }
    void PumpEvents() override {
        Display->PumpEvents();
        Run.CheckCancel();
    }
    void GiveTurn() override {
        // The sort of the result's names turns the loop and reports nothing else.
        Run.Meter.Turned();
        Run.Advance(Run.Meter.Done());
        Display->GiveTurn();
        Run.CheckCancel();
    }
    void ShowBytesRead(qint64 aBytes) override {
        Display->ShowBytesRead(aBytes);
        if (Run.Progress.Phase == TRunPhase::Reading) {
            Run.Meter.Reading(Run.Progress.Library, aBytes);
            Run.Advance(Run.Meter.Done());
        }
    }

private:
    TMergeRun &Run;
    TNullProgressDisplay Null;
    TProgressDisplay *Display;
    int Max = 0;
};

// ---------------------------------------------------------------- the run

namespace {
// Empties aList a slice at a time with aGiveTurn between slices; a list a
// front end still shares is only let go, and freed where its copy ends.
template <typename T> void ReleaseInSteps(QList<T> &aList, const std::function<void()> &aGiveTurn) {
    constexpr qsizetype Slice = qsizetype(1) << 14;
    if (aList.isDetached())
        while (aList.size() > Slice) {
            aList.resize(aList.size() - Slice);
            aGiveTurn();
        }
    aList = QList<T>();
}
} // namespace

TMergeRun::TMergeRun(TVectorEngine &aTarget, TVectorEngine &aSource, TProgressDisplay *aDisplay)
    : Target(aTarget), Source(aSource), Watch(std::make_unique<TWatch>(*this, aDisplay)),
      Copies(Target, Source, View, *Watch) {
    Target.SetProgressDisplay(Watch.get());
    Source.SetProgressDisplay(Watch.get());
}

TMergeRun::~TMergeRun() {
    Target.SetProgressDisplay(nullptr);
    Source.SetProgressDisplay(nullptr);
}

const TMergeReport &TMergeRun::Run(const QStringList &aInputs, const QString &aOutput,
                                   bool aDryRun) {
    if (Running)
        throw TEngineError(TEngineFault{.Kind = TErrorKind::RunBusy});
    Running = true;
    const auto Done = qScopeGuard([this] { Running = false; });
    MergeAll(aInputs, !aDryRun);
    // The whole job needs nothing of the last library merged any more; its
    // names would only add to the peak of memory, the report's included.
    Source.ClearLibrary();
    MakeResult(aOutput);
    if (aDryRun)
        CheckOutput(aOutput);
    else
        Save(aOutput);
    return Result;
}

// The run's one boundary: a cancel, a failure, memory that runs out or any
// other exception ends the step, and the report says how. aWorkingOn names
// the file whose work ran out of memory; a failure while merging leaves
// nothing half-merged behind.
template <typename TStep, typename TPath>
void TMergeRun::Guard(TStep aStep, TPath aWorkingOn, bool aAbandonOnFailure) {
    try {
        aStep();
    } catch (const TCancelled &) {
        Abandon();
        Result.Outcome = TRunOutcome::Cancelled;
    } catch (const TEngineError &Error) {
        Fail(Error.Fault(), aAbandonOnFailure);
    } catch (const std::bad_alloc &) {
        // Once the file is in place, only the progress display ran short.
        if (Result.Outcome != TRunOutcome::Written)
            Fail(TEngineFault{.Kind = TErrorKind::OutOfMemory, .Path = aWorkingOn()},
                 aAbandonOnFailure);
    } catch (const std::exception &Error) {
        Fail(TEngineFault{.Kind = TErrorKind::Unexpected,
                          .Reason = QString::fromLocal8Bit(Error.what())},
             aAbandonOnFailure);
    }
}

void TMergeRun::Fail(TEngineFault aFault, bool aAbandon) {
    if (aAbandon)
        Abandon();
    Result.Outcome = TRunOutcome::Failed;
    Result.Error = std::move(aFault);
}

void TMergeRun::MergeAll(const QStringList &aInputs, bool aWrites) {
    // The last run's names left out are freed below with turns between:
    // a million of them take tens of milliseconds.
    QList<TDuplicateReport> LastDuplicates = std::exchange(Result.Duplicates, {});
    QList<TRenamedCopy> LastRenamed = std::exchange(Result.Renamed, {});
    Result = TMergeReport();
    View.Clear();
    Copies.Reset();
    View.Target = &Target;
    CanSave = false;
    CancelRequested.store(false, std::memory_order_relaxed);
    ResumeWaits();

    auto WorkingOn = [&] {
        const qsizetype At = std::min<qsizetype>(Progress.Library, aInputs.size() - 1);
        return At >= 0 ? aInputs.at(At) : QString();
    };
    Guard(
        [&] {
            CountInputs(aInputs, aWrites);
            const auto GiveTurn = [this] { Watch->GiveTurn(); };
            ReleaseInSteps(LastDuplicates, GiveTurn);
            ReleaseInSteps(LastRenamed, GiveTurn);
            MergeInputs();
        },
        WorkingOn, true);
}

void TMergeRun::CountInputs(const QStringList &aInputs, bool aWrites) {
    Progress = TRunProgress();
    Progress.Libraries = aInputs.size();
    Copies.Begin(aInputs.size());
    QList<qint64> InputBytes;
    // Every input is in the report, each not read until it is.
    TLoadResult NotRead;
    NotRead.Kind = TLoadResult::NotRead;
    Result.Inputs.reserve(aInputs.size());
    for (const QString &Path : aInputs)
        Result.Inputs.append(TInputReport{Path, NotRead, false, 0});
    // Only a guide for the progress: a file that cannot be asked counts nothing.
    for (const QString &Path : aInputs)
        InputBytes.append(RegularFileSize(Path));
    // Until a library is read, its items are taken to be as large as the first
    // library's header makes its own: its size over its count.
    double BytesPerItem = 0;
    if (!InputBytes.isEmpty() && InputBytes.constFirst() > TLibraryHeader::Size) {
        TLibraryHeader Header;
        Header.AssignBytes(RegularFileStart(aInputs.constFirst(), TLibraryHeader::Size));
        if (Header.IsLibrary() && Header.ObjectCount > 0)
            BytesPerItem = double(InputBytes.constFirst()) / double(Header.ObjectCount);
    }
    Meter.Begin(InputBytes, aWrites, BytesPerItem);
    Progress.Total = TWorkMeter::Scale;
    LastShown = -1;
}

void TMergeRun::MergeInputs() {
    bool HaveBase = false;
    bool Stopped = false; // strict and an input failed: the rest is only read
    for (qsizetype K = 0; K < Result.Inputs.size(); ++K) {
        CheckCancel();
        TInputReport &Input = Result.Inputs[K];
        Enter(TRunPhase::Reading, K, Input.Path);
        // The first library that loads is the base, taken whole.
        TVectorEngine &Engine = HaveBase ? Source : Target;
        // Emptied first: an input that fails to load must leave nothing of an
        // earlier run or an earlier library behind to be merged in its place.
        // The room stays for the next library, which is often as large.
        Engine.ClearLibraryKeepingRoom();
        Engine.LoadLibraryFromFile(Input.Path, LoadOptions);
        Input.Load = Engine.LastLoadResult();
        const bool Takes = Input.Load.IsLibrary() && Input.Load.Kind != TLoadResult::OutOfMemory &&
                           !Stopped && !(Input.Load.Kind != TLoadResult::Loaded && Strict);
        Meter.Read(K, Input.Load.ItemsRead, Takes);
        Advance(Meter.Done(), true);
        Watch->PumpEvents();
        if (Input.Load.SaysNothingOfTheFile()) {
            // Not the file's fault, and leaving it out would write a library
            // that lacks it for no reason a later run would meet: the run
            // fails in every mode, naming it, and the inputs after it stay
            // not read.
            const bool Memory = Input.Load.Kind == TLoadResult::OutOfMemory;
            Fail(TEngineFault{.Kind = Memory ? TErrorKind::OutOfMemory : TErrorKind::SystemError,
                              .Path = Input.Path,
                              .Reason = Memory ? QString() : Input.Load.Reason},
                 true);
            return;
        }
        if (Input.Load.Kind != TLoadResult::Loaded && Strict)
            Stopped = true;
        if (!Input.Load.IsLibrary() || Stopped)
            continue;

        const qsizetype Before = HaveBase ? Target.GetLibraryItemCount() : 0;
        View.Origins.push_back(TMergeResultView::TOrigin{Before, K});
        if (HaveBase) {
            Enter(TRunPhase::Merging, K, Input.Path);
            Source.MergeLibrariesEmptying(Target, [this, K](qsizetype aItem, qsizetype aHolder) {
                Copies.LeftOut(K, aItem, aHolder);
            });
        }
        HaveBase = true;
        Input.Merged = true;
        Input.ItemsAdded = Target.GetLibraryItemCount() - Before;
    }
    if (Stopped) {
        // Nothing of a strict run that failed is kept or reported as merged.
        Abandon();
        return;
    }
    Copies.Finish();
    for (qsizetype K = 0; K < Result.Inputs.size(); ++K)
        Result.Inputs[K].ItemsAdded += Copies.Gained(K);
    Result.Items = HaveBase ? Target.GetLibraryItemCount() : 0;
    CanSave = HaveBase;
    Meter.Merged(Result.Items);
    Advance(Meter.Done(), true);
}

void TMergeRun::MakeResult(const QString &aOutput) {
    if (!CanSave || Result.Outcome != TRunOutcome::NothingToWrite)
        return;
    // Memory that runs out here ran out on the library to be written.
    Guard(
        [this] {
            OrderResult();
            MakeDuplicates();
        },
        [&] { return aOutput.isEmpty() ? Result.Inputs.constLast().Path : aOutput; }, true);
}

void TMergeRun::OrderResult() {
    // The order the save writes, worked out once for the save, the report
    // and a front end's rows; a dry run gets it too.
    View.Order = Target.ItemsInSaveOrder();
    if (View.LeftOuts.size() == 0)
        return;
    // Each copy left out refers to the row of its name from now on, and the
    // copies line up in the output's order, each name's in the order of the
    // inputs (ties: the order the merge met them in).
    // Millions of copies take a tenth of a second to sort: a turn every so
    // many steps (a cancel drops the copies with the rest of the run).
    constexpr size_t TurnEvery = size_t(1) << 17;
    {
        std::vector<quint32> RowOf(View.Order.size());
        for (size_t Row = 0; Row < View.Order.size(); ++Row) {
            RowOf[View.Order[Row]] = quint32(Row);
            if ((Row + 1) % TurnEvery == 0)
                Watch->GiveTurn();
        }
        for (size_t I = 0; I < View.LeftOuts.size(); ++I) {
            TMergeResultView::TLeftOut &Copy = View.LeftOuts[I];
            Copy.Holder = RowOf[Copy.Holder];
            if (Copy.Fate >= 0)
                Copy.Fate = qint32(RowOf[size_t(Copy.Fate)]);
            if ((I + 1) % TurnEvery == 0)
                Watch->GiveTurn();
        }
    }
    Watch->GiveTurn();
    View.SortLeftOuts([&] { Watch->GiveTurn(); });
}

namespace {
// Qt's list made from a range does not report a failed allocation; one
// appended to does (std::bad_alloc).
template <typename T> QList<T> ExactCopy(const QList<T> &aList) {
    QList<T> Copy;
    Copy.reserve(aList.size());
    Copy.append(aList);
    return Copy;
}
} // namespace

void TMergeRun::MakeDuplicates() {
    // Tens of thousands of names: the window gets its turns meanwhile.
    constexpr qsizetype Turn = 1024;
    const TFlatArray<TMergeResultView::TLeftOut> &Copies = View.LeftOuts;
    // The lists' room taken once: grown as they go, a list of a million
    // names would move them all at each doubling, in one step; grown, it
    // would also hold room for as much again.
    qsizetype Names = 0;
    TMergeReport::TCopyCounts Counts;
    for (size_t I = 0; I < Copies.size(); ++I) {
        Names += I == 0 || Copies[I].Holder != Copies[I - 1].Holder;
        ++Counts.ByState[size_t(View.LeftOutState(qsizetype(I)))];
    }
    QList<TDuplicateReport> Duplicates;
    Duplicates.reserve(Names);
    QList<TRenamedCopy> Renamed;
    Renamed.reserve(Counts.In(TCopyState::Renamed));
    QList<qsizetype> Inputs, LastInputs;
    QList<TCopyState> States, LastStates;
    for (size_t I = 0; I < Copies.size();) {
        if (Duplicates.size() % Turn == Turn - 1)
            Watch->GiveTurn();
        const qsizetype Row = qsizetype(Copies[I].Holder);
        // Names left out of the same inputs alike share their lists: ten
        // copies of one library give every name the same nine.
        Inputs.clear();
        States.clear();
        // The name the target holds: a copy of its own would take a block of
        // the heap per name, and the target keeps its names while the report
        // is kept.
        TDuplicateReport Duplicate{View.Name(Row), View.Input(Row), {}, {}};
        for (; I < Copies.size() && qsizetype(Copies[I].Holder) == Row; ++I) {
            Inputs.append(View.InputOf(Copies[I]));
            States.append(View.LeftOutState(qsizetype(I)));
            if (States.constLast() == TCopyState::Renamed)
                Renamed.append(TRenamedCopy{View.InputOf(Copies[I]), Duplicate.Name,
                                            View.LeftOutNewName(qsizetype(I))});
        }
        if (Inputs != LastInputs)
            LastInputs = ExactCopy(Inputs);
        if (States != LastStates)
            LastStates = ExactCopy(States);
        Duplicate.Dropped = LastInputs;
        Duplicate.States = LastStates;
        Duplicates.append(std::move(Duplicate));
    }
    Result.Duplicates = std::move(Duplicates);
    Result.Renamed = std::move(Renamed);
    Result.Counted = Counts;
}

void TMergeRun::Save(const QString &aOutput) {
    Result.Output = aOutput;
    if (!CanSave || Result.Outcome != TRunOutcome::NothingToWrite)
        return;
    // A failed save keeps the engines as they are: the old file is untouched.
    Guard(
        [&] {
            CheckCancel();
            Enter(TRunPhase::Writing, Progress.Libraries, aOutput);
            Result.Backup = Target.SaveLibraryToFile(aOutput, View.Order, Backup);
            Result.Outcome = TRunOutcome::Written;
            Meter.Written();
            Advance(Progress.Total, true);
        },
        [&] { return aOutput; }, false);
}

void TMergeRun::CheckOutput(const QString &aOutput) {
    Result.Output = aOutput;
    // A dry run with no output named (the window's preview) has no target.
    if (!CanSave || Result.Outcome != TRunOutcome::NothingToWrite || aOutput.isEmpty())
        return;
    // What the real run would refuse before it writes, this run refuses too;
    // what only a write can tell (a full disk) it cannot.
    Guard([&] { Result.Backup = TSafeReplace::CheckTarget(aOutput, Backup); },
          [&] { return aOutput; }, false);
}

void TMergeRun::Abandon() {
    // A half-merged library must never be saved by a later call.
    Target.ClearLibrary();
    Source.ClearLibrary();
    View.Clear();
    Copies.Reset();
    Result.Items = 0;
    Result.Duplicates.clear();
    Result.Renamed.clear();
    Result.Counted.reset();
    // What nothing was written of, no input put into.
    for (TInputReport &Input : Result.Inputs) {
        Input.Merged = false;
        Input.ItemsAdded = 0;
    }
    Result.Outcome = TRunOutcome::NothingToWrite;
    CanSave = false;
}

void TMergeRun::Cancel() noexcept {
    CancelRequested.store(true, std::memory_order_relaxed);
    InterruptWaits();
}

void TMergeRun::CheckCancel() {
    if (CancelRequested.load(std::memory_order_relaxed))
        throw TCancelled();
}

// ---------------------------------------------------------------- progress

void TMergeRun::Measure(int aPosition, int aMax) {
    switch (Progress.Phase) {
    case TRunPhase::Reading:
        return;
    case TRunPhase::Merging:
        Meter.Merging(aPosition);
        break;
    case TRunPhase::Writing:
        // Position K means K items are written: the last one ends the save.
        Meter.Writing(aPosition, aMax);
        break;
    }
    Advance(Meter.Done());
}

void TMergeRun::Enter(TRunPhase aPhase, qsizetype aLibrary, const QString &aPath) {
    Progress.Phase = aPhase;
    Progress.Library = aLibrary;
    Progress.Path = aPath;
    Advance(Progress.Done, true);
}

void TMergeRun::Advance(qint64 aDone, bool aForce) {
    Progress.Done = std::clamp<qint64>(aDone, Progress.Done, Progress.Total);
    // A few hundred reports per run are enough for any display.
    const qint64 Step = std::max<qint64>(Progress.Total / 500, 1);
    if (!Observer || (!aForce && Progress.Done - LastShown < Step))
        return;
    LastShown = Progress.Done;
    Observer->RunProgress(Progress);
}
