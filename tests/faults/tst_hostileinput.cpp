// SPDX-License-Identifier: MIT
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include "AllocationMeter.h"
#include "HostileLibraries.h"
#include "LibraryFixtures.h"
#include "LibraryRoundTrip.h"
#include "LoaderSaver.h"
#include "MergeRun.h"
#include "format/AnsiCodePage.h"

using Hostile::TCase;
using Hostile::TKeptItem;

Q_DECLARE_METATYPE(TLoadResult::TKind)
Q_DECLARE_METATYPE(QList<TKeptItem>)

namespace {

enum TSource { FromBytes, FromFile, FromPipe };

// What a load may use beyond the file's own bytes: the engine's lists and
// names and a file's read buffer. From a pipe an item of unknown length is
// read through a 64 KiB piece buffer and grows only by what arrived, whatever
// its size field says.
qint64 Allowance(TSource aSource) {
    constexpr qint64 Small = 32 * 1024;
    return aSource == FromPipe ? Small + 2 * (qint64(64) << 10) : Small;
}

} // namespace

class TestHostileInput : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void headerFromNothing();
    void loadsTheCompleteItems_data();
    void loadsTheCompleteItems();
    void survivesTheRoundTrip_data();
    void survivesTheRoundTrip();
    void outOfMemoryAnywhere_data();
    void outOfMemoryAnywhere();
    void runOutOfMemoryAnywhere_data();
    void runOutOfMemoryAnywhere();
    void smallSaveAllocatesLittle();

private:
    QTemporaryDir Dir;
};

void TestHostileInput::initTestCase() {
    QVERIFY(Dir.isValid());
    SetAnsiCodePage("windows-1252");

    // The bounds below mean nothing unless the meter sees the heap.
    AllocationMeter::Start();
    {
        QByteArray Block(1 << 20, 'x');
        QVERIFY(AllocationMeter::HeldSinceStart() >= Block.size());
    }
    QVERIFY(AllocationMeter::HeldSinceStart() < 1 << 20);
    QVERIFY(AllocationMeter::PeakSinceStart() >= 1 << 20);
}

// A header read that got no bytes at all changes nothing.
void TestHostileInput::headerFromNothing() {
    TLibraryHeader Header;
    Header.AssignBytes(Fixture::Header(7, 3));
    Header.AssignBytes(QByteArrayView());
    Header.AssignBytes(QByteArray());
    QCOMPARE(Header.ToBytes(), Fixture::Header(7, 3));
}

// Every case from memory, from a file and from a pipe: exactly the complete
// items before the damage, and a peak of heap use bounded by the file's size.
void TestHostileInput::loadsTheCompleteItems_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<TLoadResult::TKind>("kind");
    QTest::addColumn<QList<TKeptItem>>("kept");
    QTest::addColumn<int>("source");
    QTest::addColumn<QString>("reason");

    const QList<TCase> Cases =
        Hostile::Prefixes() + Hostile::HostileFields() + Hostile::ValidLibraries();
    const QList<std::pair<TSource, const char *>> Sources = {
        {FromBytes, "bytes"}, {FromFile, "file"}, {FromPipe, "pipe"}};
    for (const TCase &Case : Cases)
        for (const auto &[Source, Label] : Sources)
            QTest::addRow("%s, %s", Case.Name.constData(), Label)
                << Case.Bytes << Case.Kind << Case.Kept << int(Source) << Case.Reason;
}

void TestHostileInput::loadsTheCompleteItems() {
    QFETCH(QByteArray, file);
    QFETCH(TLoadResult::TKind, kind);
    QFETCH(QList<TKeptItem>, kept);
    QFETCH(int, source);
    QFETCH(QString, reason);

    const QString Path = Dir.filePath("input.kvl");
    QVERIFY(Fixture::WriteFile(Path, file));
    TVectorEngine Engine;
    RoundTrip::TPipeDevice Pipe(file, 5);

    AllocationMeter::Start();
    switch (TSource(source)) {
    case FromBytes:
        Engine.LoadLibraryFromBytes(file);
        break;
    case FromFile:
        Engine.LoadLibraryFromFile(Path);
        break;
    case FromPipe:
        Engine.LoadLibraryFromStream(Pipe);
        break;
    }
    const qint64 Peak = AllocationMeter::PeakSinceStart();

    const TLoadResult &Result = Engine.LastLoadResult();
    QCOMPARE(Result.Kind, kind);
    QCOMPARE(Result.ItemsRead, kept.size());
    // A pipe's length is unknown: a size beyond any memory is too large before
    // it can be found to run past the end.
    if (!reason.isEmpty() &&
        !(TSource(source) == FromPipe && reason.endsWith(" runs past the end of the file") &&
          Result.Reason == reason.section(u' ', 0, 1) + " is too large"))
        QCOMPARE(Result.Reason, reason);
    QCOMPARE(Engine.GetLibraryItemCount(), kept.size());
    for (qsizetype I = 0; I < kept.size(); ++I) {
        QCOMPARE(Engine.ReadLibraryItem(I), kept[I].Document);
        QCOMPARE(Engine.Signs.at(I), kept[I].Name);
        QCOMPARE(TVectorEngine::GetLibraryItemRemarks(Engine.ReadLibraryItem(I)), kept[I].Category);
    }
    QVERIFY2(Peak <= file.size() + Allowance(TSource(source)),
             qPrintable(QStringLiteral("the load used %1 bytes of heap for a file of %2 bytes")
                            .arg(Peak)
                            .arg(file.size())));
}

// What the fuzz target checks, on every case and on each input the fuzzer
// ever found a fault with (tests/fuzz-findings/*.kvl).
void TestHostileInput::survivesTheRoundTrip_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<qint64>("piece");

    const QList<TCase> Cases =
        Hostile::Prefixes() + Hostile::HostileFields() + Hostile::ValidLibraries();
    for (const TCase &Case : Cases)
        QTest::newRow(Case.Name.constData()) << Case.Bytes << qint64(1 + Case.Bytes.size() % 61);

    const QDir Findings(QStringLiteral(KIVMERGE_FUZZ_FINDINGS));
    for (const QString &Name : Findings.entryList({"*.kvl"}, QDir::Files, QDir::Name)) {
        const QByteArray Bytes = Fixture::ReadFile(Findings.filePath(Name));
        QTest::addRow("finding %s", qPrintable(Name)) << Bytes << qint64(1 + Bytes.size() % 61);
    }
}

void TestHostileInput::survivesTheRoundTrip() {
    QFETCH(QByteArray, file);
    QFETCH(qint64, piece);
    const QString Failure = RoundTrip::Check(file, piece);
    QVERIFY2(Failure.isEmpty(), qPrintable(Failure));
}

// Memory runs out at the N-th allocation of a load or a merge, for every N:
// the engine keeps whole items only, each with its name, its catalog entry
// and its place in the name index.
void TestHostileInput::outOfMemoryAnywhere_data() {
    QTest::addColumn<int>("source");
    QTest::addColumn<bool>("merge");
    QTest::addColumn<bool>("readCatalog"); // reading it files the names that wait
    QTest::newRow("load from a file") << int(FromFile) << false << false;
    QTest::newRow("load from bytes") << int(FromBytes) << false << false;
    QTest::newRow("load from a pipe") << int(FromPipe) << false << false;
    QTest::newRow("merge of a file") << int(FromFile) << true << false;
    QTest::newRow("merge of bytes") << int(FromBytes) << true << false;
    QTest::newRow("catalog of a file") << int(FromFile) << false << true;
    QTest::newRow("catalog after a merge") << int(FromBytes) << true << true;
}

void TestHostileInput::outOfMemoryAnywhere() {
    QFETCH(int, source);
    QFETCH(bool, merge);
    QFETCH(bool, readCatalog);
    if (!AllocationMeter::CanFailAllocations())
        QSKIP("the sanitizer's heap cannot be made to fail");
    using Fixture::Item;
    // Names twice, categories new and known, items small and large.
    const QByteArray Old = Fixture::Library({Item("Kept", "Old"), Item("Twice", "A")});
    const QByteArray File = Fixture::Library(
        {Item("Twice", "A", "first"), Item("b", "B", QByteArray(70000, 'b')), Item("Twice", "C"),
         Item("c", "A"), Item("d", "Old"), Item("e", "E", "payload")});
    const QString Path = Dir.filePath("oom.kvl");
    QVERIFY(Fixture::WriteFile(Path, File));

    auto Run = [&](TVectorEngine &aTarget, TVectorEngine &aSource) {
        switch (TSource(source)) {
        case FromBytes:
            aSource.LoadLibraryFromBytes(File);
            break;
        case FromFile:
            aSource.LoadLibraryFromFile(Path);
            break;
        case FromPipe: {
            RoundTrip::TPipeDevice Pipe(File, 5);
            aSource.LoadLibraryFromStream(Pipe);
            break;
        }
        }
        if (merge)
            aSource.MergeLibraries(aTarget);
        if (readCatalog)
            for (const TLibraryIndex &Category : aTarget.LibraryIndex.Contents)
                Q_UNUSED(Category);
    };

    bool Completed = false;
    for (qint64 N = 1; !Completed; ++N) {
        TVectorEngine Engine, Source;
        Engine.LoadLibraryFromBytes(Old);
        QCOMPARE(Engine.GetLibraryItemIndex("Kept"), 0); // the index exists before
        TVectorEngine &Loaded = merge ? Source : Engine;
        AllocationMeter::FailAllocation(N);
        bool Failed = false;
        try {
            Run(Engine, Loaded);
        } catch (const std::bad_alloc &) {
            Failed = true; // a merge or a stream's load lets it through; a file's load never does
        }
        // The N-th was never reached: this run went through whole.
        Completed = AllocationMeter::FailAllocation(0) < N;
        QVERIFY2(!Failed || merge || readCatalog || source != FromFile,
                 qPrintable(QStringLiteral("allocation %1").arg(N)));
        const QString Problem = RoundTrip::Invariants(Engine);
        QVERIFY2(Problem.isEmpty(),
                 qPrintable(QStringLiteral("allocation %1: %2").arg(N).arg(Problem)));
        const TLoadResult &Result = Loaded.LastLoadResult();
        // The file is whole: running out of memory on it is said as such,
        // never as damage or as a file that cannot be read.
        if (!Failed)
            QVERIFY2(Result.Kind == TLoadResult::Loaded || Result.Kind == TLoadResult::OutOfMemory,
                     qPrintable(QStringLiteral("allocation %1: %2").arg(N).arg(Result.Describe())));
        if (Result.Kind == TLoadResult::OutOfMemory)
            QVERIFY2(Result.Describe().startsWith(QStringLiteral("out of memory")),
                     qPrintable(QStringLiteral("allocation %1: %2").arg(N).arg(Result.Describe())));
        // Items read before memory ran out stay, as a damaged library's do;
        // before its header was read, the engine is as it was.
        if (Result.IsLibrary() ||
            (Result.Kind == TLoadResult::OutOfMemory && Result.ItemsDeclared > 0))
            QVERIFY2(Loaded.GetLibraryItemCount() == Result.ItemsRead,
                     qPrintable(QStringLiteral("allocation %1: %2 items, %3 reported")
                                    .arg(N)
                                    .arg(Loaded.GetLibraryItemCount())
                                    .arg(Result.ItemsRead)));
        if (Completed) {
            QVERIFY2(Result.Kind == TLoadResult::Loaded, qPrintable(Result.Describe()));
            QCOMPARE(Engine.Signs, merge ? (QStringList{"Kept", "Twice", "b", "c", "d", "e"})
                                         : (QStringList{"Twice", "b", "Twice", "c", "d", "e"}));
        }
    }
}

// A display that takes memory for every status and step it is told of, as
// a window's labels do.
class TCostlyDisplay : public TNullProgressDisplay, public TRunObserver {
public:
    void SetStatus(const TEngineStatus &aStatus) override {
        Status = aStatus.Text + QStringLiteral(".");
    }
    void RunProgress(const TRunProgress &aProgress) override {
        Step = QString::number(aProgress.Done);
    }

private:
    QString Status, Step;
};

using TPreferred = QHash<QString, qsizetype>;

void TestHostileInput::runOutOfMemoryAnywhere_data() {
    // Strict as the command line runs by default: a library read in part
    // stops the run; not strict as the window and --keep-going run: such a
    // library is left out, but one that memory ran out on is no such library.
    QTest::addColumn<bool>("Strict");
    QTest::addColumn<bool>("KeepDiffering");
    QTest::addColumn<TPreferred>("Preferred");
    QTest::addColumn<int>("Renamed");
    QTest::newRow("first wins") << true << false << TPreferred() << 0;
    QTest::newRow("first wins, keep going") << false << false << TPreferred() << 0;
    QTest::newRow("differing copies renamed") << true << true << TPreferred() << 3;
    // Preferred copies of other categories: the catalog is filed again.
    QTest::newRow("preferred copies, differing ones renamed")
        << true << true << TPreferred{{QStringLiteral("Shape 2"), 2}, {QStringLiteral("x"), 1}}
        << 4;
}

// Memory runs out at the N-th allocation of a whole run (loads, merges, the
// report of the names left out, the save), for every N: the run writes the
// whole library and reports every duplicate, or writes nothing, says that
// memory ran out and on which file, and leaves the old file as it was.
void TestHostileInput::runOutOfMemoryAnywhere() {
    QFETCH(bool, Strict);
    QFETCH(bool, KeepDiffering);
    QFETCH(TPreferred, Preferred);
    QFETCH(int, Renamed);
    if (!AllocationMeter::CanFailAllocations())
        QSKIP("the sanitizer's heap cannot be made to fail");
    using Fixture::Item;
    const QStringList Paths{Dir.filePath("run1.kvl"), Dir.filePath("run2.kvl"),
                            Dir.filePath("run3.kvl")};
    QVERIFY(Fixture::WriteFile(
        Paths[0], Fixture::Library({Item("Shape 10", "A"), Item("Shape 2", "B"), Item("x", "A")})));
    QVERIFY(Fixture::WriteFile(Paths[1], Fixture::Library({Item("Shape 2", "C"), Item("y", "B"),
                                                           Item("x", "C", "other")})));
    QVERIFY(Fixture::WriteFile(Paths[2], Fixture::Library({Item("x", "A"), Item("Shape 2", "D")})));
    const QString Output = Dir.filePath("run-out.kvl");
    const QByteArray Old("the old library");

    QByteArray Whole;
    QList<TDuplicateReport> Duplicates;
    {
        TVectorEngine Target, Source;
        TMergeRun Run(Target, Source);
        Run.SetKeepDiffering(KeepDiffering);
        Run.SetPreferred(Preferred);
        QVERIFY(Run.Run(Paths, Output).Outcome == TRunOutcome::Written);
        Whole = Fixture::ReadFile(Output);
        Duplicates = Run.Report().Duplicates;
        QCOMPARE(Run.Report().Renamed.size(), Renamed);
        QCOMPARE(Duplicates.size(), 2);
    }
    const QStringList Before = QDir(Dir.path()).entryList(QDir::Files | QDir::Hidden);
    bool Completed = false;
    for (qint64 N = 1; !Completed; ++N) {
        QVERIFY(Fixture::WriteFile(Output, Old));
        TVectorEngine Target, Source;
        TCostlyDisplay Display;
        TMergeRun Run(Target, Source, &Display);
        Run.SetObserver(&Display);
        Run.SetStrict(Strict);
        Run.SetKeepDiffering(KeepDiffering);
        Run.SetPreferred(Preferred);
        AllocationMeter::FailAllocation(N);
        bool Failed = false;
        try {
            Run.Run(Paths, Output);
        } catch (const std::bad_alloc &) {
            Failed = true;
        }
        Completed = AllocationMeter::FailAllocation(0) < N;
        const QString At = QStringLiteral("allocation %1").arg(N);
        QVERIFY2(!Failed, qPrintable(At + ": out of memory escaped the run"));
        const TMergeReport &Report = Run.Report();
        QCOMPARE(Fixture::ReadFile(Output), (Report.Outcome == TRunOutcome::Written) ? Whole : Old);
        if (Report.Outcome == TRunOutcome::Written) {
            QVERIFY2(Report.Outcome != TRunOutcome::Failed,
                     qPrintable(At + ": written, yet " + Fixture::FailureText(Report)));
            QCOMPARE(Report.Duplicates.size(), Duplicates.size());
            for (qsizetype D = 0; D < Duplicates.size(); ++D) {
                QCOMPARE(Report.Duplicates[D].Name, Duplicates[D].Name);
                QCOMPARE(Report.Duplicates[D].Kept, Duplicates[D].Kept);
                QCOMPARE(Report.Duplicates[D].Dropped, Duplicates[D].Dropped);
                QCOMPARE(Report.Duplicates[D].States, Duplicates[D].States);
            }
        } else {
            // Nothing written, and the report says why: memory ran out, on
            // which file; no library is called damaged or unreadable, and
            // the inputs after that one are told as not read.
            QVERIFY2(Report.Outcome == TRunOutcome::Failed && Report.Error,
                     qPrintable(At + ": nothing written and nothing said"));
            const TEngineFault &Error = *Report.Error;
            QVERIFY2(Error.Kind == TErrorKind::OutOfMemory,
                     qPrintable(At + ": " + Fixture::FailureText(Report)));
            QVERIFY2(Paths.contains(Error.Path) || Error.Path == Output,
                     qPrintable(At + ": " + Fixture::FailureText(Report)));
            QCOMPARE(EngineErrorText(Error), Error.Path + QStringLiteral(": out of memory"));
            if (Error.Path != Output)
                QCOMPARE(Report.Items, 0);
            // Memory for the report's list of inputs is all or nothing.
            QVERIFY2(Report.Inputs.isEmpty() || Report.Inputs.size() == Paths.size(),
                     qPrintable(At));
            bool Reached = true;
            for (qsizetype K = 0; K < Report.Inputs.size(); ++K) {
                const TInputReport &Input = Report.Inputs.at(K);
                const QString Told = At + ": " + Input.Path + ": " + Input.Load.Describe();
                QCOMPARE(Input.Path, Paths.at(K));
                // A save that failed keeps the result it could not write;
                // a run that failed before keeps nothing of any input.
                QVERIFY2(Error.Path == Output || (!Input.Merged && Input.ItemsAdded == 0),
                         qPrintable(Told));
                switch (Input.Load.Kind) {
                case TLoadResult::Loaded:
                    QVERIFY2(Reached, qPrintable(Told));
                    break;
                case TLoadResult::OutOfMemory:
                    QVERIFY2(Reached && Input.Path == Error.Path, qPrintable(Told));
                    QVERIFY2(Input.Load.Describe().startsWith(QStringLiteral("out of memory")),
                             qPrintable(Told));
                    Reached = false;
                    break;
                case TLoadResult::NotRead:
                    QVERIFY2(Input.Load.Describe() ==
                                 QStringLiteral("not read: the run stopped before it"),
                             qPrintable(Told));
                    Reached = false;
                    break;
                default:
                    QFAIL(qPrintable(Told));
                }
            }
        }
        QCOMPARE(QDir(Dir.path()).entryList(QDir::Files | QDir::Hidden), Before);
    }
}

// A save gathers small records into chunks; a library of a few records must
// not cost a chunk of the largest size.
void TestHostileInput::smallSaveAllocatesLittle() {
    TVectorEngine Engine;
    Engine.LoadLibraryFromBytes(
        Fixture::Library({Fixture::Item("Star", "A"), Fixture::Item("Moon", "B", "payload")}));
    QCOMPARE(Engine.GetLibraryItemCount(), 2);
    AllocationMeter::Start();
    const QByteArray Saved = Engine.SaveLibraryToBytes();
    QCOMPARE(Fixture::Parse(Saved).size(), 2);
    QCOMPARE_LT(AllocationMeter::PeakSinceStart(), 64 * 1024);
}

QTEST_GUILESS_MAIN(TestHostileInput)
#include "tst_hostileinput.moc"
