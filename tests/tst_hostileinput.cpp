#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include "AllocationMeter.h"
#include "AnsiCodePage.h"
#include "HostileLibraries.h"
#include "LibraryFixtures.h"
#include "LibraryRoundTrip.h"
#include "LoaderSaver.h"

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

    const QList<TCase> Cases =
        Hostile::Prefixes() + Hostile::HostileFields() + Hostile::ValidLibraries();
    const QList<std::pair<TSource, const char *>> Sources = {
        {FromBytes, "bytes"}, {FromFile, "file"}, {FromPipe, "pipe"}};
    for (const TCase &Case : Cases)
        for (const auto &[Source, Label] : Sources)
            QTest::addRow("%s, %s", Case.Name.constData(), Label)
                << Case.Bytes << Case.Kind << Case.Kept << int(Source);
}

void TestHostileInput::loadsTheCompleteItems() {
    QFETCH(QByteArray, file);
    QFETCH(TLoadResult::TKind, kind);
    QFETCH(QList<TKeptItem>, kept);
    QFETCH(int, source);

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
    QCOMPARE(Engine.GetLibraryItemCount(), kept.size());
    for (qsizetype I = 0; I < kept.size(); ++I) {
        QCOMPARE(Engine.OLibrary.at(I), kept[I].Document);
        QCOMPARE(Engine.Signs.at(I), kept[I].Name);
        QCOMPARE(TVectorEngine::GetLibraryItemRemarks(Engine.OLibrary.at(I)), kept[I].Category);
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
