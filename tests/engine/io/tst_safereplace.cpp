// SPDX-License-Identifier: MIT
// The replace of an output file on its own, without a library: what stands at
// the target while the new content is written, when it is given up, and what
// is there when the commit comes.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

#include "FileNodes.h"
#include "LibraryFixtures.h"
#include "io/NativePath.h"
#include "io/SafeReplace.h"

using Fixture::ReadFile;
using Fixture::WriteFile;

namespace {

const QByteArray OldBytes = QByteArrayLiteral("the old content, which stays until the commit");
// Larger than a page, in two writes.
const QByteArray NewBytes = QByteArray(5000, 'n') + QByteArray(3000, 'w');

QStringList Entries(const QString &aDir) {
    return QDir(aDir).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

bool Write(TSafeReplace &aSave, const QByteArray &aBytes) {
    const qsizetype Half = aBytes.size() / 2;
    return aSave.Device().write(aBytes.left(Half)) == Half &&
           aSave.Device().write(aBytes.mid(Half)) == aBytes.size() - Half;
}

// The fault of the TSaveError that aStep throws; none when it throws nothing.
std::optional<TEngineFault> Refusal(const std::function<void()> &aStep) {
    try {
        aStep();
    } catch (const TSaveError &E) {
        return E.Fault();
    }
    return std::nullopt;
}

// What a look at a name finds, without following a link.
struct TLook {
    bool Exists = false;
    ino_t Inode = 0;
    mode_t Mode = 0;
    off_t Size = 0;
    bool operator==(const TLook &) const = default;
};

TLook LookAt(const QString &aPath) {
    struct stat Info {};
    if (::lstat(NativeFromPath(aPath).constData(), &Info) != 0)
        return TLook{};
    return TLook{true, Info.st_ino, Info.st_mode, Info.st_size};
}

class TUmask {
public:
    explicit TUmask(mode_t aMask) : Saved(::umask(aMask)) {}
    ~TUmask() { ::umask(Saved); }

private:
    mode_t Saved;
};

// Puts a folder's permissions back, so that it can be removed.
class TPermissionsBack {
public:
    explicit TPermissionsBack(const QString &aPath)
        : Path(aPath), Saved(QFile::permissions(aPath)) {}
    ~TPermissionsBack() { QFile::setPermissions(Path, Saved); }

private:
    QString Path;
    QFile::Permissions Saved;
};


} // namespace

Q_DECLARE_METATYPE(TSaveStep)
Q_DECLARE_METATYPE(TSaveProblem)

class TestSafeReplace : public QObject {
    Q_OBJECT
private slots:
    void init();
    void oldFileStaysUntilCommit_data();
    void oldFileStaysUntilCommit();
    void givingUpKeepsTheOldFile_data();
    void givingUpKeepsTheOldFile();
    void keepsTheMode_data();
    void keepsTheMode();
    void refusesWhatIsNotARegularFile_data();
    void refusesWhatIsNotARegularFile();
    void whatCameMeanwhile_data();
    void whatCameMeanwhile();
    void refusesWhatTheUserMayNotWrite_data();
    void refusesWhatTheUserMayNotWrite();
};

void TestSafeReplace::init() {
    TSafeReplace::SetUnnamedAllowed(true);
}

// Until the commit the target shows what it showed before: the old bytes,
// or no file at all. Beside it there is at most the hidden temporary file
// (none where the file system makes unnamed ones), and after the commit
// nothing but the target with every new byte.
void TestSafeReplace::oldFileStaysUntilCommit_data() {
    QTest::addColumn<bool>("existed");
    QTest::addColumn<bool>("unnamed");
    for (bool Existed : {true, false})
        for (bool Unnamed : {true, false})
            QTest::addRow("%s, %s temporary file", Existed ? "replacing a file" : "a new file",
                          Unnamed ? "unnamed" : "named")
                << Existed << Unnamed;
}

void TestSafeReplace::oldFileStaysUntilCommit() {
    QFETCH(bool, existed);
    QFETCH(bool, unnamed);
    TSafeReplace::SetUnnamedAllowed(unnamed);
    QTemporaryDir Dir;
    QVERIFY(Dir.isValid());
    const QString Target = Dir.filePath("out.kvl");
    if (existed)
        QVERIFY(WriteFile(Target, OldBytes));
    const QStringList Before = Entries(Dir.path());
    {
        TSafeReplace Save(Target);
        Save.Open();
        QVERIFY(Save.Syncs());
        QVERIFY(Write(Save, NewBytes));

        QCOMPARE(QFile::exists(Target), existed);
        if (existed)
            QCOMPARE(ReadFile(Target), OldBytes);
        QStringList Beside = Entries(Dir.path());
        for (const QString &Name : Before)
            Beside.removeOne(Name);
        QVERIFY2(Beside.size() <= 1, qPrintable(Beside.join(", ")));
        if (!unnamed)
            QCOMPARE(Beside.size(), 1);
        for (const QString &Name : Beside)
            QVERIFY2(Name.startsWith(".kivmerge-"), qPrintable(Name));

        Save.Commit();
        QCOMPARE(ReadFile(Target), NewBytes);
        QCOMPARE(Entries(Dir.path()), QStringList{"out.kvl"});
    }
    // A committed save is not undone when it goes.
    QCOMPARE(ReadFile(Target), NewBytes);
    QCOMPARE(Entries(Dir.path()), QStringList{"out.kvl"});
}

// A save given up after its content was written, in each way one can be:
// the target is as it was, no temporary file is left, and a cancel is told
// as one.
void TestSafeReplace::givingUpKeepsTheOldFile_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("existed");
    QTest::addColumn<bool>("unnamed");
    for (const char *How : {"discarded", "destroyed uncommitted", "cancelled while it syncs",
                            "stop signal before the commit", "stop signal while it syncs"})
        for (bool Existed : {true, false})
            for (bool Unnamed : {true, false})
                QTest::addRow("%s, %s, %s temporary file", How,
                              Existed ? "replacing a file" : "a new file",
                              Unnamed ? "unnamed" : "named")
                    << QString::fromLatin1(How) << Existed << Unnamed;
}

void TestSafeReplace::givingUpKeepsTheOldFile() {
    QFETCH(QString, how);
    QFETCH(bool, existed);
    QFETCH(bool, unnamed);
    TSafeReplace::SetUnnamedAllowed(unnamed);
    QTemporaryDir Dir;
    QVERIFY(Dir.isValid());
    const QString Target = Dir.filePath("out.kvl");
    if (existed)
        QVERIFY(WriteFile(Target, OldBytes));
    const QStringList Before = Entries(Dir.path());
    const TLook Old = LookAt(Target);
    {
        TSafeReplace Save(Target);
        Save.Open();
        QVERIFY(Write(Save, NewBytes));
        bool Cancelled = false;
        try {
            if (how == "discarded") {
                Save.Discard();
                // Nothing is left to put in place.
                const std::optional<TEngineFault> Fault = Refusal([&] { Save.Commit(); });
                QVERIFY(Fault);
                QCOMPARE(Fault->Problem, TSaveProblem::NotCreated);
            } else if (how == "cancelled while it syncs") {
                Save.Commit([] { throw TCancelled(); });
            } else if (how == "stop signal before the commit") {
                TSafeReplace::DiscardOnSignal();
                Save.Commit();
            } else if (how == "stop signal while it syncs") {
                // As a handler would, on the signal that comes at the first turn.
                Save.Commit([] { TSafeReplace::DiscardOnSignal(); });
            }
        } catch (const TCancelled &) {
            Cancelled = true;
        }
        QCOMPARE(Cancelled, how != "discarded" && how != "destroyed uncommitted");
        // Given up then and there, not only once the save is gone.
        if (how != "destroyed uncommitted") {
            QCOMPARE(LookAt(Target), Old);
            QCOMPARE(Entries(Dir.path()), Before);
        }
    }
    QCOMPARE(LookAt(Target), Old);
    if (existed)
        QCOMPARE(ReadFile(Target), OldBytes);
    QCOMPARE(Entries(Dir.path()), Before);
}

// The new file has the old one's permission bits, whatever the umask; a file
// that is new takes the umask's, as any new file does.
void TestSafeReplace::keepsTheMode_data() {
    QTest::addColumn<int>("oldMode"); // -1: no file before
    QTest::addColumn<int>("umask");
    QTest::addColumn<int>("newMode");
    QTest::addColumn<bool>("unnamed");
    const struct {
        const char *Name;
        int Old, Mask, New;
    } Rows[] = {
        {"a new file, umask 022", -1, 022, 0644},
        {"a new file, umask 077", -1, 077, 0600},
        {"0640 under umask 022", 0640, 022, 0640},
        {"0604 under umask 077", 0604, 077, 0604},
        {"0755 under umask 077", 0755, 077, 0755},
        {"0600 under umask 000", 0600, 0, 0600},
        {"set-user and set-group bits", 06755, 022, 06755},
    };
    for (bool Unnamed : {true, false})
        for (const auto &Row : Rows)
            QTest::addRow("%s, %s temporary file", Row.Name, Unnamed ? "unnamed" : "named")
                << Row.Old << Row.Mask << Row.New << Unnamed;
}

void TestSafeReplace::keepsTheMode() {
    QFETCH(int, oldMode);
    QFETCH(int, umask);
    QFETCH(int, newMode);
    QFETCH(bool, unnamed);
    TSafeReplace::SetUnnamedAllowed(unnamed);
    QTemporaryDir Dir;
    QVERIFY(Dir.isValid());
    const QString Target = Dir.filePath("out.kvl");
    const QByteArray Path = NativeFromPath(Target);
    if (oldMode >= 0) {
        QVERIFY(WriteFile(Target, OldBytes));
        QCOMPARE(::chmod(Path.constData(), mode_t(oldMode)), 0);
    }
    TUmask Mask{mode_t(umask)};
    TSafeReplace Save(Target);
    Save.Open();
    QVERIFY(Write(Save, NewBytes));
    Save.Commit();

    struct stat Info {};
    QCOMPARE(::stat(Path.constData(), &Info), 0);
    // A write by a user without the privilege to keep them clears these bits:
    // they must be given again after the content is written.
    QCOMPARE(int(Info.st_mode & 07777), newMode);
    QCOMPARE(Info.st_uid, ::geteuid());
    QCOMPARE(ReadFile(Target), NewBytes);
}

// What is not a regular file (nor a link to one), or not a name a file can
// have, is refused before anything is made: by the check a run makes
// without writing and by the opening alike, for the same reason, and the
// node stays as it was.
void TestSafeReplace::refusesWhatIsNotARegularFile_data() {
    QTest::addColumn<QString>("node");   // what is made at "node"; empty: nothing
    QTest::addColumn<QString>("target"); // the name saved to, in the folder
    QTest::addColumn<TSaveStep>("step");
    QTest::addColumn<TSaveProblem>("problem");
    QTest::addColumn<int>("error");
    const QString Zero = QStringLiteral("node") + QChar(0) + QStringLiteral(".kvl");
    const TSaveStep Replaced = TSaveStep::Replaced, Created = TSaveStep::Created;
    QTest::newRow("named pipe") << "named pipe"
                                << "node" << Replaced << TSaveProblem::NamedPipe << 0;
    QTest::newRow("socket") << "socket"
                            << "node" << Replaced << TSaveProblem::Socket << 0;
    QTest::newRow("device") << "device"
                            << "node" << Replaced << TSaveProblem::Device << 0;
    QTest::newRow("directory") << "directory"
                               << "node" << Replaced << TSaveProblem::Directory << 0;
    QTest::newRow("link to a named pipe") << "named pipe"
                                          << "link" << Replaced << TSaveProblem::NamedPipe << 0;
    QTest::newRow("link to a directory") << "directory"
                                         << "link" << Replaced << TSaveProblem::Directory << 0;
    QTest::newRow("link to nothing") << ""
                                     << "link" << Created << TSaveProblem::DanglingLink << 0;
    // The bytes before the zero name a file, which must not be the one saved to.
    QTest::newRow("a zero byte in the name")
        << "regular file" << Zero << Created << TSaveProblem::NotAFileName << 0;
    QTest::newRow("an empty name") << ""
                                   << "" << Created << TSaveProblem::NotAFileName << 0;
    QTest::newRow("a folder that is missing")
        << ""
        << "missing/out.kvl" << Created << TSaveProblem::None << ENOENT;
    QTest::newRow("a file for a folder")
        << "regular file"
        << "node/out.kvl" << Created << TSaveProblem::None << ENOTDIR;
}

void TestSafeReplace::refusesWhatIsNotARegularFile() {
    QFETCH(QString, node);
    QFETCH(QString, target);
    QFETCH(TSaveStep, step);
    QFETCH(TSaveProblem, problem);
    QFETCH(int, error);
    QTemporaryDir Dir;
    QVERIFY(Dir.isValid());
    const QString Node = Dir.filePath("node");
    if (!node.isEmpty() && !Fixture::MakeNode(node, Node, OldBytes))
        QSKIP(qPrintable(QStringLiteral("cannot make a %1 here").arg(node)));
    if (target == "link")
        QVERIFY(QFile::link("node", Dir.filePath("link")));
    const QString Target = target.isEmpty() ? QString() : Dir.filePath(target);
    const QStringList Before = Entries(Dir.path());
    const TLook Look = LookAt(Node);

    const std::optional<TEngineFault> Checked = Refusal([&] { TSafeReplace::CheckTarget(Target); });
    TSafeReplace Save(Target);
    const std::optional<TEngineFault> Opened = Refusal([&] { Save.Open(); });
    for (const std::optional<TEngineFault> &Fault : {Checked, Opened}) {
        QVERIFY(Fault);
        QCOMPARE(Fault->Kind, TErrorKind::Save);
        QCOMPARE(Fault->Path, Target);
        QCOMPARE(Fault->Step, step);
        QCOMPARE(Fault->Problem, problem);
        QCOMPARE(Fault->Errno, error);
    }
    QCOMPARE(Entries(Dir.path()), Before);
    QCOMPARE(LookAt(Node), Look);
    if (node == "regular file")
        QCOMPARE(ReadFile(Node), OldBytes);
}

// Something takes the target's place while the content is written. The
// commit looks again: what is not a regular file is refused and stays; a
// file that came where none was is not replaced; a file that took the old
// one's place, or the old one gone, is no reason to stop.
void TestSafeReplace::whatCameMeanwhile_data() {
    QTest::addColumn<bool>("existed");
    QTest::addColumn<QString>("newcomer"); // empty: the old file only goes away
    QTest::addColumn<bool>("replaced");
    QTest::addColumn<TSaveStep>("step");
    QTest::addColumn<TSaveProblem>("problem");
    QTest::addColumn<int>("error");
    QTest::addColumn<bool>("unnamed");
    const struct {
        const char *Name;
        bool Existed;
        const char *Newcomer;
        bool Replaced;
        TSaveStep Step;
        TSaveProblem Problem;
        int Error;
    } Rows[] = {
        {"a file where none was", false, "regular file", false, TSaveStep::Created,
         TSaveProblem::None, EEXIST},
        {"a directory where none was", false, "directory", false, TSaveStep::Replaced,
         TSaveProblem::Directory, 0},
        {"a directory in the old file's place", true, "directory", false, TSaveStep::Replaced,
         TSaveProblem::Directory, 0},
        {"a link to a file in the old file's place", true, "symbolic link", false,
         TSaveStep::Replaced, TSaveProblem::NotRegular, 0},
        {"another file in the old file's place", true, "regular file", true, TSaveStep::Saved,
         TSaveProblem::None, 0},
        {"the old file gone", true, "", true, TSaveStep::Saved, TSaveProblem::None, 0},
    };
    for (bool Unnamed : {true, false})
        for (const auto &Row : Rows)
            QTest::addRow("%s, %s temporary file", Row.Name, Unnamed ? "unnamed" : "named")
                << Row.Existed << QString::fromLatin1(Row.Newcomer) << Row.Replaced << Row.Step
                << Row.Problem << Row.Error << Unnamed;
}

void TestSafeReplace::whatCameMeanwhile() {
    QFETCH(bool, existed);
    QFETCH(QString, newcomer);
    QFETCH(bool, replaced);
    QFETCH(TSaveStep, step);
    QFETCH(TSaveProblem, problem);
    QFETCH(int, error);
    QFETCH(bool, unnamed);
    TSafeReplace::SetUnnamedAllowed(unnamed);
    QTemporaryDir Dir;
    QVERIFY(Dir.isValid());
    const QString Target = Dir.filePath("out.kvl");
    const QString Elsewhere = Dir.filePath("elsewhere");
    QVERIFY(WriteFile(Elsewhere, OldBytes));
    if (existed)
        QVERIFY(WriteFile(Target, OldBytes));

    TSafeReplace Save(Target);
    Save.Open();
    QVERIFY(Write(Save, NewBytes));
    if (existed)
        QVERIFY(QFile::remove(Target));
    if (newcomer == "symbolic link")
        QVERIFY(QFile::link("elsewhere", Target));
    else if (!newcomer.isEmpty())
        QVERIFY(Fixture::MakeNode(newcomer, Target, OldBytes));
    const TLook Look = LookAt(Target);

    const std::optional<TEngineFault> Fault = Refusal([&] { Save.Commit(); });
    QCOMPARE(ReadFile(Elsewhere), OldBytes);
    QCOMPARE(Entries(Dir.path()), (QStringList{"elsewhere", "out.kvl"}));
    if (replaced) {
        QVERIFY2(!Fault, Fault ? qPrintable(EngineErrorText(*Fault)) : "");
        QCOMPARE(ReadFile(Target), NewBytes);
        return;
    }
    QVERIFY(Fault);
    QCOMPARE(Fault->Step, step);
    QCOMPARE(Fault->Problem, problem);
    QCOMPARE(Fault->Errno, error);
    QCOMPARE(LookAt(Target), Look);
    if (newcomer == "regular file")
        QCOMPARE(ReadFile(Target), OldBytes);
}

// What the user may not write they may not replace, even where the folder
// would let a rename through; a folder they may not write in takes no new
// file. Root may write anything, so this is for other users.
void TestSafeReplace::refusesWhatTheUserMayNotWrite_data() {
    QTest::addColumn<int>("fileMode"); // -1: no file
    QTest::addColumn<int>("folderMode");
    QTest::addColumn<TSaveStep>("step");
    QTest::addColumn<bool>("unnamed");
    for (bool Unnamed : {true, false}) {
        const char *Temporary = Unnamed ? "unnamed" : "named";
        QTest::addRow("a read-only file, %s temporary file", Temporary)
            << 0444 << 0700 << TSaveStep::Replaced << Unnamed;
        QTest::addRow("a file in a read-only folder, %s temporary file", Temporary)
            << 0644 << 0500 << TSaveStep::Created << Unnamed;
        QTest::addRow("a new file in a read-only folder, %s temporary file", Temporary)
            << -1 << 0500 << TSaveStep::Created << Unnamed;
    }
}

void TestSafeReplace::refusesWhatTheUserMayNotWrite() {
    QFETCH(int, fileMode);
    QFETCH(int, folderMode);
    QFETCH(TSaveStep, step);
    QFETCH(bool, unnamed);
    if (::geteuid() == 0)
        QSKIP("root may write any file (tst_savefaults runs kivmerge-cli as another user)");
    TSafeReplace::SetUnnamedAllowed(unnamed);
    QTemporaryDir Dir;
    QVERIFY(Dir.isValid());
    const QString Folder = Dir.filePath("folder");
    QVERIFY(QDir().mkdir(Folder));
    const QString Target = QDir(Folder).filePath("out.kvl");
    if (fileMode >= 0) {
        QVERIFY(WriteFile(Target, OldBytes));
        QCOMPARE(::chmod(NativeFromPath(Target).constData(), mode_t(fileMode)), 0);
    }
    TPermissionsBack Back(Folder);
    QCOMPARE(::chmod(NativeFromPath(Folder).constData(), mode_t(folderMode)), 0);
    const QStringList Before = Entries(Folder);
    const TLook Look = LookAt(Target);

    const std::optional<TEngineFault> Checked = Refusal([&] { TSafeReplace::CheckTarget(Target); });
    TSafeReplace Save(Target);
    const std::optional<TEngineFault> Opened = Refusal([&] { Save.Open(); });
    for (const std::optional<TEngineFault> &Fault : {Checked, Opened}) {
        QVERIFY(Fault);
        QCOMPARE(Fault->Step, step);
        QCOMPARE(Fault->Errno, EACCES);
    }
    QCOMPARE(Entries(Folder), Before);
    QCOMPARE(LookAt(Target), Look);
}

QTEST_GUILESS_MAIN(TestSafeReplace)
#include "tst_safereplace.moc"
