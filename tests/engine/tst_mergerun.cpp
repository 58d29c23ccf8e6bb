// SPDX-License-Identifier: MIT
// The whole merge job: its report against what was written, against a
// first-wins model of our own, and cancelled at every stage.
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <thread>

#include "LibraryFixtures.h"
#include "LoaderSaver.h"
#include "MergeRun.h"
#include "NamedPipe.h"
#include "format/AnsiCodePage.h"
#include "model/NameCollation.h"

using namespace Fixture;

namespace {

// An input as the test writes it: a library of items, or bytes that are not one.
struct TInput {
    QList<QByteArray> Documents; // when it is a library
    // The run sees only these bytes. For a damaged input, Documents also lists the item that is
    // cut off here, so it serves to look up where a written item came from, not to count what was
    // read.
    QByteArray Bytes;            // the file as written
};

// Fills both members from one list, so the documents and the file's bytes agree.
TInput Lib(const QList<QByteArray> &aDocuments) {
    return TInput{aDocuments, Library(aDocuments)};
}

using TPreferred = QHash<QString, qsizetype>;

// Leaves Documents empty, so a test that looks up written items in Documents can use this only for
// inputs that contribute none. copiesToldApart, which does no such lookup, passes real library
// bytes through it.
TInput Raw(const QByteArray &aBytes) {
    return TInput{{}, aBytes};
}

// The category follows from the name's first letter, "Cat S" for "Star", so copies of one name
// made here share a category and can differ only in payload. Tests that need another category call
// Item directly.
QByteArray Doc(const QByteArray &aName, const QByteArray &aPayload) {
    return Item(aName, "Cat " + aName.left(1), aPayload);
}

// Stops the run it watches at a chosen turn of the event loop.
class TCancelAt : public TProgressDisplay, public TRunObserver {
public:
    // Not owned. It must be set before a run whenever Phase is, since PumpEvents cancels through
    // it; with Phase empty it may stay null.
    TMergeRun *Run = nullptr;
    std::optional<TRunPhase> Phase; // cancel in this phase ...
    qsizetype Library = 0;          // ... of this library ...
    int AfterPumps = 0;             // ... at this turn of the loop within it
    QList<TRunProgress> Seen;

    void SetProgressMax(int aMax) override { Max = aMax; }
    int GetProgressMax() const override { return Max; }
    void SetProgressPosition(int) override {}
    void ShowStatus(const TEngineStatus &) override {}
    void SetStatus(const TEngineStatus &) override {}
    // The increment stands last in the condition, so only turns in the chosen phase and library
    // are counted. With AfterPumps 0 the first such turn cancels, with 3 the fourth, and later
    // turns of that stage no longer match.
    void PumpEvents() override {
        if (Phase && Current.Phase == *Phase && Current.Library == Library && Pumps++ == AfterPumps)
            Run->Cancel();
    }
    // Starts the count again when the phase or library changes. The comparison has to come before
    // Current is overwritten, or no change would ever be seen.
    void RunProgress(const TRunProgress &aProgress) override {
        if (aProgress.Phase != Current.Phase || aProgress.Library != Current.Library)
            Pumps = 0;
        Current = aProgress;
        Seen.append(aProgress);
    }

private:
    int Max = 0;
    int Pumps = 0;
    TRunProgress Current;
};

// Looks at the engine from four sides: item count, names, categories and lookup by name. A failing
// check returns from this helper only; the caller goes on, with the failure recorded.
void CheckEmpty(const TVectorEngine &aEngine) {
    QCOMPARE(aEngine.GetLibraryItemCount(), 0);
    QVERIFY(aEngine.Signs.isEmpty());
    QCOMPARE(aEngine.GetLibraryIndexCount(), 0);
    QCOMPARE(aEngine.GetLibraryItemIndex(QStringLiteral("Shape 1")), -1);
}

} // namespace

class TestMergeRun : public QObject {
    Q_OBJECT
private slots:
    void init();
    void reportMatchesOutput_data();
    void reportMatchesOutput();
    void randomListsAgainstModel();
    void strictStopsAtFirstProblem_data();
    void strictStopsAtFirstProblem();
    void wholeJobProgress();
    void cancel_data();
    void cancel();
    void cancelAtEveryWaitOfTheSave_data();
    void cancelAtEveryWaitOfTheSave();
    void saveFailureIsReported();
    void systemErrorFailsEveryRun_data();
    void systemErrorFailsEveryRun();
    void copiesToldApart_data();
    void copiesToldApart();
    void copiesOfManyCategories();
    void resultRowsEqualWritten_data();
    void resultRowsEqualWritten();
    void keepDifferingNames_data();
    void keepDifferingNames();
    void preferredCopyWins_data();
    void preferredCopyWins();

private:
    QStringList WriteInputs(const QList<TInput> &aInputs);
    void CheckAgainstModel(const QList<TInput> &aInputs, const TMergeReport &aReport,
                           const QByteArray &aOutput);

    // Optional so that init can replace the folder for each test and each data row.
    std::optional<QTemporaryDir> Dir;
};

// Qt Test calls this before every test function and every data row. Code page and collation
// outlast an engine, and keepDifferingNames switches the code page, so both are set again here;
// emplacing Dir removes the former folder with its files.
void TestMergeRun::init() {
    SetAnsiCodePage("windows-1252");
    SetNameCollationLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    Dir.emplace();
    QVERIFY(Dir->isValid());
}

// Writes the inputs as in1.kvl, in2.kvl and so on, and returns the paths in input order. It stops
// with qFatal because QVERIFY returns without a value and cannot be used in a function that
// returns one.
QStringList TestMergeRun::WriteInputs(const QList<TInput> &aInputs) {
    QStringList Paths;
    for (qsizetype K = 0; K < aInputs.size(); ++K) {
        Paths.append(Dir->filePath(QStringLiteral("in%1.kvl").arg(K + 1)));
        if (!WriteFile(Paths.last(), aInputs[K].Bytes))
            qFatal("cannot write %s", qPrintable(Paths.last()));
    }
    return Paths;
}

// Gives the raw bytes of the inputs to FirstWinsModel and expects the report to agree on each
// input's status and counts and on each duplicate, in the same order. The output is then parsed
// and its documents compared byte for byte, order included. It fits only runs without preferences
// or renaming.
void TestMergeRun::CheckAgainstModel(const QList<TInput> &aInputs, const TMergeReport &aReport,
                                     const QByteArray &aOutput) {
    QList<QByteArray> Files;
    for (const TInput &Input : aInputs)
        Files.append(Input.Bytes);
    const TFirstWins M = FirstWinsModel(Files);
    // Comparing the sizes first keeps the indexing below within both lists.
    QCOMPARE(aReport.Inputs.size(), aInputs.size());
    for (qsizetype K = 0; K < aInputs.size(); ++K) {
        QCOMPARE(aReport.Inputs[K].Status().toLatin1(), M.Statuses[K]);
        QCOMPARE(aReport.Inputs[K].ItemsRead(), M.Read[K]);
        QCOMPARE(aReport.Inputs[K].ItemsAdded, M.Added[K]);
    }
    QCOMPARE(aReport.Items, M.Written.size());
    QCOMPARE(aReport.Duplicates.size(), M.Duplicates.size());
    for (qsizetype D = 0; D < M.Duplicates.size(); ++D) {
        QCOMPARE(aReport.Duplicates[D].Name.toLatin1(), M.Duplicates[D].Name);
        QCOMPARE(aReport.Duplicates[D].Kept, M.Duplicates[D].Kept);
        QCOMPARE(aReport.Duplicates[D].Dropped, M.Duplicates[D].Dropped);
    }
    QList<QByteArray> Written;
    for (const TParsedItem &Entry : Parse(aOutput))
        Written.append(Entry.Document);
    QCOMPARE(Written, M.Written);
}

void TestMergeRun::reportMatchesOutput_data() {
    QTest::addColumn<QList<TInput>>("Inputs");
    // A and B both hold "Shape 2" with different payloads, so the bytes written show whose copy
    // was kept. "Arrow" and "arrow" differ in letter case only.
    const TInput A = Lib({Doc("Shape 10", "a10"), Doc("Shape 2", "a2"), Doc("Arrow", "a")});
    const TInput B = Lib({Doc("Shape 2", "b2"), Doc("Star", "b*"), Doc("arrow", "b")});
    QTest::newRow("repeated across libraries") << QList<TInput>{A, B, A};
    // The base goes into the result as it is, both Stars included; only copies that a later
    // library brings are left out.
    QTest::newRow("repeated inside the base, all kept")
        << QList<TInput>{Lib({Doc("Star", "1"), Doc("Star", "2"), Doc("Arrow", "")}), B};
    QTest::newRow("repeated inside a later library")
        << QList<TInput>{A, Lib({Doc("Moon", "1"), Doc("Moon", "2"), Doc("Moon", "3")})};
    // The first input is longer than the 24-byte header, so it is turned down for its signature
    // and not for its length.
    QTest::newRow("bad first input: the next library is the base") << QList<TInput>{
        Raw("not a library at all, but long enough"), Lib({Doc("Star", "1"), Doc("Star", "2")}), B};
    // Each document has 193 bytes, so the file shrinks from 426 to 423 and Sun has only 190 bytes
    // left: Moon is read and merged, Sun is not.
    const QByteArray DamagedBytes = Library({Doc("Moon", "m"), Doc("Sun", "s")}).chopped(3);
    QTest::newRow("damaged input merged as far as it was read")
        << QList<TInput>{A, TInput{{Doc("Moon", "m"), Doc("Sun", "s")}, DamagedBytes}, B};
    QTest::newRow("empty libraries") << QList<TInput>{Lib({}), B, Lib({})};
    // A library without items is still a library, so this run too must write an output.
    QTest::newRow("all empty") << QList<TInput>{Lib({}), Lib({})};
}

void TestMergeRun::reportMatchesOutput() {
    QFETCH(QList<TInput>, Inputs);
    const QStringList Paths = WriteInputs(Inputs);
    const QString Output = Dir->filePath("out.kvl");
    TVectorEngine Target, Source;
    TMergeRun Run(Target, Source);
    const TMergeReport &Report = Run.Run(Paths, Output);
    QVERIFY2(Report.Outcome != TRunOutcome::Failed, qPrintable(FailureText(Report)));
    QVERIFY(Report.Outcome == TRunOutcome::Written);
    QVERIFY(Report.Outcome != TRunOutcome::Cancelled);
    QCOMPARE(Report.Output, Output);
    CheckAgainstModel(Inputs, Report, ReadFile(Output));

    // The same list through the engine operations alone writes the same bytes.
    TVectorEngine T2, S2;
    // Turns true only once an input was accepted as a library, so after a bad first input the next
    // one is loaded into T2 and becomes the base.
    bool HaveBase = false;
    for (const TInput &Input : Inputs) {
        TVectorEngine &Engine = HaveBase ? S2 : T2;
        // A rejected load leaves the engine's items alone, so without clearing, what an earlier
        // input left would stay behind.
        Engine.ClearLibrary();
        Engine.LoadLibraryFromBytes(Input.Bytes);
        if (!Engine.LastLoadResult().IsLibrary())
            continue;
        // Merges what S2 holds into T2; S2 is then loaded again for the next input, while T2
        // gathers the result that is saved below.
        if (HaveBase)
            S2.MergeLibraries(T2);
        HaveBase = true;
    }
    QCOMPARE(ReadFile(Output), T2.SaveLibraryToBytes());

    // A dry run reports the same and writes nothing.
    QVERIFY(QFile::remove(Output));
    const TMergeReport Dry = Run.Run(Paths, Output, true);
    QVERIFY(Dry.Outcome != TRunOutcome::Written);
    QVERIFY(!QFile::exists(Output));
    QCOMPARE(Dry.Items, Report.Items);
    QCOMPARE(Dry.Duplicates.size(), Report.Duplicates.size());
}

void TestMergeRun::randomListsAgainstModel() {
    // Names from a small pool, so that most inputs share some; bad inputs
    // scattered among them, the first one included.
    const QList<QByteArray> Pool = {"Shape 1", "Shape 2", "Shape 10", "shape 2", "Star",
                                    "Arrow",   "Arrow 3", "Moon",     "Sun 7",   "Sun 70"};
    // The fixed seed gives the same sixty lists each time, so a failing trial can be repeated by
    // its number.
    QRandomGenerator Random(20261215);
    for (int Trial = 0; Trial < 60; ++Trial) {
        QList<TInput> Inputs;
        const int Count = 2 + int(Random.bounded(5));
        for (int K = 0; K < Count; ++K) {
            // Of ten kinds, 0 gives an input that is no library and 1 one that lost its last byte;
            // the other eight are whole libraries of 0 to 6 items.
            const int Kind = int(Random.bounded(10));
            QList<QByteArray> Documents;
            const int Items = int(Random.bounded(7));
            // The payload names trial, input and item, such as "12/0/3", so no two documents of a
            // trial are alike and a wrong copy in the output shows in its bytes.
            for (int I = 0; I < Items; ++I)
                Documents.append(Doc(Pool[Random.bounded(Pool.size())],
                                     QByteArray::number(Trial) + '/' + QByteArray::number(K) + '/' +
                                         QByteArray::number(I)));
            if (Kind == 0)
                Inputs.append(Raw("no library"));
            else if (Kind == 1 && Items > 0)
                Inputs.append(TInput{Documents, Library(Documents).chopped(1)});
            else
                Inputs.append(Lib(Documents));
        }
        const QStringList Paths = WriteInputs(Inputs);
        const QString Output = Dir->filePath("out.kvl");
        // Removes the output of the trial before, so that a file found afterwards can only come
        // from this one.
        QFile::remove(Output);
        TVectorEngine Target, Source;
        TMergeRun Run(Target, Source);
        const TMergeReport &Report = Run.Run(Paths, Output);
        // One input with the signature is enough for an output, even if it is damaged or empty.
        // Such an input always has its full header here, so the first seven bytes settle the
        // question.
        const bool AnyLibrary = std::any_of(Inputs.cbegin(), Inputs.cend(), [](const TInput &I) {
            return I.Bytes.startsWith(QByteArray("\x06KiVLib", 7));
        });
        QCOMPARE(Report.Outcome == TRunOutcome::Written, AnyLibrary);
        if (!AnyLibrary)
            continue;
        CheckAgainstModel(Inputs, Report, ReadFile(Output));
        // The comparisons in CheckAgainstModel return from that helper only, so the loop has to
        // ask for itself whether one failed, and then names the trial.
        if (QTest::currentTestFailed()) {
            qWarning("trial %d", Trial);
            return;
        }
    }
}

void TestMergeRun::strictStopsAtFirstProblem_data() {
    QTest::addColumn<int>("notALibrary"); // where the input that is no library goes
    QTest::addColumn<int>("loaded");      // where B ends up
    // With the bad input at 1 and B at 2 the order is A, bad, B, so the problem is met before
    // anything is merged. The second row gives A, B, bad, where B comes first.
    QTest::newRow("before any merge") << 1 << 2;
    // B's Star has already been left out when the run stops: no report of it stays.
    QTest::newRow("after a merge") << 2 << 1;
}

void TestMergeRun::strictStopsAtFirstProblem() {
    QFETCH(int, notALibrary);
    QFETCH(int, loaded);
    const TInput A = Lib({Doc("Shape 1", "a"), Doc("Star", "a")});
    const TInput B = Lib({Doc("Star", "b"), Doc("Moon", "b")});
    QList<TInput> Inputs{A, A, A};
    Inputs[notALibrary] = Raw("not a library");
    Inputs[loaded] = B;
    // Adds a fourth path to which nothing was written. It is the second problem the report must
    // count, and shows that reading goes on after the first one.
    const QStringList Paths = WriteInputs(Inputs) << Dir->filePath("missing.kvl");
    const QString Output = Dir->filePath("out.kvl");
    // Puts an old output in place, since a strict run that finds a problem must leave it as it
    // was.
    QVERIFY(WriteFile(Output, "old"));
    TVectorEngine Target, Source;
    TMergeRun Run(Target, Source);
    Run.SetStrict(true);
    const TMergeReport &Report = Run.Run(Paths, Output);
    QVERIFY(Report.Outcome != TRunOutcome::Written);
    QCOMPARE(ReadFile(Output), QByteArray("old"));
    // Every input is still read and reported, none counts as merged.
    QCOMPARE(Report.Problems(), 2);
    // B was read in full but must not count as merged, not even in the row where the merge had
    // already taken place before the problem was met.
    QCOMPARE(Report.Inputs[loaded].Status(), QString("loaded"));
    QCOMPARE(Report.Inputs[loaded].ItemsRead(), 2);
    QCOMPARE(Report.Inputs[3].Status(), QString("unreadable"));
    QCOMPARE(Report.LibrariesMerged(), 0);
    QCOMPARE(Report.Items, 0);
    QVERIFY(Report.Duplicates.isEmpty());
    // What had been merged is thrown away, so the caller does not find half a result in Target.
    CheckEmpty(Target);
}

void TestMergeRun::wholeJobProgress() {
    // Enough items that each load turns the event loop on its own.
    QList<QByteArray> Many;
    for (int I = 0; I < 2100; ++I)
        Many.append(Doc("Item " + QByteArray::number(I), QByteArray(100, 'x')));
    // The three libraries hold 2100, 1100 and 50 items, and every name of the later two is already
    // in the first.
    const QStringList Paths = WriteInputs({Lib(Many), Lib(Many.mid(1000)), Lib(Many.mid(0, 50))});
    TVectorEngine Target, Source;
    TCancelAt Watcher;
    TMergeRun Run(Target, Source, &Watcher);
    // The one watcher serves as the progress display, given to the constructor, and as the
    // observer set here. Its Phase stays empty, so it records and never cancels.
    Run.SetObserver(&Watcher);
    QVERIFY(Run.Run(Paths, Dir->filePath("out.kvl")).Outcome == TRunOutcome::Written);

    // Every library is read, the later ones merged, then the output written;
    // the whole job's count only grows and ends at its total.
    QList<std::pair<TRunPhase, qsizetype>> Stages;
    qint64 Done = 0;
    for (const TRunProgress &P : Watcher.Seen) {
        // Folds reports in a row from the same stage into one entry, leaving the order in which
        // the stages came.
        if (Stages.isEmpty() || Stages.last() != std::pair{P.Phase, P.Library})
            Stages.append({P.Phase, P.Library});
        QVERIFY(P.Done >= Done);
        QVERIFY(P.Done <= P.Total);
        QCOMPARE(P.Libraries, 3);
        Done = P.Done;
    }
    // The base is read but not merged, as there is nothing yet to merge it into. Writing carries
    // library number 3, one past the last input's index.
    const QList<std::pair<TRunPhase, qsizetype>> Expected = {
        {TRunPhase::Reading, 0}, {TRunPhase::Reading, 1}, {TRunPhase::Merging, 1},
        {TRunPhase::Reading, 2}, {TRunPhase::Merging, 2}, {TRunPhase::Writing, 3}};
    QCOMPARE(Stages, Expected);
    QCOMPARE(Watcher.Seen.last().Done, Watcher.Seen.last().Total);
    QCOMPARE(Watcher.Seen.last().Path, Dir->filePath("out.kvl"));
    // Reading reports progress within a file, not only at its end.
    const auto Within = std::count_if(Watcher.Seen.cbegin(), Watcher.Seen.cend(), [](auto &P) {
        return P.Phase == TRunPhase::Reading && P.Library == 0 && P.Done > 0;
    });
    QVERIFY(Within >= 2);
}

void TestMergeRun::cancel_data() {
    QTest::addColumn<int>("Phase");
    QTest::addColumn<qsizetype>("Library");
    QTest::addColumn<int>("AfterPumps");
    // AfterPumps counts turns within the stage from 0, so 700 means the 701st. Each row must name
    // a turn that really comes, otherwise the run ends as written and the test fails.
    QTest::newRow("loading the base") << int(TRunPhase::Reading) << qsizetype(0) << 0;
    QTest::newRow("after the base was read") << int(TRunPhase::Reading) << qsizetype(0) << 1;
    QTest::newRow("loading the second") << int(TRunPhase::Reading) << qsizetype(1) << 0;
    QTest::newRow("merging the second") << int(TRunPhase::Merging) << qsizetype(1) << 700;
    QTest::newRow("merging the third") << int(TRunPhase::Merging) << qsizetype(2) << 3;
    QTest::newRow("writing, first item") << int(TRunPhase::Writing) << qsizetype(3) << 0;
    QTest::newRow("writing, last item") << int(TRunPhase::Writing) << qsizetype(3) << 2999;
}

void TestMergeRun::cancel() {
    QFETCH(int, Phase);
    // The fetched value hides the fixture function of the same name, which is why the inputs below
    // are built with Lib.
    QFETCH(qsizetype, Library);
    QFETCH(int, AfterPumps);
    QList<QByteArray> Many;
    for (int I = 0; I < 3000; ++I)
        Many.append(Doc("Item " + QByteArray::number(I), QByteArray(64, char('a' + I % 26))));
    // The slices are items 0 to 1999, 1000 to 2499 and 2400 to 2999. They overlap, so there are
    // duplicates to leave out, and together they cover all 3000 names.
    const QStringList Paths =
        WriteInputs({Lib(Many.mid(0, 2000)), Lib(Many.mid(1000, 1500)), Lib(Many.mid(2400))});
    const QString Output = Dir->filePath("out.kvl");
    QVERIFY(WriteFile(Output, "the old library"));
    // Hidden files are listed too, so that a temporary file left beside the output would be
    // noticed whatever its name.
    const QStringList Before = QDir(Dir->path()).entryList(QDir::Files | QDir::Hidden);

    TVectorEngine Target, Source;
    TCancelAt Watcher;
    TMergeRun Run(Target, Source, &Watcher);
    Run.SetObserver(&Watcher);
    // Set only now because the run takes the watcher in its constructor, so the watcher has to
    // exist first.
    Watcher.Run = &Run;
    Watcher.Phase = TRunPhase(Phase);
    Watcher.Library = Library;
    Watcher.AfterPumps = AfterPumps;
    const TMergeReport &Report = Run.Run(Paths, Output);
    QVERIFY(Report.Outcome == TRunOutcome::Cancelled);
    QVERIFY(Report.Outcome != TRunOutcome::Written);
    QVERIFY(Report.Outcome != TRunOutcome::Failed);
    QCOMPARE(ReadFile(Output), QByteArray("the old library"));
    QCOMPARE(QDir(Dir->path()).entryList(QDir::Files | QDir::Hidden), Before);
    CheckEmpty(Target);
    // The source engine must be emptied as well, since a cancel can come while it holds a library
    // half read or half merged.
    CheckEmpty(Source);

    // The engines are fit for the next run, which writes the whole result.
    Watcher.Phase.reset();
    const TMergeReport &Again = Run.Run(Paths, Output);
    QVERIFY(Again.Outcome == TRunOutcome::Written && Again.Outcome != TRunOutcome::Cancelled);
    QCOMPARE(Again.Items, 3000);
    QCOMPARE(Parse(ReadFile(Output)).size(), 3000);
}

// Stops the run at its N-th long step without progress (the sort, reading a
// piece, writing it out, the sync, the rename, the folder's sync).
class TCancelAtWait : public TNullProgressDisplay {
public:
    TMergeRun *Run = nullptr;
    // The count in Waits starts at 1, so -1 never matches and the object only counts turns, as the
    // first run of the test uses it.
    int CancelAt = -1;
    // Or at the first turn that finds the output this large: in place.
    QString Output;
    // Negative switches the check of the output's size off. Otherwise it is the size of the whole
    // new file, far from the 15 bytes of the old content, so the size alone tells which of the two
    // is in place.
    qint64 InPlaceSize = -1;
    int Waits = 0;
    bool Came = false;
    // Counts every turn but cancels at most once. Came also tells the test whether the cancel was
    // ever given, and Run is used only when one is due, so a pure counter needs none.
    void GiveTurn() override {
        ++Waits;
        if (Came)
            return;
        Came = Waits == CancelAt || (InPlaceSize >= 0 && QFileInfo(Output).size() == InPlaceSize);
        if (Came)
            Run->Cancel();
    }
};

// Before the new file is in place a cancel leaves the old one byte for byte;
// once it is, the cancel comes too late and the run says it wrote. Never a
// part of either, and never a file left behind. The library is larger than a
// piece of output, so that cancels fall between pieces too.
void TestMergeRun::cancelAtEveryWaitOfTheSave_data() {
    QTest::addColumn<int>("payload");
    QTest::addColumn<int>("items");
    QTest::addColumn<int>("shared"); // items of the first library also in the second
    // Records of 3 KB are placed and then put in order; of 5 KB, gathered.
    QTest::newRow("placed") << 3000 << 3000 << 1000;
    QTest::newRow("gathered") << 5000 << 3000 << 1000;
    // Enough names left out that making their report takes turns too.
    QTest::newRow("many duplicates") << 200 << 12000 << 9000;
}

void TestMergeRun::cancelAtEveryWaitOfTheSave() {
    QFETCH(int, payload);
    QFETCH(int, items);
    QFETCH(int, shared);
    QList<QByteArray> Many;
    // Multiplying by 7 mixes the order of the names, Item 0, Item 7, Item 14 and so on, without
    // repeating one, because 7 divides none of the item counts. A count divisible by 7 would
    // repeat names and upset the totals checked below.
    for (int I = 0; I < items; ++I)
        Many.append(Doc("Item " + QByteArray::number(qint64(I) * 7 % items),
                        QByteArray(payload, char('a' + I % 26))));
    const int First = (items + shared) / 2;
    const QStringList Paths = WriteInputs({Lib(Many.mid(0, First)), Lib(Many.mid(First - shared))});
    const QString Output = Dir->filePath("out.kvl");
    QByteArray Whole;
    int Waits = 0;
    {
        // Counted as the runs below go: over an old library.
        QVERIFY(WriteFile(Output, "the old library"));
        TVectorEngine Target, Source;
        TCancelAtWait Counter;
        TMergeRun Run(Target, Source, &Counter);
        QVERIFY(Run.Run(Paths, Output).Outcome == TRunOutcome::Written);
        Whole = ReadFile(Output);
        Waits = Counter.Waits;
        // The file holds what a save to bytes gives.
        QCOMPARE(Whole, Target.SaveLibraryToBytes());
        QCOMPARE(Parse(Whole).size(), items);
        QCOMPARE(Run.Report().ItemsLeftOut(), shared);
    }
    // Makes sure the steps really gave turns; with hardly any, the loop below would have little to
    // cancel.
    QVERIFY2(Waits >= 5, qPrintable(QString::number(Waits)));
    // A sync gives a turn every few milliseconds, so the count of turns
    // changes from run to run with the machine's load: the last run cancels
    // at the first turn after the new file is in place, wherever that falls.
    int Cancelled = 0, Late = 0;
    // Cancels once at each turn that was counted; the one run beyond that watches the output's
    // size instead of a turn number. Fresh engines and a fresh run each time keep one cancel from
    // affecting the next.
    for (int At = 1; At <= Waits + 1; ++At) {
        QVERIFY(WriteFile(Output, "the old library"));
        const QStringList Before = QDir(Dir->path()).entryList(QDir::Files | QDir::Hidden);
        TVectorEngine Target, Source;
        TCancelAtWait Watcher;
        TMergeRun Run(Target, Source, &Watcher);
        Watcher.Run = &Run;
        if (At <= Waits) {
            Watcher.CancelAt = At;
        } else {
            Watcher.Output = Output;
            Watcher.InPlaceSize = Whole.size();
        }
        const TMergeReport &Report = Run.Run(Paths, Output);
        QVERIFY(Report.Outcome != TRunOutcome::Failed);
        // With failure ruled out above, exactly one of the two outcomes must hold. The file then
        // has to match it, the whole new library or the old content.
        QCOMPARE(Report.Outcome == TRunOutcome::Cancelled, Report.Outcome != TRunOutcome::Written);
        QCOMPARE(ReadFile(Output),
                 (Report.Outcome == TRunOutcome::Written) ? Whole : QByteArray("the old library"));
        // Compares the folder after both outcomes, so neither a finished save nor a cancelled one
        // may leave another file beside the output.
        QCOMPARE(QDir(Dir->path()).entryList(QDir::Files | QDir::Hidden), Before);
        // A run with fewer turns than At never saw its cancel.
        if (Watcher.Came)
            ((Report.Outcome == TRunOutcome::Written) ? Late : Cancelled) += 1;
    }
    // Both kinds must have occurred, or the loop would have tested only one side of the moment
    // when the new file takes its place.
    QVERIFY2(Cancelled > 0 && Late > 0,
             qPrintable(QStringLiteral("%1 cancelled, %2 late").arg(Cancelled).arg(Late)));
}

void TestMergeRun::saveFailureIsReported() {
    const QStringList Paths = WriteInputs({Lib({Doc("Shape 1", "a")}), Lib({Doc("Shape 2", "b")})});
    // The folder in this path was never created, so reading and merging succeed and only the save
    // can fail.
    const QString Output = Dir->filePath("no such folder/out.kvl");
    TVectorEngine Target, Source;
    TMergeRun Run(Target, Source);
    const TMergeReport &Report = Run.Run(Paths, Output);
    QVERIFY(Report.Outcome != TRunOutcome::Written);
    // Compares the beginning only, because the rest of the message gives the reason.
    QVERIFY2(FailureText(Report).startsWith(Output + ": cannot be created: "),
             qPrintable(FailureText(Report)));
    // The merged library stays, as after any failed save.
    QCOMPARE(Target.GetLibraryItemCount(), 2);
}

// An input the system cannot read (here its name is longer than a folder
// entry can be) says nothing of the file: the run fails in every mode, as the
// window runs it too, naming the input and the system's reason; the inputs
// after it are not read, and a missing file before it is still only the
// file's fault.
void TestMergeRun::systemErrorFailsEveryRun_data() {
    QTest::addColumn<bool>("strict");
    QTest::addColumn<bool>("dryRun");
    QTest::newRow("strict") << true << false;
    QTest::newRow("keep going") << false << false;
    QTest::newRow("keep going, dry run") << false << true;
}

void TestMergeRun::systemErrorFailsEveryRun() {
    QFETCH(bool, strict);
    QFETCH(bool, dryRun);
    QStringList Paths = WriteInputs({Lib({Doc("Shape 1", "a")}), Lib({Doc("Shape 2", "b")})});
    const QString TooLong = Dir->filePath(QString(300, u'x') + QStringLiteral(".kvl"));
    Paths.insert(1, Dir->filePath("missing.kvl"));
    Paths.insert(2, TooLong);
    const QString Output = Dir->filePath("out.kvl");
    QVERIFY(WriteFile(Output, "old"));
    TVectorEngine Target, Source;
    TMergeRun Run(Target, Source);
    Run.SetStrict(strict);
    const TMergeReport &Report = Run.Run(Paths, Output, dryRun);

    QCOMPARE(Report.Outcome, TRunOutcome::Failed);
    QCOMPARE(ReadFile(Output), QByteArray("old"));
    QVERIFY(Report.Error);
    QCOMPARE(Report.Error->Kind, TErrorKind::SystemError);
    QCOMPARE(Report.Error->Path, TooLong);
    const QString Reason = QString::fromLocal8Bit(std::strerror(ENAMETOOLONG));
    QCOMPARE(FailureText(Report), TooLong + ": cannot be read: " + Reason);
    const QStringList Statuses{"loaded", "unreadable", "system-error", "not-read"};
    for (qsizetype K = 0; K < Paths.size(); ++K)
        QCOMPARE(Report.Inputs[K].Status(), Statuses[K]);
    QVERIFY(Report.Inputs[2].Load.SaysNothingOfTheFile());
    QVERIFY(!Report.Inputs[1].Load.SaysNothingOfTheFile());
    QCOMPARE(Report.Inputs[2].Load.Describe(), "cannot be read: " + Reason);
    QCOMPARE(Report.LibrariesMerged(), 0);
    CheckEmpty(Target);
}

// ---------------------------------------------------------------- copies left out

namespace {

// Feeds aBytes into the named pipe aPipe once a reader opens it.
class TPipeWriter {
public:
    TPipeWriter(TNamedPipe &aPipe, const QByteArray &aBytes)
        : Thread([&aPipe, aBytes] { aPipe.Feed(aBytes); }) {}
    ~TPipeWriter() { Thread.join(); }

private:
    std::thread Thread;
};

// aDocument with its Author field holding aName (the field's other bytes kept).
QByteArray WithName(QByteArray aDocument, const QByteArray &aName) {
    aDocument[16] = char(aName.size());
    aDocument.replace(17, aName.size(), aName);
    return aDocument;
}

// Repeats the letters a to w. A period of 23 does not divide any power of two, so a piece taken
// from the wrong block would not look right. The '!' occurs nowhere else, and -1 leaves the
// pattern unchanged.
QByteArray Payload(qsizetype aSize, qsizetype aChangedAt = -1) {
    QByteArray Bytes(aSize, 'p');
    for (qsizetype I = 0; I < aSize; ++I)
        Bytes[I] = char('a' + I % 23);
    if (aChangedAt >= 0)
        Bytes[aChangedAt] = '!';
    return Bytes;
}

} // namespace

void TestMergeRun::copiesToldApart_data() {
    QTest::addColumn<QByteArray>("Kept");
    QTest::addColumn<QByteArray>("Copy");
    QTest::addColumn<bool>("KeptFromPipe");
    QTest::addColumn<bool>("CopyFromPipe");
    QTest::addColumn<bool>("Same");
    const QByteArray Star = Item("Star", "Sky", Payload(40));
    // Past one piece of the compare, so that a later piece decides.
    const QByteArray Large = Item("Star", "Sky", Payload(40000));
    // Changes only the last payload byte, index 39999, so a comparison that stopped after the
    // first piece would take the copies for the same.
    const QByteArray LargeChanged = Item("Star", "Sky", Payload(40000, 39999));
    QTest::newRow("same bytes") << Star << Star << false << false << true;
    QTest::newRow("same size, one byte changed")
        << Star << Item("Star", "Sky", Payload(40, 7)) << false << false << false;
    // Size, name and payload are equal here and only the category text in the document's header
    // differs, so the comparison must cover the header fields too.
    QTest::newRow("same size, another category")
        << Star << Item("Star", "Sea", Payload(40)) << false << false << false;
    QTest::newRow("different sizes")
        << Star << Item("Star", "Sky", Payload(41)) << false << false << false;
    QTest::newRow("large, same bytes") << Large << Large << false << false << true;
    QTest::newRow("large, last byte changed") << Large << LargeChanged << false << false << false;
    // Bytes from a pipe can be read only once, so a copy that came from one must still be at hand
    // when the comparison is made.
    QTest::newRow("kept from a pipe, same bytes from a file")
        << Large << Large << true << false << true;
    QTest::newRow("kept from a pipe, a byte changed in a file")
        << Large << LargeChanged << true << false << false;
    QTest::newRow("kept from a file, same bytes from a pipe")
        << Star << Star << false << true << true;
    QTest::newRow("kept from a file, other size from a pipe")
        << Star << Item("Star", "Sky", Payload(39)) << false << true << false;
}

// Each copy left out is compared with the copy kept: sizes first, then
// every byte, wherever each copy's bytes are.
void TestMergeRun::copiesToldApart() {
    QFETCH(QByteArray, Kept);
    QFETCH(QByteArray, Copy);
    QFETCH(bool, KeptFromPipe);
    QFETCH(bool, CopyFromPipe);
    QFETCH(bool, Same);
    const QByteArray First = Library({Item("Moon", "Sky", "m"), Kept});
    const QByteArray Second = Library({Copy, Item("Sun", "Sky", "s")});
    QStringList Paths = WriteInputs({Raw(First), Raw(Second)});
    std::optional<TNamedPipe> Pipe;
    std::optional<TPipeWriter> Writer;
    for (int K : {0, 1}) {
        if (!(K == 0 ? KeptFromPipe : CopyFromPipe))
            continue;
        Pipe.emplace(Dir->path(), QStringLiteral("pipe%1").arg(K));
        QVERIFY(Pipe->Valid());
        Paths[K] = Pipe->Path();
        Writer.emplace(*Pipe, K == 0 ? First : Second);
    }
    const QString Output = Dir->filePath("out.kvl");
    TVectorEngine Target, Source;
    TMergeRun Run(Target, Source);
    const TMergeReport &Report = Run.Run(Paths, Output);
    QVERIFY2(Report.Outcome == TRunOutcome::Written, qPrintable(FailureText(Report)));
    Writer.reset();

    const TCopyState State = Same ? TCopyState::Identical : TCopyState::Differs;
    QCOMPARE(Report.Duplicates.size(), 1);
    QCOMPARE(Report.Duplicates[0].Dropped, QList<qsizetype>{1});
    QCOMPARE(Report.Duplicates[0].States, QList<TCopyState>{State});
    QCOMPARE(Report.CopiesIn(TCopyState::Identical), Same ? 1 : 0);
    QCOMPARE(Report.CopiesIn(TCopyState::Differs), Same ? 0 : 1);
    const TMergeResultView &View = Run.ResultView();
    QCOMPARE(View.LeftOutCount(), 1);
    QCOMPARE(View.LeftOutState(0), State);
    QCOMPARE(View.LeftOutName(0), QStringLiteral("Star"));
    QCOMPARE(View.LeftOutSize(0), Copy.size());
    QCOMPARE(View.LeftOutCategory(0).toLatin1(), Parse(Library({Copy}))[0].Category);
    QCOMPARE(View.LeftOutInput(0), 1);
    QCOMPARE(View.LeftOutKeptBy(0), 0);
    QVERIFY(View.LeftOutNewName(0).isEmpty());
    QCOMPARE(View.Name(View.LeftOutKeptRow(0)), QStringLiteral("Star"));
    // The first copy is the one written.
    const QList<TParsedItem> Written = Parse(ReadFile(Output));
    QCOMPARE(Written.size(), 3);
    QCOMPARE(Written[View.LeftOutKeptRow(0)].Document, Kept);
}

// More categories among the copies left out than the packed list has room
// for: each copy still reports its own category, size and input.
void TestMergeRun::copiesOfManyCategories() {
    constexpr int Count = 70000;
    QList<QByteArray> Kept, Copies;
    for (int I = 0; I < Count; ++I) {
        const QByteArray Name = "N " + QByteArray::number(I);
        Kept.append(Item(Name, "Kept", "k"));
        Copies.append(Item(Name, "C " + QByteArray::number(I), QByteArray(I % 5, 'c')));
    }
    const QStringList Paths = WriteInputs({Raw(Library(Kept)), Raw(Library(Copies))});
    TVectorEngine Target, Source;
    TMergeRun Run(Target, Source);
    const TMergeReport &Report = Run.Run(Paths, Dir->filePath("out.kvl"));
    QVERIFY2(Report.Outcome == TRunOutcome::Written, qPrintable(FailureText(Report)));
    const TMergeResultView &View = Run.ResultView();
    QCOMPARE(View.LeftOutCount(), Count);
    for (qsizetype C = 0; C < Count; ++C) {
        const QString Name = View.LeftOutName(C);
        const int I = Name.mid(2).toInt();
        QCOMPARE(View.LeftOutCategory(C), QStringLiteral("C %1").arg(I));
        QCOMPARE(View.LeftOutSize(C), Copies[I].size());
        QCOMPARE(View.LeftOutInput(C), 1);
        QCOMPARE(View.LeftOutState(C), TCopyState::Differs);
        QCOMPARE(View.Name(View.LeftOutKeptRow(C)), Name);
    }
}

void TestMergeRun::resultRowsEqualWritten_data() {
    QTest::addColumn<QList<TInput>>("Inputs");
    QTest::addColumn<bool>("KeepDiffering");
    QTest::addColumn<TPreferred>("Preferred");
    // "Drop" appears in A and B with the same payload but under Rain and Water, so the two copies
    // differ only by category. B also repeats one "Shape 2" with equal bytes.
    const TInput A = Lib({Doc("Shape 10", "a10"), Doc("Shape 2", "a2"), Doc("Arrow", "a"),
                          Item("Drop", "Rain", "d")});
    const TInput B = Lib({Doc("Shape 2", "b2"), Doc("Star", "b*"), Doc("arrow", "b"),
                          Item("Drop", "Water", "d"), Doc("Shape 2", "b2")});
    QTest::newRow("repeated across libraries") << QList<TInput>{A, B, A} << false << TPreferred();
    QTest::newRow("repeated inside the base")
        << QList<TInput>{Lib({Doc("Star", "1"), Doc("Star", "2"), Doc("Arrow", "")}), B} << false
        << TPreferred();
    const QByteArray DamagedBytes = Library({Doc("Moon", "m"), Doc("Sun", "s")}).chopped(3);
    const TInput Damaged{{Doc("Moon", "m"), Doc("Sun", "s")}, DamagedBytes};
    QTest::newRow("a bad input and a damaged one")
        << QList<TInput>{Raw("not a library at all, but long enough"), A, Damaged, B} << false
        << TPreferred();
    QTest::newRow("nothing repeated")
        << QList<TInput>{Lib({Doc("One", "1")}), Lib({Doc("Two", "2")})} << false << TPreferred();

    // Renamed copies are rows of the result like any other, in its order.
    const TInput Taken = Lib({Doc("Shape 2 (2)", "t"), Doc("Shape 2", "c2"), Doc("Moon", "c")});
    QTest::newRow("keep differing") << QList<TInput>{A, B, A} << true << TPreferred();
    QTest::newRow("keep differing, a new name taken by a later library")
        << QList<TInput>{A, B, Taken} << true << TPreferred();
    QTest::newRow("keep differing, a bad input and a damaged one")
        << QList<TInput>{Raw("not a library at all, but long enough"), A, Damaged, B, Taken} << true
        << TPreferred();
    QTest::newRow("a preferred copy of another category")
        << QList<TInput>{A, B, A} << false << TPreferred{{QStringLiteral("Drop"), 1}};
    QTest::newRow("preferred copies, keep differing")
        << QList<TInput>{A, B, Taken} << true
        << TPreferred{{QStringLiteral("Drop"), 1}, {QStringLiteral("Shape 2"), 2}};
    // None of these can be met: input 1 holds no Moon, there is no input 7, and -1 is no input at
    // all.
    QTest::newRow("preferences for no such name or input")
        << QList<TInput>{A, B} << false
        << TPreferred{{QStringLiteral("Moon"), 1},
                      {QStringLiteral("Star"), 7},
                      {QStringLiteral("Shape 2"), -1}};
}

// The rows a dry run shows are the rows the real run writes, one for one,
// and the copies left out are the report's.
void TestMergeRun::resultRowsEqualWritten() {
    QFETCH(QList<TInput>, Inputs);
    QFETCH(bool, KeepDiffering);
    QFETCH(TPreferred, Preferred);
    const QStringList Paths = WriteInputs(Inputs);
    const QString Output = Dir->filePath("out.kvl");
    TVectorEngine Target, Source;
    TMergeRun Run(Target, Source);
    Run.SetStrict(false);
    Run.SetKeepDiffering(KeepDiffering);
    Run.SetPreferred(Preferred);

    struct TRow {
        QString Name, Category;
        qint64 Size;
        qsizetype Input;
        bool operator==(const TRow &) const = default;
    };
    struct TCopyRow {
        QString Name, Category;
        qint64 Size;
        qsizetype Input, KeptBy, KeptRow;
        TCopyState State;
        QString NewName;
        bool operator==(const TCopyRow &) const = default;
    };
    auto Rows = [&Run] {
        const TMergeResultView &View = Run.ResultView();
        QList<TRow> Items;
        for (qsizetype R = 0; R < View.Count(); ++R)
            Items.append(TRow{View.Name(R), View.Category(R), View.Size(R), View.Input(R)});
        QList<TCopyRow> Copies;
        for (qsizetype C = 0; C < View.LeftOutCount(); ++C)
            Copies.append(TCopyRow{View.LeftOutName(C), View.LeftOutCategory(C),
                                   View.LeftOutSize(C), View.LeftOutInput(C), View.LeftOutKeptBy(C),
                                   View.LeftOutKeptRow(C), View.LeftOutState(C),
                                   View.LeftOutNewName(C)});
        return std::pair(Items, Copies);
    };

    const TMergeReport Dry = Run.Run(Paths, Output, true);
    QCOMPARE(Dry.Outcome, TRunOutcome::NothingToWrite);
    const auto [DryItems, DryCopies] = Rows();
    QCOMPARE(DryItems.size(), Dry.Items);
    const TMergeReport &Report = Run.Run(Paths, Output);
    QVERIFY2(Report.Outcome == TRunOutcome::Written, qPrintable(FailureText(Report)));
    const auto [Items, Copies] = Rows();
    QCOMPARE(Items.size(), DryItems.size());
    for (qsizetype R = 0; R < Items.size(); ++R)
        QVERIFY2(Items[R] == DryItems[R], qPrintable(QString::number(R)));
    QVERIFY(Copies == DryCopies);

    // Row for row what the file holds, each from the input the row names.
    const QList<TParsedItem> Written = Parse(ReadFile(Output));
    QCOMPARE(Written.size(), Items.size());
    for (qsizetype R = 0; R < Items.size(); ++R) {
        QCOMPARE(Items[R].Name.toLatin1(), Written[R].Name);
        QCOMPARE(Items[R].Category.toLatin1(), Written[R].Category);
        QCOMPARE(Items[R].Size, Written[R].Document.size());
        if (Inputs[Items[R].Input].Documents.contains(Written[R].Document))
            continue;
        // A renamed copy: its input's document under the new name.
        const auto &Row = Items[R];
        const auto Renamed =
            std::find_if(Copies.cbegin(), Copies.cend(), [&Row](const TCopyRow &C) {
                return C.NewName == Row.Name && C.Input == Row.Input;
            });
        QVERIFY2(KeepDiffering && Renamed != Copies.cend(), qPrintable(Items[R].Name));
        bool Found = false;
        for (const QByteArray &Document : Inputs[Items[R].Input].Documents)
            Found = Found || WithName(Document, Written[R].Name) == Written[R].Document;
        QVERIFY2(Found, qPrintable(Items[R].Name));
    }
    // No two names of a result with keep-differing are equal, unless the
    // base held them both.
    if (KeepDiffering)
        for (const TCopyRow &Copy : Copies)
            if (Copy.State == TCopyState::Renamed)
                for (const TRow &Row : Items)
                    QVERIFY2(Row.Name == Copy.NewName || !NamesEqual(Row.Name, Copy.NewName),
                             qPrintable(Copy.NewName));

    // The copies left out, flattened, are the report's, in its order.
    qsizetype C = 0;
    for (const TDuplicateReport &Duplicate : Report.Duplicates) {
        for (qsizetype D = 0; D < Duplicate.Dropped.size(); ++D, ++C) {
            QVERIFY(C < Copies.size());
            QCOMPARE(Copies[C].Name, Duplicate.Name);
            QCOMPARE(Copies[C].KeptBy, Duplicate.Kept);
            QCOMPARE(Copies[C].Input, Duplicate.Dropped[D]);
            QCOMPARE(Copies[C].State, Duplicate.StateOf(D));
            QCOMPARE(Copies[C].State == TCopyState::Renamed, !Copies[C].NewName.isEmpty());
            QVERIFY(KeepDiffering || Copies[C].State != TCopyState::Renamed);
            QCOMPARE(Written[Copies[C].KeptRow].Name, Duplicate.Name.toLatin1());
            // Each copy's own size and category, and its state against the kept bytes.
            const TParsedItem &Kept = Written[Copies[C].KeptRow];
            bool Found = false;
            for (const QByteArray &Document : Inputs[Copies[C].Input].Documents) {
                const TParsedItem Own = Parse(Library({Document}))[0];
                if (Own.Name != Kept.Name || Document.size() != Copies[C].Size ||
                    Own.Category != Copies[C].Category.toLatin1())
                    continue;
                Found = Found ||
                        (Document == Kept.Document) == (Copies[C].State == TCopyState::Identical);
            }
            QVERIFY2(Found, qPrintable(Copies[C].Name));
        }
    }
    QCOMPARE(C, Copies.size());
}

void TestMergeRun::keepDifferingNames_data() {
    QTest::addColumn<QByteArray>("CodePage");
    QTest::addColumn<QList<TInput>>("Inputs");
    QTest::addColumn<QList<QByteArray>>("NewNames"); // in the order of the copies left out
    QTest::addColumn<int>("Identical");
    const QByteArray W = "windows-1252";
    QTest::newRow("a differing copy")
        << W << QList<TInput>{Lib({Doc("A", "1")}), Lib({Doc("A", "2")})}
        << QList<QByteArray>{"A (2)"} << 0;
    // The second library's A equals the kept one and is left out; only the third library's A
    // differs, and it gets the first free number.
    QTest::newRow("identical copies still left out")
        << W
        << QList<TInput>{Lib({Doc("A", "1")}), Lib({Doc("A", "1"), Doc("B", "")}),
                         Lib({Doc("A", "2")})}
        << QList<QByteArray>{"A (2)"} << 1;
    QTest::newRow("the name with (2) in an input")
        << W << QList<TInput>{Lib({Doc("A", "1"), Doc("A (2)", "x")}), Lib({Doc("A", "2")})}
        << QList<QByteArray>{"A (3)"} << 0;
    // "A (2)" comes only in the third library, after the copy that needs a name, so the names of
    // all inputs must count when a number is chosen.
    QTest::newRow("the name with (2) in a later library")
        << W << QList<TInput>{Lib({Doc("A", "1")}), Lib({Doc("A", "2")}), Lib({Doc("A (2)", "x")})}
        << QList<QByteArray>{"A (3)"} << 0;
    // The trailing control byte makes a different byte string but an equal name, so a number is
    // free only if no name compares equal to it, not merely if no bytes match.
    QTest::newRow("equal as names compare to the name with (2)")
        << W << QList<TInput>{Lib({Doc("A", "1"), Doc("A (2)\x01", "x")}), Lib({Doc("A", "2")})}
        << QList<QByteArray>{"A (3)"} << 0;
    QList<QByteArray> Taken{Doc("A", "1")};
    for (int N = 2; N <= 12; ++N)
        Taken.append(Doc("A (" + QByteArray::number(N) + ')', "t"));
    QTest::newRow("every number up to 12 taken")
        << W << QList<TInput>{Lib(Taken), Lib({Doc("A", "2")})} << QList<QByteArray>{"A (13)"} << 0;
    // The last copy has the same bytes as the second library's, yet gets a name of its own: copies
    // are compared with the one kept, not with each other.
    QTest::newRow("copies numbered in the order of their inputs")
        << W
        << QList<TInput>{Lib({Doc("A", "1")}), Lib({Doc("A", "2")}),
                         Lib({Doc("A", "3"), Doc("A", "2")})}
        << QList<QByteArray>{"A (2)", "A (3)", "A (4)"} << 0;
    const QByteArray X50(50, 'x'), X46(46, 'x');
    // The field holds 50 bytes and " (2)" takes 4, so 46 bytes of the old name stay.
    QTest::newRow("50 bytes, cut to 46")
        << W << QList<TInput>{Lib({Doc(X50, "1")}), Lib({Doc(X50, "2")})}
        << QList<QByteArray>{X46 + " (2)"} << 0;
    QTest::newRow("46 bytes, 50 with the number, not cut")
        << W << QList<TInput>{Lib({Doc(X46, "1")}), Lib({Doc(X46, "2")})}
        << QList<QByteArray>{X46 + " (2)"} << 0;
    // Both names shrink to the same 46 bytes, so the second has to move on to (3) although its
    // full name was different.
    QTest::newRow("names alike up to the cut")
        << W
        << QList<TInput>{Lib({Doc(X46 + "---a", "1"), Doc(X46 + "---b", "1")}),
                         Lib({Doc(X46 + "---a", "2"), Doc(X46 + "---b", "2")})}
        << QList<QByteArray>{X46 + " (2)", X46 + " (3)"} << 0;
    // With 2 to 9 taken the number becomes 10, and " (10)" takes 5 bytes, so the name has to be
    // cut to 45 bytes instead of 46.
    QList<QByteArray> YTaken{Doc(QByteArray(50, 'y'), "1")};
    for (int N = 2; N <= 9; ++N)
        YTaken.append(Doc(QByteArray(46, 'y') + " (" + QByteArray::number(N) + ')', "t"));
    QTest::newRow("cut shorter as the number grows")
        << W << QList<TInput>{Lib(YTaken), Lib({Doc(QByteArray(50, 'y'), "2")})}
        << QList<QByteArray>{QByteArray(45, 'y') + " (10)"} << 0;
    // The name contains %1, which must come through as plain text and not be filled in as a
    // placeholder when the number is added.
    QTest::newRow("control codes, %1 and markup")
        << W << QList<TInput>{Lib({Doc("%1\t<b>\x1b[0m", "1")}), Lib({Doc("%1\t<b>\x1b[0m", "2")})}
        << QList<QByteArray>{"%1\t<b>\x1b[0m (2)"} << 0;
    // Kept as the bytes it was, not as the code page would write its text again.
    QTest::newRow("a byte the code page does not map")
        << W << QList<TInput>{Lib({Doc("a\x81z", "1")}), Lib({Doc("a\x81z", "2")})}
        << QList<QByteArray>{"a\x81z (2)"} << 0;
    // Shift JIS: 0x82 0xA0 is one character; a cut at 46 bytes would split the 23rd.
    const QByteArray Kana = QByteArray("\x82\xa0").repeated(24);
    const QByteArray J = "windows-932";
    // The name has 1 + 48 = 49 bytes and would need 53. Of the 46 that could stay, the last is
    // half a character, so 45 are kept, the a and 22 characters, and the new name has 49 bytes.
    QTest::newRow("double-byte, a naive cut splits a character")
        << J << QList<TInput>{Lib({Doc("a" + Kana, "1")}), Lib({Doc("a" + Kana, "2")})}
        << QList<QByteArray>{"a" + Kana.left(44) + " (2)"} << 0;
    QTest::newRow("double-byte names alike up to the cut")
        << J
        << QList<TInput>{Lib({Doc("a" + Kana + "b", "1"), Doc("a" + Kana + "c", "1")}),
                         Lib({Doc("a" + Kana + "b", "2"), Doc("a" + Kana + "c", "2")})}
        << QList<QByteArray>{"a" + Kana.left(44) + " (2)", "a" + Kana.left(44) + " (3)"} << 0;
    // Here 46 bytes are exactly 23 characters, so the name with its number fills the 50 bytes and
    // nothing is cut.
    QTest::newRow("double-byte, 50 with the number, not cut")
        << J << QList<TInput>{Lib({Doc(Kana.left(46), "1")}), Lib({Doc(Kana.left(46), "2")})}
        << QList<QByteArray>{Kana.left(46) + " (2)"} << 0;
}

// Each differing copy is written under a name no other item has, which fits
// the field in the code page without half a character; the library written
// holds it with every other byte of the copy.
void TestMergeRun::keepDifferingNames() {
#ifdef Q_OS_WIN
    // ICU weighs a control code as nothing, so "A (2)" has a second spelling;
    // Windows' own rule weighs it, and gives "A" none in this code page.
    if (QByteArray(QTest::currentDataTag()).startsWith("equal "))
        QSKIP("no second spelling of the name under Windows' rule");
#endif
    QFETCH(QByteArray, CodePage);
    QFETCH(QList<TInput>, Inputs);
    QFETCH(QList<QByteArray>, NewNames);
    QFETCH(int, Identical);
    QVERIFY(SetAnsiCodePage(CodePage));
    const QStringList Paths = WriteInputs(Inputs);
    const QString Output = Dir->filePath("out.kvl");
    TVectorEngine Target, Source;
    TMergeRun Run(Target, Source);
    Run.SetKeepDiffering(true);
    const TMergeReport &Report = Run.Run(Paths, Output);
    QVERIFY2(Report.Outcome == TRunOutcome::Written, qPrintable(FailureText(Report)));
    QCOMPARE(Report.CopiesIn(TCopyState::Identical), Identical);
    QCOMPARE(Report.CopiesIn(TCopyState::Differs), 0);
    QCOMPARE(Report.CopiesIn(TCopyState::Renamed), NewNames.size());
    QCOMPARE(Report.ItemsLeftOut(), Identical);

    const TMergeResultView &View = Run.ResultView();
    const QList<TParsedItem> Written = Parse(ReadFile(Output));
    QCOMPARE(Written.size(), Report.Items);
    qsizetype Renamed = 0;
    for (qsizetype C = 0; C < View.LeftOutCount(); ++C) {
        if (View.LeftOutState(C) != TCopyState::Renamed) {
            QVERIFY(View.LeftOutNewName(C).isEmpty());
            continue;
        }
        QVERIFY(Renamed < NewNames.size());
        const QByteArray &Expected = NewNames[Renamed++];
        QVERIFY(Expected.size() <= 50);
        QCOMPARE(View.LeftOutNewName(C), DecodeAnsi(Expected));
        // Written once, as the copy it was with the new name in its field.
        QList<TParsedItem> Holders;
        for (const TParsedItem &Entry : Written)
            if (Entry.Name == Expected)
                Holders.append(Entry);
        QCOMPARE(Holders.size(), 1);
        bool FromItsInput = false;
        for (const QByteArray &Document : Inputs[View.LeftOutInput(C)].Documents)
            FromItsInput = FromItsInput || WithName(Document, Expected) == Holders[0].Document;
        QVERIFY(FromItsInput);
        QCOMPARE(View.LeftOutSize(C), Holders[0].Document.size());
    }
    QCOMPARE(Renamed, NewNames.size());
    // No name of the result equals another as names compare.
    for (qsizetype I = 0; I < Written.size(); ++I)
        for (qsizetype K = I + 1; K < Written.size(); ++K)
            QVERIFY2(!NamesEqual(DecodeAnsi(Written[I].Name), DecodeAnsi(Written[K].Name)),
                     Written[K].Name.constData());

    // The library written loads back whole, the new names as the run gave them.
    TVectorEngine Check;
    Check.LoadLibraryFromFile(Output);
    QCOMPARE(Check.LastLoadResult().Kind, TLoadResult::Loaded);
    QCOMPARE(Check.GetLibraryItemCount(), Report.Items);
    for (const QByteArray &Name : NewNames)
        QVERIFY(Check.Signs.contains(DecodeAnsi(Name)));
}

void TestMergeRun::preferredCopyWins_data() {
    QTest::addColumn<QList<TInput>>("Inputs");
    QTest::addColumn<TPreferred>("Preferred");
    QTest::addColumn<bool>("KeepDiffering");
    QTest::addColumn<qsizetype>("Kept");
    QTest::addColumn<QList<qsizetype>>("Dropped");
    QTest::addColumn<QList<TCopyState>>("States");
    QTest::addColumn<QByteArray>("Document"); // written under the name "A"
    QTest::addColumn<int>("Categories");
    using S = TCopyState;
    using L = QList<qsizetype>;
    // Inputs count from 0, so this asks for the copy of A in the second library.
    const TPreferred ToSecond{{QStringLiteral("A"), 1}};
    // The A copies share the category "Cat A", and B adds "Cat B". Rows with B in the result
    // therefore expect two categories, those without it one.
    const QByteArray A1 = Doc("A", "1"), A2 = Doc("A", "2"), A3 = Doc("A", "3"), B = Doc("B", "");
    QTest::newRow("a later copy wins")
        << QList<TInput>{Lib({A1, B}), Lib({A2})} << ToSecond << false << qsizetype(1) << L{0}
        << QList<S>{S::Differs} << A2 << 2;
    QTest::newRow("a later identical copy wins")
        << QList<TInput>{Lib({A1, B}), Lib({A1})} << ToSecond << false << qsizetype(1) << L{0}
        << QList<S>{S::Identical} << A1 << 2;
    // The copy from input 1 differs from the first A but equals the preferred one, so its state
    // must be worked out against the copy that ends up kept.
    QTest::newRow("copies met before compared with the preferred one")
        << QList<TInput>{Lib({A1}), Lib({A3}), Lib({A3})} << TPreferred{{QStringLiteral("A"), 2}}
        << false << qsizetype(2) << L{0, 1} << QList<S>{S::Differs, S::Identical} << A3 << 1;
    // The reverse case: the third copy equals the one that lost the name, yet counts as differing
    // because the preferred copy is other.
    QTest::newRow("copies met after compared with the preferred one")
        << QList<TInput>{Lib({A1}), Lib({A3}), Lib({A1})} << ToSecond << false << qsizetype(1)
        << L{0, 2} << QList<S>{S::Differs, S::Differs} << A3 << 1;
    // Input 1 is in both lists, as its first A is kept and its second is left out.
    QTest::newRow("the preferred library holds the name twice: its first")
        << QList<TInput>{Lib({A1}), Lib({A2, A1})} << ToSecond << false << qsizetype(1) << L{0, 1}
        << QList<S>{S::Differs, S::Differs} << A2 << 1;
    // The second library has no A, so the preference has no effect and the first copy stays. Its B
    // is a duplicate as well, which is why the test looks A up by name.
    QTest::newRow("no such name in the preferred library")
        << QList<TInput>{Lib({A1, B}), Lib({B}), Lib({A2})} << ToSecond << false << qsizetype(0)
        << L{2} << QList<S>{S::Differs} << A1 << 2;
    QTest::newRow("no such library")
        << QList<TInput>{Lib({A1}), Lib({A2})} << TPreferred{{QStringLiteral("A"), 5}} << false
        << qsizetype(0) << L{1} << QList<S>{S::Differs} << A1 << 1;
    // Inputs that are no library keep their place in the numbering, so 1 means the bad file and
    // not the next library after it.
    QTest::newRow("the preferred input is no library")
        << QList<TInput>{Lib({A1}), Raw("not a library at all, but long enough"), Lib({A2})}
        << ToSecond << false << qsizetype(0) << L{2} << QList<S>{S::Differs} << A1 << 1;
    QTest::newRow("the name in another letter case")
        << QList<TInput>{Lib({A1}), Lib({A2})} << TPreferred{{QStringLiteral("a"), 1}} << false
        << qsizetype(0) << L{1} << QList<S>{S::Differs} << A1 << 1;
    // "A" and "A\x01" compare equal but are two keys of the hash, which has no fixed order. Taking
    // the earlier input, 1 before 2, makes the result definite.
    QTest::newRow("equal names given twice: the earlier input")
        << QList<TInput>{Lib({A1}), Lib({A2}), Lib({A3})}
        << TPreferred{{QStringLiteral("A"), 2}, {QStringLiteral("A\x01"), 1}} << false
        << qsizetype(1) << L{0, 2} << QList<S>{S::Differs, S::Differs} << A2 << 1;
    QTest::newRow("keep differing: the copy that had the name renamed")
        << QList<TInput>{Lib({A1, B}), Lib({A2})} << ToSecond << true << qsizetype(1) << L{0}
        << QList<S>{S::Renamed} << A2 << 2;
    // "Old" had only the A that lost its name, so the category goes with it and "Shared" is the
    // only one left.
    QTest::newRow("the category of the copy that had the name leaves")
        << QList<TInput>{Lib({Item("A", "Old", "1"), Item("B", "Shared", "")}),
                         Lib({Item("A", "Shared", "2")})}
        << ToSecond << false << qsizetype(1) << L{0} << QList<S>{S::Differs}
        << Item("A", "Shared", "2") << 1;
    // B still uses "Old", so that category stays and "New" joins it, making two.
    QTest::newRow("the category stays while another item has it")
        << QList<TInput>{Lib({Item("A", "Old", "1"), Item("B", "Old", "")}),
                         Lib({Item("A", "New", "2")})}
        << ToSecond << false << qsizetype(1) << L{0} << QList<S>{S::Differs}
        << Item("A", "New", "2") << 2;
}

// A preferred copy has the name; the one that had it is a copy left out
// like any other, and the catalog and the counts follow.
void TestMergeRun::preferredCopyWins() {
#ifdef Q_OS_WIN
    // ICU weighs a control code as nothing, so "A" has a second spelling;
    // Windows' own rule weighs it, and gives "A" none in this code page.
    if (QByteArray(QTest::currentDataTag()).startsWith("equal "))
        QSKIP("no second spelling of the name under Windows' rule");
#endif
    QFETCH(QList<TInput>, Inputs);
    QFETCH(TPreferred, Preferred);
    QFETCH(bool, KeepDiffering);
    QFETCH(qsizetype, Kept);
    QFETCH(QList<qsizetype>, Dropped);
    QFETCH(QList<TCopyState>, States);
    QFETCH(QByteArray, Document);
    QFETCH(int, Categories);
    const QStringList Paths = WriteInputs(Inputs);
    const QString Output = Dir->filePath("out.kvl");
    TVectorEngine Target, Source;
    TMergeRun Run(Target, Source);
    Run.SetStrict(false);
    Run.SetKeepDiffering(KeepDiffering);
    Run.SetPreferred(Preferred);
    const TMergeReport &Report = Run.Run(Paths, Output);
    QVERIFY2(Report.Outcome == TRunOutcome::Written, qPrintable(FailureText(Report)));
    const auto Duplicate =
        std::find_if(Report.Duplicates.cbegin(), Report.Duplicates.cend(),
                     [](const TDuplicateReport &D) { return D.Name == QLatin1String("A"); });
    QVERIFY(Duplicate != Report.Duplicates.cend());
    QCOMPARE(Duplicate->Kept, Kept);
    QCOMPARE(Duplicate->Dropped, Dropped);
    QCOMPARE(Duplicate->States, States);

    qint32 ThemeCount = -1;
    const QList<TParsedItem> Written = Parse(ReadFile(Output), &ThemeCount);
    QCOMPARE(Written.size(), Report.Items);
    const auto Entry = std::find_if(Written.cbegin(), Written.cend(),
                                    [](const TParsedItem &E) { return E.Name == "A"; });
    QVERIFY(Entry != Written.cend());
    QCOMPARE(Entry->Document, Document);
    QCOMPARE(ThemeCount, Categories);
    // The catalog files every item once, under its own category.
    qsizetype Filed = 0;
    for (const TLibraryIndex &Category : Target.LibraryIndex.Contents) {
        QVERIFY(!Category.Identifiers.isEmpty());
        Filed += Category.Identifiers.size();
    }
    QCOMPARE(Filed, Report.Items);
    // Each item of the result is counted for the input it came from.
    qint64 Added = 0;
    for (const TInputReport &Input : Report.Inputs)
        Added += Input.ItemsAdded;
    QCOMPARE(Added, Report.Items);
    const TMergeResultView &View = Run.ResultView();
    QList<qint64> PerInput(Report.Inputs.size(), 0);
    for (qsizetype R = 0; R < View.Count(); ++R)
        ++PerInput[View.Input(R)];
    for (qsizetype K = 0; K < Report.Inputs.size(); ++K)
        QCOMPARE(Report.Inputs[K].ItemsAdded, PerInput[K]);
}

QTEST_GUILESS_MAIN(TestMergeRun)
#include "tst_mergerun.moc"
