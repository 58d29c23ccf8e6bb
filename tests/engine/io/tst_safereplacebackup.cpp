// SPDX-License-Identifier: MIT
// The backups a safe replace keeps of the file it replaces, named as GNU's
// are: which name each rule gives among the backups already there, what the
// backup holds, what a save that never commits leaves, and what stands in
// the way of one.
#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "LibraryFixtures.h"
#include "LoaderSaver.h"
#include "format/AnsiCodePage.h"
#include "io/InputFile.h"
#include "io/NativePath.h"
#include "io/SafeReplace.h"

using Fixture::ReadFile;
using Fixture::WriteFile;

Q_DECLARE_METATYPE(TBackupKind)

namespace {

const QByteArray OldBytes = "the library replaced";
const QByteArray NewBytes = "the new library";

QStringList Entries(const QString &aDir) {
    return QDir(aDir).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

struct stat StatusOf(const QString &aPath) {
    struct stat Info {};
    ::lstat(QFile::encodeName(aPath).constData(), &Info);
    return Info;
}

// Writes aBytes to aTarget through a safe replace by aRule; returns its BackupPath.
QString Replace(const QString &aTarget, const TBackupRule &aRule,
                const QByteArray &aBytes = NewBytes) {
    TSafeReplace Output(aTarget, aRule);
    Output.Open();
    Output.Device().write(aBytes);
    Output.Commit();
    return Output.BackupPath();
}

} // namespace

class TestSafeReplaceBackup : public QObject {
    Q_OBJECT
private slots:
    void init();
    void backupNames_data();
    void backupNames();
    void noOldFileNoBackup();
    void uncommittedLeavesNoBackup_data();
    void uncommittedLeavesNoBackup();
    void whatHasTheBackupsName_data();
    void whatHasTheBackupsName();
    void keepsTheOldFileItself();
    void besideTheFileALinkPointsTo();
    void numberTakenMeanwhile();
    void longNames_data();
    void longNames();
    void backupOverAnInput();
};

void TestSafeReplaceBackup::init() {
    SetAnsiCodePage("windows-1252");
    TSafeReplace::SetUnnamedAllowed(true);
}

// Each rule among the backups already there (each holding its own name):
// the name it makes, which holds the old bytes; nothing else changes, and
// no temporary file is left. Both ways of making the new file.
void TestSafeReplaceBackup::backupNames_data() {
    QTest::addColumn<TBackupKind>("kind");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QString>("made"); // empty: none
    QTest::addColumn<bool>("unnamed");
    struct TRow {
        const char *Name;
        TBackupKind Kind;
        const char *Suffix;
        QStringList Before;
        const char *Made;
    };
    const QList<TRow> Rows = {
        {"none", TBackupKind::None, "~", {}, ""},
        {"none, backups there", TBackupKind::None, "~", {"out.kvl~", "out.kvl.~1~"}, ""},
        {"simple", TBackupKind::Simple, "~", {}, "out.kvl~"},
        {"simple over the last one", TBackupKind::Simple, "~", {"out.kvl~"}, "out.kvl~"},
        {"simple beside numbered ones", TBackupKind::Simple, "~", {"out.kvl.~1~"}, "out.kvl~"},
        {"simple, own suffix", TBackupKind::Simple, ".bak", {"out.kvl~"}, "out.kvl.bak"},
        {"simple, empty suffix", TBackupKind::Simple, "", {}, "out.kvl~"},
        {"simple, suffix with a slash", TBackupKind::Simple, "/../x", {}, "out.kvl~"},
        {"numbered, the first", TBackupKind::Numbered, "~", {"out.kvl~"}, "out.kvl.~1~"},
        {"numbered after the highest",
         TBackupKind::Numbered,
         "~",
         {"out.kvl.~1~", "out.kvl.~3~"},
         "out.kvl.~4~"},
        {"numbered, one digit more", TBackupKind::Numbered, "~", {"out.kvl.~9~"}, "out.kvl.~10~"},
        {"numbered, beyond any integer",
         TBackupKind::Numbered,
         "~",
         {"out.kvl.~99999999999999999999~"},
         "out.kvl.~100000000000000000000~"},
        {"numbered, what is no number counts for nothing",
         TBackupKind::Numbered,
         "~",
         {"out.kvl.~01~", "out.kvl.~0~", "out.kvl.~x~", "out.kvl.~2", "other.kvl.~5~"},
         "out.kvl.~1~"},
        {"existing, none numbered", TBackupKind::Existing, "~", {"other.kvl.~5~"}, "out.kvl~"},
        {"existing over the last simple one", TBackupKind::Existing, "~", {"out.kvl~"}, "out.kvl~"},
        {"existing, own suffix", TBackupKind::Existing, ".orig", {}, "out.kvl.orig"},
        {"existing, numbered ones there",
         TBackupKind::Existing,
         "~",
         {"out.kvl~", "out.kvl.~2~"},
         "out.kvl.~3~"},
    };
    for (const TRow &Row : Rows)
        for (bool Unnamed : {true, false}) {
            QTest::addRow("%s, %s temporary file", Row.Name, Unnamed ? "unnamed" : "named")
                << Row.Kind << QString::fromLatin1(Row.Suffix) << Row.Before
                << QString::fromLatin1(Row.Made) << Unnamed;
        }
}

void TestSafeReplaceBackup::backupNames() {
    QFETCH(TBackupKind, kind);
    QFETCH(QString, suffix);
    QFETCH(QStringList, before);
    QFETCH(QString, made);
    QFETCH(bool, unnamed);
    TSafeReplace::SetUnnamedAllowed(unnamed);
    QTemporaryDir Dir;
    QVERIFY(Dir.isValid());
    const QString Target = Dir.filePath("out.kvl");
    QVERIFY(WriteFile(Target, OldBytes));
    for (const QString &Name : before)
        QVERIFY(WriteFile(Dir.filePath(Name), Name.toUtf8()));
    const QStringList Before = Entries(Dir.path());
    QStringList Expected = Before;
    if (!made.isEmpty() && !Expected.contains(made)) {
        Expected.append(made);
        Expected.sort();
    }

    const TBackupRule Rule{kind, suffix};
    // A dry run's check names it and makes nothing.
    QCOMPARE(TSafeReplace::CheckTarget(Target, Rule),
             made.isEmpty() ? QString() : Dir.filePath(made));
    QCOMPARE(Entries(Dir.path()), Before);
    const QString Kept = Replace(Target, Rule);

    QCOMPARE(Kept, made.isEmpty() ? QString() : Dir.filePath(made));
    QCOMPARE(ReadFile(Target), NewBytes);
    QCOMPARE(Entries(Dir.path()), Expected);
    if (!made.isEmpty())
        QCOMPARE(ReadFile(Dir.filePath(made)), OldBytes);
    for (const QString &Name : before)
        if (Name != made)
            QCOMPARE(ReadFile(Dir.filePath(Name)), Name.toUtf8());
}

// Where no file was, there is none to keep, whatever the rule; nor of
// standard output.
void TestSafeReplaceBackup::noOldFileNoBackup() {
    QTemporaryDir Dir;
    QVERIFY(Dir.isValid());
    for (const TBackupKind Kind :
         {TBackupKind::Simple, TBackupKind::Numbered, TBackupKind::Existing}) {
        const QString Target = Dir.filePath(QStringLiteral("new%1.kvl").arg(int(Kind)));
        QCOMPARE(TSafeReplace::CheckTarget(Target, {Kind}), QString());
        QCOMPARE(Replace(Target, {Kind}), QString());
        QCOMPARE(ReadFile(Target), NewBytes);
        QCOMPARE(QDir(Dir.path())
                     .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                     .filter(QStringLiteral("~")),
                 QStringList());
    }
    TSafeReplace Standard(QStringLiteral("-"), {TBackupKind::Simple});
    Standard.Open();
    QCOMPARE(Standard.BackupPath(), QString());
    Standard.Commit();
    QCOMPARE(Standard.BackupPath(), QString());
}

// A replace that is discarded, or dropped before its commit, leaves the old
// file, the backups as they were and nothing of its own.
void TestSafeReplaceBackup::uncommittedLeavesNoBackup_data() {
    QTest::addColumn<TBackupKind>("kind");
    QTest::addColumn<bool>("discarded"); // else dropped
    for (const TBackupKind Kind : {TBackupKind::Simple, TBackupKind::Numbered})
        for (bool Discarded : {true, false})
            QTest::addRow("%s, %s", Kind == TBackupKind::Simple ? "simple" : "numbered",
                          Discarded ? "discarded" : "dropped")
                << Kind << Discarded;
}

void TestSafeReplaceBackup::uncommittedLeavesNoBackup() {
    QFETCH(TBackupKind, kind);
    QFETCH(bool, discarded);
    QTemporaryDir Dir;
    QVERIFY(Dir.isValid());
    const QString Target = Dir.filePath("out.kvl");
    QVERIFY(WriteFile(Target, OldBytes));
    QVERIFY(WriteFile(Dir.filePath("out.kvl~"), "earlier"));
    QVERIFY(WriteFile(Dir.filePath("out.kvl.~1~"), "earliest"));
    const QStringList Before = Entries(Dir.path());
    {
        TSafeReplace Output(Target, {kind});
        Output.Open();
        QVERIFY(!Output.BackupPath().isEmpty());
        Output.Device().write(NewBytes);
        if (discarded)
            Output.Discard();
    }
    QCOMPARE(Entries(Dir.path()), Before);
    QCOMPARE(ReadFile(Target), OldBytes);
    QCOMPARE(ReadFile(Dir.filePath("out.kvl~")), QByteArray("earlier"));
    QCOMPARE(ReadFile(Dir.filePath("out.kvl.~1~")), QByteArray("earliest"));
}

// What has the backup's name: a file or a symbolic link is replaced (the
// link itself, not what it points to); a folder, a FIFO or a socket is
// refused by Open, and by a dry run's check, before anything is made.
void TestSafeReplaceBackup::whatHasTheBackupsName_data() {
    QTest::addColumn<QString>("there");
    QTest::addColumn<QString>("refusal"); // empty: replaced
    QTest::newRow("a file") << "file"
                            << "";
    QTest::newRow("a symbolic link") << "link"
                                     << "";
    QTest::newRow("a dangling symbolic link") << "dangling"
                                              << "";
    QTest::newRow("a folder") << "folder"
                              << "cannot be replaced: it is a directory";
    QTest::newRow("a FIFO") << "fifo"
                            << "cannot be replaced: it is a named pipe, not a regular file";
    QTest::newRow("a socket") << "socket"
                              << "cannot be replaced: it is a socket, not a regular file";
}

void TestSafeReplaceBackup::whatHasTheBackupsName() {
    QFETCH(QString, there);
    QFETCH(QString, refusal);
    QTemporaryDir Dir;
    QVERIFY(Dir.isValid());
    const QString Target = Dir.filePath("out.kvl");
    const QString Backup = Dir.filePath("out.kvl~");
    const QByteArray Native = QFile::encodeName(Backup);
    QVERIFY(WriteFile(Target, OldBytes));
    QVERIFY(WriteFile(Dir.filePath("pointed.kvl"), "pointed"));
    int Socket = -1;
    if (there == "file") {
        QVERIFY(WriteFile(Backup, "earlier"));
    } else if (there == "link") {
        QVERIFY(QFile::link("pointed.kvl", Backup));
    } else if (there == "dangling") {
        QVERIFY(QFile::link("missing.kvl", Backup));
    } else if (there == "folder") {
        QVERIFY(QDir(Dir.path()).mkdir("out.kvl~"));
    } else if (there == "fifo") {
        QCOMPARE(::mkfifo(Native.constData(), 0600), 0);
    } else {
        Socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un Address{};
        Address.sun_family = AF_UNIX;
        QVERIFY(size_t(Native.size()) < sizeof Address.sun_path);
        std::memcpy(Address.sun_path, Native.constData(), size_t(Native.size()));
        QCOMPARE(::bind(Socket, reinterpret_cast<const sockaddr *>(&Address), sizeof Address), 0);
    }
    const QStringList Before = Entries(Dir.path());
    const TBackupRule Rule{TBackupKind::Simple};

    if (refusal.isEmpty()) {
        QCOMPARE(TSafeReplace::CheckTarget(Target, Rule), Backup);
        QCOMPARE(Replace(Target, Rule), Backup);
        QCOMPARE(Entries(Dir.path()), Before);
        QVERIFY(S_ISREG(StatusOf(Backup).st_mode));
        QCOMPARE(ReadFile(Backup), OldBytes);
        QCOMPARE(ReadFile(Target), NewBytes);
        QCOMPARE(ReadFile(Dir.filePath("pointed.kvl")), QByteArray("pointed"));
        return;
    }
    const QString Message = Backup + QStringLiteral(": ") + refusal;
    for (bool Dry : {true, false}) {
        try {
            if (Dry) {
                TSafeReplace::CheckTarget(Target, Rule);
            } else {
                TSafeReplace Output(Target, Rule);
                Output.Open();
            }
            QFAIL("not refused");
        } catch (const TSaveError &E) {
            QCOMPARE(E.Fault().Path, Backup);
            QCOMPARE(E.message(), Message);
        }
        QCOMPARE(Entries(Dir.path()), Before);
        QCOMPARE(ReadFile(Target), OldBytes);
    }
    if (Socket >= 0)
        ::close(Socket);
}

// The backup is the old file itself: its inode, permissions, owner and
// times, its other hard links still naming it; a backup's name that is
// already one of its names keeps naming it, and no second name is left.
void TestSafeReplaceBackup::keepsTheOldFileItself() {
    QTemporaryDir Dir;
    QVERIFY(Dir.isValid());
    const QString Target = Dir.filePath("out.kvl");
    QVERIFY(WriteFile(Target, OldBytes));
    const QByteArray Native = QFile::encodeName(Target);
    QCOMPARE(::chmod(Native.constData(), 0640), 0);
    const timespec Times[2] = {{1000000000, 0}, {1200000000, 0}};
    QCOMPARE(::utimensat(AT_FDCWD, Native.constData(), Times, 0), 0);
    QCOMPARE(::link(Native.constData(), QFile::encodeName(Dir.filePath("other.kvl")).constData()),
             0);
    const struct stat Old = StatusOf(Target);

    QCOMPARE(Replace(Target, {TBackupKind::Numbered}), Dir.filePath("out.kvl.~1~"));
    const struct stat Kept = StatusOf(Dir.filePath("out.kvl.~1~"));
    QCOMPARE(Kept.st_ino, Old.st_ino);
    QCOMPARE(Kept.st_mode, Old.st_mode);
    QCOMPARE(Kept.st_uid, Old.st_uid);
    QCOMPARE(Kept.st_mtim.tv_sec, Old.st_mtim.tv_sec);
    QCOMPARE(Kept.st_nlink, nlink_t(2));
    QCOMPARE(StatusOf(Target).st_mode & 07777, mode_t(0640));
    QVERIFY(StatusOf(Target).st_ino != Old.st_ino);

    // other.kvl is a second name of the file out.kvl now replaces.
    const QString Other = Dir.filePath("other.kvl");
    const struct stat Linked = StatusOf(Other);
    QCOMPARE(::link(QFile::encodeName(Other).constData(),
                    QFile::encodeName(Dir.filePath("other.kvl~")).constData()),
             0);
    const QStringList Before = Entries(Dir.path());
    QCOMPARE(Replace(Other, {TBackupKind::Simple}), Dir.filePath("other.kvl~"));
    QCOMPARE(Entries(Dir.path()), Before);
    QCOMPARE(StatusOf(Dir.filePath("other.kvl~")).st_ino, Linked.st_ino);
    QCOMPARE(ReadFile(Dir.filePath("other.kvl~")), OldBytes);
    QCOMPARE(ReadFile(Other), NewBytes);
}

// A symbolic link stays a link and the file it points to is replaced: the
// backup is beside that file, under its name.
void TestSafeReplaceBackup::besideTheFileALinkPointsTo() {
    QTemporaryDir Dir;
    QVERIFY(Dir.isValid());
    QVERIFY(QDir(Dir.path()).mkdir("real"));
    const QString Real = Dir.filePath("real/lib.kvl");
    QVERIFY(WriteFile(Real, OldBytes));
    const QString Link = Dir.filePath("link.kvl");
    QVERIFY(QFile::link("real/lib.kvl", Link));
    const QString Expected = QFileInfo(Real).canonicalFilePath() + u'~';

    QCOMPARE(TSafeReplace::CheckTarget(Link, {TBackupKind::Simple}), Expected);
    QCOMPARE(Replace(Link, {TBackupKind::Simple}), Expected);
    QVERIFY(QFileInfo(Link).isSymLink());
    QCOMPARE(ReadFile(Link), NewBytes);
    QCOMPARE(ReadFile(Expected), OldBytes);
    QCOMPARE(Entries(Dir.path()), (QStringList{"link.kvl", "real"}));
    QCOMPARE(Entries(Dir.filePath("real")), (QStringList{"lib.kvl", "lib.kvl~"}));
}

// A numbered backup made by someone else while the library was written is
// not replaced: this one takes the next number.
void TestSafeReplaceBackup::numberTakenMeanwhile() {
    QTemporaryDir Dir;
    QVERIFY(Dir.isValid());
    const QString Target = Dir.filePath("out.kvl");
    QVERIFY(WriteFile(Target, OldBytes));
    QVERIFY(WriteFile(Dir.filePath("out.kvl.~1~"), "first"));
    TSafeReplace Output(Target, {TBackupKind::Numbered});
    Output.Open();
    QCOMPARE(Output.BackupPath(), Dir.filePath("out.kvl.~2~"));
    QVERIFY(WriteFile(Dir.filePath("out.kvl.~2~"), "another's"));
    Output.Device().write(NewBytes);
    Output.Commit();
    QCOMPARE(Output.BackupPath(), Dir.filePath("out.kvl.~3~"));
    QCOMPARE(ReadFile(Dir.filePath("out.kvl.~2~")), QByteArray("another's"));
    QCOMPARE(ReadFile(Dir.filePath("out.kvl.~3~")), OldBytes);
    QCOMPARE(Entries(Dir.path()),
             (QStringList{"out.kvl", "out.kvl.~1~", "out.kvl.~2~", "out.kvl.~3~"}));
}

// A backup's name longer than the folder takes: a numbered one, and the
// simple one "existing" falls back to, end in ~ after the name cut short, as
// GNU's do; a simple one asked for is refused before anything is written.
void TestSafeReplaceBackup::longNames_data() {
    QTest::addColumn<TBackupKind>("kind");
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("made"); // empty: refused
    const QString Longest = QString(254, u'n') + u'~';
    QTest::newRow("numbered") << TBackupKind::Numbered << 252 << QString(252, u'n') + u'~';
    QTest::newRow("numbered, fits") << TBackupKind::Numbered << 251 << QString(251, u'n') + ".~1~";
    QTest::newRow("numbered, the longest name") << TBackupKind::Numbered << 255 << Longest;
    QTest::newRow("existing") << TBackupKind::Existing << 255 << Longest;
    QTest::newRow("simple") << TBackupKind::Simple << 255 << QString();
    QTest::newRow("simple, fits") << TBackupKind::Simple << 254 << QString(254, u'n') + u'~';
}

void TestSafeReplaceBackup::longNames() {
    QFETCH(TBackupKind, kind);
    QFETCH(int, length);
    QFETCH(QString, made);
    QTemporaryDir Dir;
    QVERIFY(Dir.isValid());
    const QString Target = Dir.filePath(QString(length, u'n'));
    QVERIFY(WriteFile(Target, OldBytes));
    if (made.isEmpty()) {
        try {
            Replace(Target, {kind});
            QFAIL("not refused");
        } catch (const TSaveError &E) {
            QCOMPARE(E.Fault().Path, Target + u'~');
            QCOMPARE(E.Fault().Errno, ENAMETOOLONG);
        }
        QCOMPARE(ReadFile(Target), OldBytes);
        QCOMPARE(Entries(Dir.path()).size(), 1);
        return;
    }
    QCOMPARE(Replace(Target, {kind}), Dir.filePath(made));
    QCOMPARE(ReadFile(Dir.filePath(made)), OldBytes);
    QCOMPARE(ReadFile(Target), NewBytes);
    QCOMPARE(Entries(Dir.path()).size(), 2);
}

// A simple backup whose name is one of the libraries merged, and one that
// waits closed (more inputs than may be open at once): its items are still
// read from the file loaded, which the backup's name no longer names, so
// that the engine saves the same library again.
void TestSafeReplaceBackup::backupOverAnInput() {
    QTemporaryDir Dir;
    QVERIFY(Dir.isValid());
    const QString Output = Dir.filePath("all.kvl");
    const QString Earlier = Dir.filePath("all.kvl~");
    QList<QByteArray> Libraries;
    QStringList Paths{Earlier, Output};
    for (int I = 0; I < 40; ++I) {
        Libraries.append(Fixture::Library(
            {Fixture::Item("Item " + QByteArray::number(I), "C", QByteArray(100, char('a' + I)))}));
        if (I >= 2)
            Paths.append(Dir.filePath(QStringLiteral("in%1.kvl").arg(I)));
        QVERIFY(WriteFile(Paths[I], Libraries[I]));
    }
    const QByteArray Expected = Fixture::EngineMerge(Libraries);

    rlimit Saved{};
    QCOMPARE(::getrlimit(RLIMIT_NOFILE, &Saved), 0);
    const auto Restore = qScopeGuard([&Saved] { ::setrlimit(RLIMIT_NOFILE, &Saved); });
    rlimit Few = Saved;
    // Half of them may be open at once, with room to spare for the rest.
    Few.rlim_cur =
        rlim_t(QDir("/proc/self/fd").entryList(QDir::System | QDir::Files).size() + Paths.size());
    QCOMPARE(::setrlimit(RLIMIT_NOFILE, &Few), 0);
    QVERIFY(TInputFile::OpenBudget() < size_t(Paths.size()));

    TVectorEngine Target, Source;
    Target.LoadLibraryFromFile(Paths.first());
    for (const QString &Path : Paths.mid(1)) {
        Source.LoadLibraryFromFile(Path);
        Source.MergeLibraries(Target);
    }
    QCOMPARE(Target.SaveLibraryToFile(Output, Target.ItemsInSaveOrder(), {TBackupKind::Simple}),
             Earlier);
    QCOMPARE(ReadFile(Output), Expected);
    QCOMPARE(ReadFile(Earlier), Libraries[1]);
    Target.SaveLibraryToFile(Dir.filePath("again.kvl"));
    QCOMPARE(ReadFile(Dir.filePath("again.kvl")), Expected);
}

QTEST_GUILESS_MAIN(TestSafeReplaceBackup)
#include "tst_safereplacebackup.moc"
