// SPDX-License-Identifier: MIT
// Saves that fail part-way: a device that stops taking bytes, a file size
// limit, a full disk; a save over one of the libraries it was merged from; and
// what a replace keeps of the old file, or refuses, for root and for a user.
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <optional>

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "LibraryFixtures.h"
#include "LoaderSaver.h"
#include "format/AnsiCodePage.h"
#include "io/NativePath.h"
#include "io/SafeReplace.h"

using Fixture::Item;
using Fixture::Library;
using Fixture::ReadFile;
using Fixture::TFailingDevice;
using Fixture::WriteFile;

namespace {

// The file size limit of this process, lowered for one save and then put
// back (the test's own log may be a file too).
class TFileSizeLimit {
public:
    explicit TFileSizeLimit(std::optional<rlim_t> aBytes) {
        getrlimit(RLIMIT_FSIZE, &Saved);
        rlimit Lower = Saved;
        if (aBytes)
            Lower.rlim_cur = *aBytes;
        setrlimit(RLIMIT_FSIZE, &Lower);
    }
    ~TFileSizeLimit() { setrlimit(RLIMIT_FSIZE, &Saved); }

private:
    rlimit Saved{};
};

// The library being saved: enough items and bytes that the save writes in
// several pieces, one item larger than any write buffer.
QByteArray NewLibrary() {
    return Library({Item("Shape 10", "Lines", QByteArray(1000, 'a')),
                    Item("Shape 2", "Arcs", QByteArray(70000, 'b')), Item("Shape 1", "Lines"),
                    Item("Circle", "Arcs", QByteArray(5000, 'c'))});
}

// The library the save replaces.
QByteArray OldLibrary() {
    return Library({Item("Old", "Kept", QByteArray(3000, 'o'))});
}

QStringList Entries(const QString &aDir) {
    return QDir(aDir).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Saves aEngine to aPath expecting failure; returns the message, empty when it succeeded.
QString FailedSave(TVectorEngine &aEngine, const QString &aPath, std::optional<rlim_t> aLimit) {
    TFileSizeLimit Limit(aLimit);
    try {
        aEngine.SaveLibraryToFile(aPath);
    } catch (const TSaveError &E) {
        return E.message();
    }
    return QString();
}

ino_t Inode(const QString &aPath) {
    struct stat Info {};
    return ::stat(QFile::encodeName(aPath).constData(), &Info) == 0 ? Info.st_ino : 0;
}

nlink_t LinkCount(const QString &aPath) {
    struct stat Info {};
    return ::stat(QFile::encodeName(aPath).constData(), &Info) == 0 ? Info.st_nlink : 0;
}

// Runs aChange when the save pumps events for the aAt-th time, or with
// aWaits, when it keeps the window responsive in a long step for the aAt-th time.
class TChangingDisplay : public TNullProgressDisplay {
public:
    TChangingDisplay(int aAt, bool aWaits, std::function<void()> aChange)
        : At(aAt), Waits(aWaits), Change(std::move(aChange)) {}
    void PumpEvents() override {
        if (!Waits && ++Turns == At)
            Change();
    }
    void GiveTurn() override {
        if (Waits && ++Turns == At)
            Change();
    }

private:
    int At;
    bool Waits;
    int Turns = 0;
    std::function<void()> Change;
};

} // namespace

class TestSaveFaults : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void deviceFailsAfterN_data();
    void deviceFailsAfterN();
    void fileSizeLimit_data();
    void fileSizeLimit();
    void fileSizeLimitOnALargeSave_data();
    void fileSizeLimitOnALargeSave();
    void refusesWhatIsNotARegularFile_data();
    void refusesWhatIsNotARegularFile();
    void longOutputNames_data();
    void longOutputNames();
    void diskFull_data();
    void diskFull();
    void outputIsAnInput_data();
    void outputIsAnInput();
    void inputChanged_data();
    void inputChanged();
    void inputChangedUnderTheSameTimes_data();
    void inputChangedUnderTheSameTimes();
    void replaceKeepsOrRefuses_data();
    void replaceKeepsOrRefuses();

private:
    // The save of aEngine, whose whole library is aWhole, to out.kvl in aDir.
    void CheckFailedSave(TVectorEngine &aEngine, const QByteArray &aWhole, const QString &aDir,
                         const QString &aReason, std::optional<rlim_t> aLimit);
    void CheckFailedSave(const QString &aDir, const QString &aReason,
                         std::optional<rlim_t> aLimit = std::nullopt);

    QByteArray Whole;                   // NewLibrary as the engine saves it
    std::optional<QTemporaryDir> Small; // a tmpfs of a few pages, when we may mount one
    bool Mounted = false;
};

void TestSaveFaults::initTestCase() {
    SetAnsiCodePage("windows-1252");
    // Writing past the file size limit must fail the write, not end the process.
    std::signal(SIGXFSZ, SIG_IGN);
    TVectorEngine Engine;
    Engine.LoadLibraryFromBytes(NewLibrary());
    Whole = Engine.SaveLibraryToBytes();

    // The tmpfs goes into a mount namespace of this process alone, so it is
    // gone when the process ends, however it ends.
    if (geteuid() == 0 && ::unshare(CLONE_NEWNS) == 0 &&
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0) {
        Small.emplace();
        Mounted = Small->isValid() &&
                  ::mount("kivmerge-test", QFile::encodeName(Small->path()).constData(), "tmpfs",
                          MS_NOSUID | MS_NODEV | MS_NOEXEC, "size=256k,mode=0700") == 0;
    }
}

void TestSaveFaults::cleanupTestCase() {
    if (Mounted)
        ::umount2(QFile::encodeName(Small->path()).constData(), MNT_DETACH);
}

void TestSaveFaults::init() {
    SetAnsiCodePage("windows-1252");
    TSafeReplace::SetUnnamedAllowed(true);
}

// Every length the device may stop at: what it got is the start of the whole
// library, the error says why, and the engine can still save all of it.
void TestSaveFaults::deviceFailsAfterN_data() {
    QTest::addColumn<qint64>("limit");
    const QByteArray Small = Library({Item("b", "x", "payload"), Item("a", "y"), Item("c", "x")});
    TVectorEngine Engine;
    Engine.LoadLibraryFromBytes(Small);
    const qint64 Size = Engine.SaveLibraryToBytes().size();
    for (qint64 Limit = 0; Limit < Size; ++Limit)
        QTest::addRow("after %lld of %lld", Limit, Size) << Limit;
}

void TestSaveFaults::deviceFailsAfterN() {
    QFETCH(qint64, limit);
    TVectorEngine Engine;
    Engine.LoadLibraryFromBytes(
        Library({Item("b", "x", "payload"), Item("a", "y"), Item("c", "x")}));
    const QByteArray Expected = Engine.SaveLibraryToBytes();

    TFailingDevice Device(limit);
    try {
        Engine.SaveLibraryToStream(Device);
        QFAIL("the save did not fail");
    } catch (const TSaveError &E) {
        QCOMPARE(E.message(), QStringLiteral("No space left on device"));
    }
    QCOMPARE(Device.Written, Expected.left(limit));
    QCOMPARE(Engine.SaveLibraryToBytes(), Expected);
}

void TestSaveFaults::CheckFailedSave(TVectorEngine &aEngine, const QByteArray &aWhole,
                                     const QString &aDir, const QString &aReason,
                                     std::optional<rlim_t> aLimit) {
    const QString Path = QDir(aDir).filePath("out.kvl");
    const QStringList Before = Entries(aDir);

    const QString Message = FailedSave(aEngine, Path, aLimit);
    QVERIFY2(!Message.isEmpty(), "the save did not fail");
    QVERIFY2(Message.startsWith(Path + ": ") && Message.endsWith(aReason), qPrintable(Message));
    QCOMPARE(ReadFile(Path), OldLibrary());
    QCOMPARE(Entries(aDir), Before);
    QCOMPARE(aEngine.SaveLibraryToBytes(), aWhole);
}

void TestSaveFaults::CheckFailedSave(const QString &aDir, const QString &aReason,
                                     std::optional<rlim_t> aLimit) {
    TVectorEngine Engine;
    Engine.LoadLibraryFromBytes(NewLibrary());
    CheckFailedSave(Engine, Whole, aDir, aReason, aLimit);
}

// The system refuses to let the file grow past N bytes, for N across the file:
// the old output stays byte for byte and no temporary file is left.
void TestSaveFaults::fileSizeLimit_data() {
    QTest::addColumn<qint64>("limit");
    QTest::addColumn<bool>("unnamed"); // an unnamed temporary file, or a named one as on vfat
    QList<qint64> Limits = {0, 1, 11, 12, 23, 24, 25, 31, 32, 33, 220, 1200, 1232, 1240};
    for (qint64 Limit = 4096; Limit < Whole.size(); Limit += 4093)
        Limits.append(Limit);
    for (qint64 Back : {1, 2, 100, 4000, 5000})
        Limits.append(Whole.size() - Back);
    for (bool Unnamed : {true, false})
        for (qint64 Limit : Limits)
            QTest::addRow("limit %lld of %lld, %s temporary file", Limit, qint64(Whole.size()),
                          Unnamed ? "unnamed" : "named")
                << Limit << Unnamed;
}

void TestSaveFaults::fileSizeLimit() {
    QFETCH(qint64, limit);
    QFETCH(bool, unnamed);
    TSafeReplace::SetUnnamedAllowed(unnamed);
    QTemporaryDir Dir;
    QVERIFY(Dir.isValid());
    QVERIFY(WriteFile(Dir.filePath("out.kvl"), OldLibrary()));

    CheckFailedSave(Dir.path(), QString::fromLocal8Bit(std::strerror(EFBIG)), rlim_t(limit));
}

// A library of several pieces of output whose items stay in their file: a
// write that fails in any piece fails the save like any other, and the next
// save without the limit writes it whole.
void TestSaveFaults::fileSizeLimitOnALargeSave_data() {
    QTest::addColumn<qint64>("limit");
    QTest::addColumn<int>("items");
    QTest::addColumn<int>("payload");
    constexpr qint64 MiB = qint64(1) << 20;
    // Records of 4 KB are gathered piece by piece; records of 1 KB are placed,
    // each piece's stretch written out of turn and then again in order.
    for (const auto &[Items, Payload] : {std::pair{6000, 4000}, std::pair{25000, 800}})
        for (qint64 Limit : {MiB, 8 * MiB - 1, 8 * MiB + 4097, 12 * MiB, 16 * MiB + 1, 23 * MiB})
            QTest::addRow("%d-byte records, limit %lld", Payload, Limit)
                << Limit << Items << Payload;
}

void TestSaveFaults::fileSizeLimitOnALargeSave() {
    QFETCH(qint64, limit);
    QFETCH(int, items);
    QFETCH(int, payload);
    QTemporaryDir Dir;
    QVERIFY(Dir.isValid());
    QList<QByteArray> Items;
    for (int I = 0; I < items; ++I)
        Items.append(
            Item("Item " + QByteArray::number(I), "c", QByteArray(payload, char('a' + I % 26))));
    const QString Input = Dir.filePath("in.kvl");
    QVERIFY(WriteFile(Input, Library(Items)));
    TVectorEngine Engine;
    Engine.LoadLibraryFromFile(Input);
    QCOMPARE(Engine.GetLibraryItemCount(), items);
    const QByteArray Expected = Engine.SaveLibraryToBytes();
    const QString Path = Dir.filePath("out.kvl");
    QVERIFY(WriteFile(Path, OldLibrary()));

    CheckFailedSave(Engine, Expected, Dir.path(), QString::fromLocal8Bit(std::strerror(EFBIG)),
                    rlim_t(limit));
    Engine.SaveLibraryToFile(Path);
    QCOMPARE(ReadFile(Path), Expected);
}

// An output that exists and is not a regular file (nor a link to one) is
// refused before anything is written, and stays as it was.
void TestSaveFaults::refusesWhatIsNotARegularFile_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    for (const char *Link : {"", "link to "}) {
        const QString L = QString::fromLatin1(Link);
        QTest::newRow(qPrintable(L + "named pipe")) << L + "named pipe"
                                                    << "it is a named pipe, not a regular file";
        QTest::newRow(qPrintable(L + "device")) << L + "device"
                                                << "it is a device, not a regular file";
        QTest::newRow(qPrintable(L + "directory")) << L + "directory"
                                                   << "it is a directory";
    }
    QTest::newRow("link to nothing") << "link to nothing"
                                     << "it is a symbolic link to a file that does not exist";
}

void TestSaveFaults::refusesWhatIsNotARegularFile() {
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    QTemporaryDir Dir;
    QVERIFY(Dir.isValid());
    const QByteArray Node = NativeFromPath(Dir.filePath("node"));
    const QString Base = QString(kind).remove("link to ");
    int Made = 0;
    if (Base == "named pipe")
        Made = ::mkfifo(Node.constData(), 0600);
    else if (Base == "device")
        Made = ::mknod(Node.constData(), S_IFCHR | 0600, makedev(1, 3));
    else if (Base == "directory")
        Made = ::mkdir(Node.constData(), 0700);
    if (Made != 0)
        QSKIP("cannot make the node here");
    QString Output = PathFromNative(Node);
    if (kind.startsWith("link to ")) {
        Output = Dir.filePath("out.kvl");
        QVERIFY(QFile::link("node", Output));
    }
    struct stat Before {};
    QCOMPARE(::lstat(Node.constData(), &Before), kind == "link to nothing" ? -1 : 0);
    const QStringList Files = Entries(Dir.path());

    TVectorEngine Engine;
    Engine.LoadLibraryFromBytes(NewLibrary());
    QCOMPARE(FailedSave(Engine, Output, std::nullopt),
             Output + QStringLiteral(": cannot be ") +
                 (kind == "link to nothing" ? "created: " : "replaced: ") + reason);
    QCOMPARE(Entries(Dir.path()), Files);
    struct stat After {};
    if (kind != "link to nothing") {
        QCOMPARE(::lstat(Node.constData(), &After), 0);
        QCOMPARE(After.st_ino, Before.st_ino);
        QCOMPARE(After.st_mode, Before.st_mode);
    }
}

// An output whose name is as long as a name can be is replaced: the
// temporary name must fit beside it.
void TestSaveFaults::longOutputNames_data() {
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("unnamed");
    for (bool Unnamed : {true, false})
        for (int Length : {240, 248, 249, 250, 254, 255})
            QTest::addRow("%d bytes, %s temporary file", Length, Unnamed ? "unnamed" : "named")
                << Length << Unnamed;
}

void TestSaveFaults::longOutputNames() {
    QFETCH(int, length);
    QFETCH(bool, unnamed);
    TSafeReplace::SetUnnamedAllowed(unnamed);
    QTemporaryDir Dir;
    QVERIFY(Dir.isValid());
    const QString Path = Dir.filePath(QString(length - 4, u'n') + ".kvl");
    QVERIFY(WriteFile(Path, OldLibrary()));
    TVectorEngine Engine;
    Engine.LoadLibraryFromBytes(NewLibrary());
    Engine.SaveLibraryToFile(Path);
    QCOMPARE(ReadFile(Path), Whole);
    QCOMPARE(Entries(Dir.path()), QStringList{QFileInfo(Path).fileName()});
}

// A real full disk: a tmpfs of 256 KiB, filled to leave N bytes free. Needs
// root; skipped elsewhere.
void TestSaveFaults::diskFull_data() {
    QTest::addColumn<qint64>("free");
    for (qint64 Free = 0; Free < Whole.size(); Free += 8192)
        QTest::addRow("%lld bytes free", Free) << Free;
}

void TestSaveFaults::diskFull() {
    QFETCH(qint64, free);
    if (!Mounted)
        QSKIP("mounting a small tmpfs needs root");
    const QString Dir = Small->path();
    QVERIFY(WriteFile(QDir(Dir).filePath("out.kvl"), OldLibrary()));
    struct statvfs Space {};
    QCOMPARE(::statvfs(QFile::encodeName(Dir).constData(), &Space), 0);
    const qint64 Available = qint64(Space.f_bavail) * qint64(Space.f_bsize);
    QVERIFY(Available > free);
    const QString Ballast = QDir(Dir).filePath("ballast");
    QVERIFY(WriteFile(Ballast, QByteArray(Available - free, '\0')));

    CheckFailedSave(Dir, QString::fromLocal8Bit(std::strerror(ENOSPC)));
    QVERIFY(QFile::remove(Ballast));
}

// The output is one of the inputs, by its own name, a symbolic link or a hard
// link: the merged library replaces what that name shows only after every
// input was read, in one step (a new file renamed over it, never rewritten in
// place). A hard link's other name keeps the old library whole.
void TestSaveFaults::outputIsAnInput_data() {
    QTest::addColumn<QString>("link");
    QTest::addColumn<bool>("outputFirst");
    for (const char *Link : {"same name", "symbolic link", "hard link"})
        for (bool First : {true, false})
            QTest::addRow("%s, %s input", Link, First ? "first" : "last")
                << QString::fromLatin1(Link) << First;
}

void TestSaveFaults::outputIsAnInput() {
    QFETCH(QString, link);
    QFETCH(bool, outputFirst);
    QTemporaryDir Dir;
    QVERIFY(Dir.isValid());
    const QByteArray A = Library({Item("Shape 2", "A", "from A"), Item("Shape 10", "A")});
    const QByteArray B = Library({Item("Shape 2", "B", "from B"), Item("Shape 1", "B")});
    const QString PathA = Dir.filePath("a.kvl");
    const QString PathB = Dir.filePath("b.kvl");
    QVERIFY(WriteFile(PathA, A));
    QVERIFY(WriteFile(PathB, B));
    QString Output = PathA;
    if (link == "symbolic link") {
        Output = Dir.filePath("link.kvl");
        QVERIFY(QFile::link("a.kvl", Output));
    } else if (link == "hard link") {
        Output = Dir.filePath("link.kvl");
        QCOMPARE(
            ::link(QFile::encodeName(PathA).constData(), QFile::encodeName(Output).constData()), 0);
    }
    const QStringList Files = Entries(Dir.path());
    const QStringList Inputs = outputFirst ? QStringList{PathA, PathB} : QStringList{PathB, PathA};

    TVectorEngine ExpectedTarget, ExpectedSource;
    ExpectedTarget.LoadLibraryFromBytes(outputFirst ? A : B);
    ExpectedSource.LoadLibraryFromBytes(outputFirst ? B : A);
    ExpectedSource.MergeLibraries(ExpectedTarget);
    const QByteArray Expected = ExpectedTarget.SaveLibraryToBytes();

    TVectorEngine Target, Source;
    Target.LoadLibraryFromFile(Inputs[0]);
    Source.LoadLibraryFromFile(Inputs[1]);
    Source.MergeLibraries(Target);
    const ino_t Before = Inode(PathA);
    Target.SaveLibraryToFile(Output);

    QCOMPARE(ReadFile(Output), Expected);
    QCOMPARE(Entries(Dir.path()), Files);
    QCOMPARE(ReadFile(PathB), B);
    // The items still come from the old file, kept open: a second save is the same.
    Target.SaveLibraryToFile(Output);
    QCOMPARE(ReadFile(Output), Expected);
    if (link == "symbolic link") {
        QVERIFY(QFileInfo(Output).isSymLink());
        QCOMPARE(QFileInfo(Output).symLinkTarget(), QFileInfo(PathA).absoluteFilePath());
    }
    if (link == "hard link") {
        QCOMPARE(ReadFile(PathA), A);
        QCOMPARE(LinkCount(PathA), nlink_t(1));
        QCOMPARE(LinkCount(Output), nlink_t(1));
    } else {
        QCOMPARE(ReadFile(PathA), Expected);
        QVERIFY(Inode(PathA) != Before);
    }
}

// An input changed between its load and the end of the save (cut short, or
// rewritten in place with its old modification time put back) is never
// copied from: the save fails, naming it, and the old output stays with no
// temporary file beside it.
void TestSaveFaults::inputChanged_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("changeTarget");
    QTest::addColumn<int>("at");    // 0: before the save; N: at its N-th turn of the event loop
    QTest::addColumn<bool>("many"); // the target's library: many small records, placed
    for (const char *Change : {"truncated", "rewritten"}) {
        for (bool Target : {true, false})
            for (int At : {0, 1, 3})
                QTest::addRow("%s %s, %s", Change, Target ? "target" : "source",
                              At == 0   ? "before the save"
                              : At == 1 ? "at its start"
                                        : "at its end")
                    << QString::fromLatin1(Change) << Target << At << false;
        // Wait 1 is in the sort; from 2 on they come between the reads that place records.
        for (int At : {1, 2, 12})
            QTest::addRow("%s target of many records, wait %d", Change, At)
                << QString::fromLatin1(Change) << true << At << true;
    }
}

void TestSaveFaults::inputChanged() {
    QFETCH(QString, change);
    QFETCH(bool, changeTarget);
    QFETCH(int, at);
    QFETCH(bool, many);
    QTemporaryDir Dir;
    QVERIFY(Dir.isValid());
    QList<QByteArray> Items{Item("Shape 2", "A", QByteArray(70000, 'a')), Item("Shape 10", "A")};
    for (int I = 0; many && I < 24000; ++I)
        Items.append(Item("Item " + QByteArray::number(I * 7 % 24000), "A", QByteArray(800, 'i')));
    const QByteArray A = Library(Items);
    const QByteArray B = Library({Item("Shape 1", "B", "from B")});
    const QString PathA = Dir.filePath("a.kvl");
    const QString PathB = Dir.filePath("b.kvl");
    const QString Output = Dir.filePath("out.kvl");
    QVERIFY(WriteFile(PathA, A));
    QVERIFY(WriteFile(PathB, B));
    QVERIFY(WriteFile(Output, OldLibrary()));

    TVectorEngine Target, Source;
    Target.LoadLibraryFromFile(PathA);
    Source.LoadLibraryFromFile(PathB);
    Source.MergeLibraries(Target);
    QCOMPARE(Target.GetLibraryItemCount(), Items.size() + 1);
    QVERIFY(!Target.IsLibraryItemHeld(0)); // the bytes stay in the file

    const QString Changed = changeTarget ? PathA : PathB;
    const QByteArray Bytes = changeTarget ? A : B;
    const QByteArray Path = QFile::encodeName(Changed);
    auto Change = [&] {
        if (change == "truncated") {
            QVERIFY(QFile::resize(Changed, Bytes.size() - 1));
        } else if (change == "rewritten") {
            struct stat Before {};
            QCOMPARE(::stat(Path.constData(), &Before), 0);
            QByteArray Other = Bytes;
            Other[Other.size() - 1] = char(Other.back() ^ 1);
            Other[40] = char(Other[40] ^ 1); // in the first item's name
            QFile File(Changed);
            QVERIFY(File.open(QIODevice::ReadWrite));
            QCOMPARE(File.write(Other), Other.size());
            File.close();
            const timespec Times[2] = {Before.st_atim, Before.st_mtim};
            QCOMPARE(::utimensat(AT_FDCWD, Path.constData(), Times, 0), 0);
        }
    };
    TChangingDisplay Display(at, many, Change);
    Target.SetProgressDisplay(&Display);
    if (at == 0)
        Change();
    const QStringList Before = Entries(Dir.path());

    const QString Message = FailedSave(Target, Output, std::nullopt);
    QCOMPARE(Message, QStringLiteral("%1: cannot be written: %2 changed while it was being merged")
                          .arg(Output, Changed));
    QCOMPARE(ReadFile(Output), OldLibrary());
    QCOMPARE(Entries(Dir.path()), Before);
}

// What the times of a file cannot tell. Bytes rewritten with the times put
// back (as on a file system that keeps whole seconds, within one), or
// written through a shared mapping whose page was already written (the
// system updates no time then): the save fails, naming the input, never
// writing bytes that were not loaded. A touch, a change of mode or an
// identical copy put in the input's place change no byte: the save writes
// the library as loaded.
void TestSaveFaults::inputChangedUnderTheSameTimes_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("fails");
    QTest::addColumn<bool>("changeTarget");
    QTest::addColumn<int>("at");    // 0: before the save; N: at its N-th turn of the event loop
    QTest::addColumn<bool>("many"); // the target's library: many small records, placed
    const QList<std::pair<const char *, bool>> Changes = {{"rewritten, times put back", true},
                                                          {"written through a mapping", true},
                                                          {"touched", false},
                                                          {"mode changed", false},
                                                          {"replaced by a copy", false}};
    for (const auto &[Change, Fails] : Changes) {
        for (bool Target : {true, false})
            for (int At : {0, 1})
                QTest::addRow("%s, %s, %s", Change, Target ? "target" : "source",
                              At == 0 ? "before the save" : "at its start")
                    << QString::fromLatin1(Change) << Fails << Target << At << false;
        for (int At : {1, 2})
            QTest::addRow("%s, target of many records, wait %d", Change, At)
                << QString::fromLatin1(Change) << Fails << true << At << true;
    }
}

void TestSaveFaults::inputChangedUnderTheSameTimes() {
    QFETCH(QString, change);
    QFETCH(bool, fails);
    QFETCH(bool, changeTarget);
    QFETCH(int, at);
    QFETCH(bool, many);
    QTemporaryDir Dir;
    QVERIFY(Dir.isValid());
    QList<QByteArray> Items{Item("Shape 2", "A", QByteArray(70000, 'a')),
                            Item("Shape 10", "A", "last")};
    for (int I = 0; many && I < 24000; ++I)
        Items.append(Item("Item " + QByteArray::number(I * 7 % 24000), "A", QByteArray(800, 'i')));
    const QByteArray A = Library(Items);
    const QByteArray B = Library({Item("Shape 1", "B", "from B")});
    const QString PathA = Dir.filePath("a.kvl");
    const QString PathB = Dir.filePath("b.kvl");
    const QString Output = Dir.filePath("out.kvl");
    QVERIFY(WriteFile(PathA, A));
    QVERIFY(WriteFile(PathB, B));
    QVERIFY(WriteFile(Output, OldLibrary()));
    const QString Changed = changeTarget ? PathA : PathB;
    const QByteArray Bytes = changeTarget ? A : B;
    const QByteArray Path = QFile::encodeName(Changed);
    // The last byte is in an item the save copies.
    const qint64 At = Bytes.size() - 1;

    // A page written through a shared mapping before the load: written again
    // later, it changes no time.
    const int Handle = ::open(Path.constData(), O_RDWR | O_CLOEXEC);
    QVERIFY(Handle >= 0);
    char *Map = static_cast<char *>(
        ::mmap(nullptr, size_t(Bytes.size()), PROT_READ | PROT_WRITE, MAP_SHARED, Handle, 0));
    QVERIFY(Map != MAP_FAILED);
    struct TUnmap {
        char *Map;
        size_t Size;
        int Handle;
        ~TUnmap() {
            ::munmap(Map, Size);
            ::close(Handle);
        }
    } Unmap{Map, size_t(Bytes.size()), Handle};
    if (change == "written through a mapping")
        *static_cast<volatile char *>(Map + At) = Bytes[At];

    TVectorEngine Target, Source;
    Target.LoadLibraryFromFile(PathA);
    Source.LoadLibraryFromFile(PathB);
    Source.MergeLibraries(Target);
    QCOMPARE(Target.GetLibraryItemCount(), Items.size() + 1);
    QVERIFY(!Target.IsLibraryItemHeld(0)); // the bytes stay in the file
    const QByteArray Expected = Target.SaveLibraryToBytes();

    auto Change = [&] {
        struct stat Before {};
        QCOMPARE(::fstat(Handle, &Before), 0);
        if (change == "rewritten, times put back") {
            const char Other = char(Bytes[At] ^ 1);
            QCOMPARE(::pwrite(Handle, &Other, 1, At), ssize_t(1));
            const timespec Times[2] = {Before.st_atim, Before.st_mtim};
            QCOMPARE(::futimens(Handle, Times), 0);
        } else if (change == "written through a mapping") {
            Map[At] = char(Bytes[At] ^ 1);
            struct stat After {};
            QCOMPARE(::fstat(Handle, &After), 0);
            QCOMPARE(After.st_mtim.tv_nsec, Before.st_mtim.tv_nsec);
            QCOMPARE(After.st_ctim.tv_nsec, Before.st_ctim.tv_nsec);
        } else if (change == "touched") {
            QCOMPARE(::futimens(Handle, nullptr), 0);
        } else if (change == "mode changed") {
            QCOMPARE(::fchmod(Handle, 0600), 0);
        } else {
            QVERIFY(WriteFile(Changed + ".new", Bytes));
            QCOMPARE(::rename(QFile::encodeName(Changed + ".new").constData(), Path.constData()),
                     0);
        }
    };
    TChangingDisplay Display(at, many, Change);
    Target.SetProgressDisplay(&Display);
    if (at == 0)
        Change();
    const QStringList Before = Entries(Dir.path());

    const QString Message = FailedSave(Target, Output, std::nullopt);
    if (fails) {
        QCOMPARE(Message,
                 QStringLiteral("%1: cannot be written: %2 changed while it was being merged")
                     .arg(Output, Changed));
        QCOMPARE(ReadFile(Output), OldLibrary());
    } else {
        QCOMPARE(Message, QString());
        QCOMPARE(ReadFile(Output), Expected);
    }
    QCOMPARE(Entries(Dir.path()), Before);
}

// kivmerge-cli replaces an output owned by aOwner:aGroup with aMode, run by
// root or by "nobody" (65534) with the supplementary group 100. What the user
// may not write is refused, as cp refuses it; otherwise the new file has the
// old mode, and the old group and owner as far as the user may give them.
void TestSaveFaults::replaceKeepsOrRefuses_data() {
    QTest::addColumn<uint>("user");
    QTest::addColumn<uint>("owner");
    QTest::addColumn<uint>("group");
    QTest::addColumn<uint>("mode");
    QTest::addColumn<bool>("replaced");
    QTest::addColumn<uint>("newOwner");
    QTest::addColumn<uint>("newGroup");
    constexpr uint Root = 0, Nobody = 65534, Users = 100;
    QTest::newRow("root, a user's file: owner, group, mode kept")
        << Root << Nobody << Users << 0640u << true << Nobody << Users;
    QTest::newRow("root, a read-only file: replaced, mode kept")
        << Root << Root << Root << 0444u << true << Root << Root;
    QTest::newRow("user, own file in another of their groups")
        << Nobody << Nobody << Users << 0640u << true << Nobody << Users;
    QTest::newRow("user, root's file they may write through the group")
        << Nobody << Root << Users << 0664u << true << Nobody << Users;
    QTest::newRow("user, own file in a group they are not in")
        << Nobody << Nobody << Root << 0660u << true << Nobody << Nobody;
    QTest::newRow("user, root's read-only file: refused")
        << Nobody << Root << Root << 0444u << false << Root << Root;
    QTest::newRow("user, root's file only root may write: refused")
        << Nobody << Root << Root << 0644u << false << Root << Root;
    QTest::newRow("user, own read-only file: refused")
        << Nobody << Nobody << Nobody << 0444u << false << Nobody << Nobody;
}

void TestSaveFaults::replaceKeepsOrRefuses() {
    QFETCH(uint, user);
    QFETCH(uint, owner);
    QFETCH(uint, group);
    QFETCH(uint, mode);
    QFETCH(bool, replaced);
    QFETCH(uint, newOwner);
    QFETCH(uint, newGroup);
    if (geteuid() != 0)
        QSKIP("needs root, to make the files and to run as another user");
    QTemporaryDir Dir;
    QVERIFY(Dir.isValid());
    QVERIFY(QFile::setPermissions(Dir.path(), QFile::Permissions(0x7777)));
    const QString Output = Dir.filePath("out.kvl");
    const QByteArray OutputBytes = NativeFromPath(Output);
    QVERIFY(WriteFile(Output, OldLibrary()));
    QCOMPARE(::chown(OutputBytes.constData(), owner, group), 0);
    QCOMPARE(::chmod(OutputBytes.constData(), mode), 0);
    QStringList Arguments{"merge", "--quiet", "-o", Output};
    for (int I = 0; I < 2; ++I) {
        Arguments.append(Dir.filePath(QStringLiteral("in%1.kvl").arg(I)));
        QVERIFY(WriteFile(Arguments.last(), Library({Item("Item " + QByteArray::number(I), "C")})));
    }
    const QStringList Before = Entries(Dir.path());

    QProcess Merge;
    if (user != 0)
        Merge.setChildProcessModifier([user] {
            const gid_t Groups[] = {100};
            if (::setgroups(1, Groups) != 0 || ::setresgid(user, user, user) != 0 ||
                ::setresuid(user, user, user) != 0)
                ::_exit(125);
        });
    Merge.start(QStringLiteral(KIVMERGE_CLI), Arguments);
    QVERIFY(Merge.waitForFinished(60000));
    if (Merge.exitCode() == 125)
        QSKIP("cannot run as another user here");
    const QByteArray Errors = Merge.readAllStandardError();
    struct stat Info {};
    QCOMPARE(::stat(OutputBytes.constData(), &Info), 0);
    QCOMPARE(Info.st_mode & 07777, mode_t(mode));
    QCOMPARE(uint(Info.st_uid), newOwner);
    QCOMPARE(uint(Info.st_gid), newGroup);
    QCOMPARE(Entries(Dir.path()), Before);
    if (replaced) {
        QVERIFY2(Merge.exitCode() == 0, Errors.constData());
        QVERIFY(ReadFile(Output) != OldLibrary());
    } else {
        QCOMPARE(Merge.exitCode(), 1);
        QVERIFY2(Errors.contains(Output.toUtf8() + ": cannot be replaced: Permission denied"),
                 Errors.constData());
        QCOMPARE(ReadFile(Output), OldLibrary());
    }
}

QTEST_GUILESS_MAIN(TestSaveFaults)
#include "tst_savefaults.moc"
