// SPDX-License-Identifier: MIT
// An input rewritten during a run by someone who keeps the 64-bit checksum
// of the item they change: against XXH64 with seed 0, which anyone can
// compute, such a rewrite takes a few lines, built here. The save must
// refuse it, as it refuses any other change between load and save.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <cstring>
#include <functional>
#include <utility>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <xxhash.h>

#include "LibraryFixtures.h"
#include "LoaderSaver.h"
#include "MergeRun.h"

using namespace Fixture;

namespace {

// XXH64 takes a document in stripes of 32 bytes, four words to four lanes,
// each word w through lane = rotl(lane + w * P2, 31) * P1. Every such step
// can be undone: after a stripe is changed, the next one is solved to bring
// the four lanes back, and with the rest of the document and its length the
// same, so is the hash.
constexpr quint64 P1 = 0x9E3779B185EBCA87ull;
constexpr quint64 P2 = 0xC2B2AE3D27D4EB4Full;

constexpr quint64 RotateLeft(quint64 aValue, int aBits) {
    return (aValue << aBits) | (aValue >> (64 - aBits));
}

// The inverse of an odd number modulo 2^64: Newton's step doubles the bits
// that are right, and an odd number is its own inverse to 3 bits.
constexpr quint64 Inverse(quint64 aOdd) {
    quint64 X = aOdd;
    for (int I = 0; I < 5; ++I)
        X *= 2 - aOdd * X;
    return X;
}
static_assert(Inverse(P1) * P1 == 1 && Inverse(P2) * P2 == 1);

constexpr quint64 Round(quint64 aLane, quint64 aWord) {
    return RotateLeft(aLane + aWord * P2, 31) * P1;
}

// The word that takes aLane to aTarget.
constexpr quint64 WordTo(quint64 aLane, quint64 aTarget) {
    return (RotateLeft(aTarget * Inverse(P1), 33) - aLane) * Inverse(P2);
}

quint64 Word(const QByteArray &aBytes, qsizetype aAt) {
    return qFromLittleEndian<quint64>(aBytes.constData() + aAt);
}

// aChanged, which differs from aDocument only in the stripe at aAt, with the
// stripe after it solved: the two then have the same XXH64 with seed 0.
QByteArray WithTheSameXxh64(const QByteArray &aDocument, QByteArray aChanged, qsizetype aAt) {
    quint64 Lanes[4] = {P1 + P2, P2, 0, 0 - P1};
    for (qsizetype Stripe = 0; Stripe < aAt; Stripe += 32)
        for (int J = 0; J < 4; ++J)
            Lanes[J] = Round(Lanes[J], Word(aDocument, Stripe + 8 * J));
    for (int J = 0; J < 4; ++J) {
        const quint64 Target =
            Round(Round(Lanes[J], Word(aDocument, aAt + 8 * J)), Word(aDocument, aAt + 32 + 8 * J));
        const quint64 Lane = Round(Lanes[J], Word(aChanged, aAt + 8 * J));
        qToLittleEndian(WordTo(Lane, Target), aChanged.data() + aAt + 32 + 8 * J);
    }
    return aChanged;
}

// aDocument with its Author field holding aName (the field's other bytes kept).
QByteArray WithName(QByteArray aDocument, const QByteArray &aName) {
    aDocument[16] = char(aName.size());
    aDocument.replace(17, aName.size(), aName);
    return aDocument;
}

QByteArray Payload(qsizetype aSize) {
    QByteArray Bytes(aSize, '\0');
    for (qsizetype I = 0; I < aSize; ++I)
        Bytes[I] = char('a' + I % 23);
    return Bytes;
}

QStringList Entries(const QString &aDir) {
    return QDir(aDir).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Runs aChange once, when the run starts to write: everything is loaded.
class TChangeBeforeWriting : public TRunObserver {
public:
    explicit TChangeBeforeWriting(std::function<void()> aChange) : Change(std::move(aChange)) {}
    void RunProgress(const TRunProgress &aProgress) override {
        if (aProgress.Phase == TRunPhase::Writing && Change)
            std::exchange(Change, nullptr)();
    }

private:
    std::function<void()> Change;
};

} // namespace

class TestForgedInput : public QObject {
    Q_OBJECT
private slots:
    void sameXxh64Refused_data();
    void sameXxh64Refused();
};

// The item "Star" renamed "Aaa EVIL", or a byte of a large item's payload
// changed, with its XXH64 (seed 0) kept, the file's size kept, and its times
// kept too where the rewrite goes through a shared mapping whose pages were
// already written (the system updates no time then; only the checksum can
// tell). The run fails naming the input, and the old output stays, with no
// file left beside it.
void TestForgedInput::sameXxh64Refused_data() {
    QTest::addColumn<int>("changed"); // the library rewritten: 0, the first
    QTest::addColumn<bool>("large");  // a large item's payload rather than a small item's name
    // Through a shared mapping, else written with its times put back.
    QTest::addColumn<bool>("mapped");
    QTest::newRow("renamed in the first library, through a mapping") << 0 << false << true;
    QTest::newRow("renamed in the second library, through a mapping") << 1 << false << true;
    QTest::newRow("large item changed, through a mapping") << 0 << true << true;
    QTest::newRow("renamed, written with the times put back") << 0 << false << false;
}

void TestForgedInput::sameXxh64Refused() {
    QFETCH(int, changed);
    QFETCH(bool, large);
    QFETCH(bool, mapped);
    // Large: read and checked in pieces of its own, where the writer also
    // compares the name; small: gathered with others, the checksum alone.
    const QByteArray Loaded =
        large ? Item("Shape 2", "Sky", Payload(70000)) : Item("Star", "Sky", Payload(100));
    QByteArray Changed = Loaded;
    qsizetype At = 0;
    if (large) {
        At = 192 + 32 * 1000;
        Changed[At + 5] = char(Changed[At + 5] ^ 1);
    } else {
        Changed = WithName(Changed, "Aaa EVIL"); // within the first stripe
    }
    Changed = WithTheSameXxh64(Loaded, Changed, At);
    QCOMPARE(Changed.size(), Loaded.size());
    QVERIFY(Changed != Loaded);
    QCOMPARE(XXH64(Changed.constData(), size_t(Changed.size()), 0),
             XXH64(Loaded.constData(), size_t(Loaded.size()), 0));

    QTemporaryDir Dir;
    QVERIFY(Dir.isValid());
    const QList<QByteArray> Others[2] = {{Item("Moon", "Sky", "m"), Item("Sun", "Sky", "s")},
                                         {Item("Comet", "Sky", "c")}};
    QByteArray Bytes[2], Rewritten;
    for (int L : {0, 1}) {
        QList<QByteArray> Items = Others[L];
        if (L == changed) {
            Items.insert(1, Loaded);
            Bytes[L] = Library(Items);
            Items[1] = Changed;
            Rewritten = Library(Items);
        } else {
            Bytes[L] = Library(Items);
        }
    }
    const QStringList Paths = {Dir.filePath("a.kvl"), Dir.filePath("b.kvl")};
    for (int L : {0, 1})
        QVERIFY(WriteFile(Paths[L], Bytes[L]));
    const QString Output = Dir.filePath("out.kvl");
    const QByteArray Old = Library({Item("Old", "Kept", "o")});
    QVERIFY(WriteFile(Output, Old));

    const QByteArray Path = QFile::encodeName(Paths[changed]);
    const int Handle = ::open(Path.constData(), O_RDWR | O_CLOEXEC);
    QVERIFY(Handle >= 0);
    const size_t Size = size_t(Rewritten.size());
    char *Map =
        static_cast<char *>(::mmap(nullptr, Size, PROT_READ | PROT_WRITE, MAP_SHARED, Handle, 0));
    QVERIFY(Map != MAP_FAILED);
    struct TUnmap {
        char *Map;
        size_t Size;
        int Handle;
        ~TUnmap() {
            ::munmap(Map, Size);
            ::close(Handle);
        }
    } Unmap{Map, Size, Handle};
    // Each page written once before the load, with the bytes it holds.
    for (size_t Page = 0; mapped && Page < Size; Page += size_t(::sysconf(_SC_PAGESIZE)))
        *static_cast<volatile char *>(Map + Page) = Map[Page];
    struct stat Before {};
    QCOMPARE(::fstat(Handle, &Before), 0);

    bool ChangeMade = false;
    TChangeBeforeWriting Change([&] {
        if (mapped) {
            std::memcpy(Map, Rewritten.constData(), Size);
        } else {
            QCOMPARE(::pwrite(Handle, Rewritten.constData(), Size, 0), ssize_t(Size));
            const timespec Times[2] = {Before.st_atim, Before.st_mtim};
            QCOMPARE(::futimens(Handle, Times), 0);
        }
        struct stat After {};
        QCOMPARE(::fstat(Handle, &After), 0);
        QCOMPARE(After.st_size, Before.st_size);
        QCOMPARE(After.st_mtim.tv_sec, Before.st_mtim.tv_sec);
        QCOMPARE(After.st_mtim.tv_nsec, Before.st_mtim.tv_nsec);
        if (mapped)
            QCOMPARE(After.st_ctim.tv_nsec, Before.st_ctim.tv_nsec);
        ChangeMade = true;
    });
    const QStringList Listed = Entries(Dir.path());
    TVectorEngine Target, Source;
    TMergeRun Run(Target, Source);
    Run.SetObserver(&Change);
    const TMergeReport &Report = Run.Run(Paths, Output);
    QVERIFY(ChangeMade);
    QCOMPARE(ReadFile(Paths[changed]), Rewritten);

    QCOMPARE(Report.Outcome, TRunOutcome::Failed);
    QCOMPARE(FailureText(Report),
             QStringLiteral("%1: cannot be written: %2 changed while it was being merged")
                 .arg(Output, Paths[changed]));
    QCOMPARE(ReadFile(Output), Old);
    QCOMPARE(Entries(Dir.path()), Listed);
}

QTEST_GUILESS_MAIN(TestForgedInput)
#include "tst_forgedinput.moc"
