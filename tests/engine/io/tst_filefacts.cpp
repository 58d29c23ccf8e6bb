// SPDX-License-Identifier: MIT
// What a look at a file's name finds, for every kind of node a list of
// libraries may name, and what tells a front end that a file changed.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "FileNodes.h"
#include "LibraryFixtures.h"
#include "io/FileFacts.h"
#include "io/NativePath.h"

using Fixture::WriteFile;

namespace {

const QByteArray Content = QByteArrayLiteral("twenty-three bytes long");



// Goes back to the working folder it was made in, whatever its name.
class TWorkingFolderBack {
public:
    TWorkingFolderBack() : Handle(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
    ~TWorkingFolderBack() {
        if (Handle >= 0) {
            [[maybe_unused]] const int Back = ::fchdir(Handle);
            ::close(Handle);
        }
    }
    TWorkingFolderBack(const TWorkingFolderBack &) = delete;
    TWorkingFolderBack &operator=(const TWorkingFolderBack &) = delete;

private:
    int Handle;
};

// Removes the nodes named, last first: QTemporaryDir cannot remove a name
// that is not UTF-8.
class TRemovedAfter {
public:
    TRemovedAfter() = default;
    TRemovedAfter(const TRemovedAfter &) = delete;
    TRemovedAfter &operator=(const TRemovedAfter &) = delete;
    ~TRemovedAfter() {
        for (auto Path = Paths.crbegin(); Path != Paths.crend(); ++Path)
            std::remove(Path->constData());
    }
    void Add(const QByteArray &aPath) { Paths.append(aPath); }
    const QByteArray &Last() const { return Paths.last(); }

private:
    QList<QByteArray> Paths;
};

bool ChangeFolder(const QByteArray &aPath) {
    return ::chdir(aPath.constData()) == 0;
}

constexpr qint64 NsPerSecond = 1000000000;

} // namespace

class TestFileFacts : public QObject {
    Q_OBJECT
private slots:
    void factsOfNodes_data();
    void factsOfNodes();
    void factsTellAChange_data();
    void factsTellAChange();
    void modifiedToTheNanosecond_data();
    void modifiedToTheNanosecond();
    void timesPast2262TellApart();
    void absolutePath_data();
    void absolutePath();
};

// Every kind of node, by its name or through a link: whether it is there,
// whether it is a regular file (only those have a size worth telling), and
// which file it is. A name that names nothing has the facts of nothing, and
// says why.
void TestFileFacts::factsOfNodes_data() {
    QTest::addColumn<QString>("node");   // what is made at "node"; empty: nothing
    QTest::addColumn<QString>("looked"); // the name looked at, in the folder
    QTest::addColumn<int>("error");
    QTest::addColumn<bool>("regular");
    QTest::addColumn<qint64>("size"); // checked for regular files
    const QString Zero = QStringLiteral("node") + QChar(0) + QStringLiteral("tail");
    const QString NotUtf8 = PathFromNative(QByteArrayView("\xff\xfe node"));
    const qint64 Bytes = Content.size();
    const struct {
        const char *Name;
        const char *Node;
        QString Looked;
        int Error;
        bool Regular;
        qint64 Size;
    } Rows[] = {
        {"regular file", "regular file", "node", 0, true, Bytes},
        {"empty file", "empty file", "node", 0, true, 0},
        {"named pipe", "named pipe", "node", 0, false, 0},
        {"socket", "socket", "node", 0, false, 0},
        {"directory", "directory", "node", 0, false, 0},
        {"device", "", "/dev/null", 0, false, 0},
        {"link to a file", "regular file", "link", 0, true, Bytes},
        {"link to a named pipe", "named pipe", "link", 0, false, 0},
        {"link to nothing", "", "link", ENOENT, false, 0},
        {"missing", "", "node", ENOENT, false, 0},
        {"a file for a folder", "regular file", "node/inside", ENOTDIR, false, 0},
        {"empty name", "", "", ENOENT, false, 0},
        // The bytes before the zero name a file, which must not be the one told of.
        {"a zero byte in the name", "regular file", Zero, ENOENT, false, 0},
        {"a name that is not UTF-8", "regular file", NotUtf8, 0, true, Bytes},
    };
    for (const auto &Row : Rows)
        QTest::newRow(Row.Name) << QString::fromLatin1(Row.Node) << Row.Looked << Row.Error
                                << Row.Regular << Row.Size;
}

void TestFileFacts::factsOfNodes() {
    QFETCH(QString, node);
    QFETCH(QString, looked);
    QFETCH(int, error);
    QFETCH(bool, regular);
    QFETCH(qint64, size);
    QTemporaryDir Dir;
    QVERIFY(Dir.isValid());
    // A name that is not UTF-8 is the node itself.
    const bool Raw = looked.contains(QChar(0xDCFF));
    const QString Node = Raw ? Dir.filePath(looked) : Dir.filePath("node");
    TRemovedAfter Removed;
    Removed.Add(NativeFromPath(Node));
    if (!node.isEmpty() && !Fixture::MakeNode(node, Node, Content))
        QSKIP(qPrintable(QStringLiteral("cannot make a %1 here").arg(node)));
    if (looked == "link")
        QVERIFY(QFile::link("node", Dir.filePath("link")));
    const QString Looked =
        looked.isEmpty() || looked.startsWith(u'/') ? looked : Dir.filePath(looked);

    const TFileFacts Facts = FactsOfPath(Looked);
    QCOMPARE(Facts.Errno, error);
    QCOMPARE(Facts.Exists(), error == 0);
    QCOMPARE(Facts.Regular, regular);
    if (error != 0) {
        TFileFacts Nothing;
        Nothing.Errno = error;
        QCOMPARE(Facts, Nothing);
        return;
    }
    if (regular)
        QCOMPARE(Facts.Size, size);
    QVERIFY(Facts.Identity != TFileIdentity{});
    QVERIFY(Facts.ModifiedNs != 0);
    QVERIFY(Facts.ChangedNs != 0);
    // Through a link it is the file linked to that is told of.
    if (looked == "link")
        QCOMPARE(Facts, FactsOfPath(Node));
    QCOMPARE(FactsOfPath(Looked), Facts);
}

// The facts of a file before and after something is done to it: equal
// exactly when what was done changes nothing a front end must see again.
void TestFileFacts::factsTellAChange_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("equal");
    QTest::newRow("nothing") << "nothing" << true;
    QTest::newRow("read") << "read" << true;
    QTest::newRow("grown by a byte") << "grown by a byte" << false;
    QTest::newRow("modification time set") << "modification time set" << false;
    QTest::newRow("replaced by a copy") << "replaced by a copy" << false;
    QTest::newRow("removed") << "removed" << false;
}

void TestFileFacts::factsTellAChange() {
    QFETCH(QString, change);
    QFETCH(bool, equal);
    QTemporaryDir Dir;
    QVERIFY(Dir.isValid());
    const QString Path = Dir.filePath("lib.kvl");
    QVERIFY(WriteFile(Path, Content));
    const QByteArray Native = NativeFromPath(Path);
    const TFileFacts Before = FactsOfPath(Path);
    QVERIFY(Before.Exists());

    if (change == "read") {
        QFile File(Path);
        QVERIFY(File.open(QIODevice::ReadOnly));
        QCOMPARE(File.readAll(), Content);
    } else if (change == "grown by a byte") {
        QFile File(Path);
        QVERIFY(File.open(QIODevice::Append));
        QCOMPARE(File.write("x"), qint64(1));
    } else if (change == "modification time set") {
        const timespec Times[2] = {{0, UTIME_OMIT}, {1000000000, 123456789}};
        QCOMPARE(::utimensat(AT_FDCWD, Native.constData(), Times, 0), 0);
    } else if (change == "replaced by a copy") {
        // The old file stays under another name, so that its number is not
        // given to the copy.
        QCOMPARE(::link(Native.constData(), NativeFromPath(Dir.filePath("kept")).constData()), 0);
        QVERIFY(WriteFile(Dir.filePath("copy"), Content));
        QCOMPARE(::rename(NativeFromPath(Dir.filePath("copy")).constData(), Native.constData()), 0);
    } else if (change == "removed") {
        QVERIFY(QFile::remove(Path));
    }

    const TFileFacts After = FactsOfPath(Path);
    QCOMPARE(After == Before, equal);
    if (change == "replaced by a copy") {
        QVERIFY(After.Identity != Before.Identity);
        QCOMPARE(After.Size, Before.Size);
    }
}

// The modification time comes to the nanosecond, before 1970 too; the
// inode's change time is a time of its own, now, whatever time the file
// was given.
void TestFileFacts::modifiedToTheNanosecond_data() {
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<qint64>("nanoseconds");
    QTest::newRow("2001-09-09 01:46:40.123456789") << qint64(1000000000) << qint64(123456789);
    QTest::newRow("one nanosecond into 1970") << qint64(0) << qint64(1);
    QTest::newRow("1.5 seconds before 1970") << qint64(-2) << qint64(500000000);
    QTest::newRow("2100-01-01 00:00:00.999999999") << qint64(4102444800) << qint64(999999999);
}

void TestFileFacts::modifiedToTheNanosecond() {
    QFETCH(qint64, seconds);
    QFETCH(qint64, nanoseconds);
    QTemporaryDir Dir;
    QVERIFY(Dir.isValid());
    const QString Path = Dir.filePath("lib.kvl");
    QVERIFY(WriteFile(Path, Content));
    const timespec Times[2] = {{0, UTIME_OMIT}, {time_t(seconds), long(nanoseconds)}};
    if (::utimensat(AT_FDCWD, NativeFromPath(Path).constData(), Times, 0) != 0)
        QSKIP("this file system does not take that time");

    const TFileFacts Facts = FactsOfPath(Path);
    struct stat Info {};
    QCOMPARE(::stat(NativeFromPath(Path).constData(), &Info), 0);
    if (Info.st_mtim.tv_sec != seconds || Info.st_mtim.tv_nsec != nanoseconds)
        QSKIP("this file system keeps times more coarsely");
    QCOMPARE(Facts.ModifiedNs, seconds * NsPerSecond + nanoseconds);
    // Set just now, long after any of these times but the last.
    if (seconds < 2000000000)
        QVERIFY(Facts.ChangedNs > Facts.ModifiedNs);
}

// Nanoseconds since 1970 no longer fit 64 bits after 2262-04-11: such a time
// must neither overflow (the sanitizer build stops on it) nor look the same
// as the next nanosecond.
void TestFileFacts::timesPast2262TellApart() {
    QTemporaryDir Dir;
    QVERIFY(Dir.isValid());
    const QString Path = Dir.filePath("lib.kvl");
    QVERIFY(WriteFile(Path, Content));
    const time_t In2300 = time_t(10413792000); // 2300-01-01
    qint64 Seen[2] = {};
    for (int Step = 0; Step < 2; ++Step) {
        const timespec Times[2] = {{0, UTIME_OMIT}, {In2300, long(Step)}};
        if (::utimensat(AT_FDCWD, NativeFromPath(Path).constData(), Times, 0) != 0)
            QSKIP("this file system does not take that time");
        struct stat Info {};
        QCOMPARE(::stat(NativeFromPath(Path).constData(), &Info), 0);
        if (Info.st_mtim.tv_sec != In2300 || Info.st_mtim.tv_nsec != Step)
            QSKIP("this file system keeps times more coarsely or not so far ahead");
        Seen[Step] = FactsOfPath(Path).ModifiedNs;
    }
    QVERIFY(Seen[0] != Seen[1]);
}

// A name made absolute against the working folder: byte for byte, whatever
// the folder's name, with no slash doubled and "./" at the start dropped.
void TestFileFacts::absolutePath_data() {
    QTest::addColumn<QByteArray>("folder"); // made in the temporary folder and worked in
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected"); // %1: the working folder
    const QString NotUtf8 = PathFromNative(QByteArrayView("\xe9t\xe9.kvl"));
    const struct {
        const char *Name;
        QByteArray Folder;
        QString Path, Expected;
    } Rows[] = {
        {"relative", "work", "lib.kvl", "%1/lib.kvl"},
        {"in a subfolder", "work", "sub/lib.kvl", "%1/sub/lib.kvl"},
        {"dot slash", "work", "./lib.kvl", "%1/lib.kvl"},
        {"dot slash twice", "work", "././lib.kvl", "%1/lib.kvl"},
        {"absolute", "work", "/elsewhere/lib.kvl", "/elsewhere/lib.kvl"},
        {"empty", "work", "", ""},
        {"a folder that is not UTF-8", "\xff\xfe work", "lib.kvl", "%1/lib.kvl"},
        {"a name that is not UTF-8", "work", NotUtf8, "%1/" + NotUtf8},
        {"the root folder", "/", "lib.kvl", "/lib.kvl"},
    };
    for (const auto &Row : Rows)
        QTest::newRow(Row.Name) << Row.Folder << Row.Path << Row.Expected;
}

void TestFileFacts::absolutePath() {
    QFETCH(QByteArray, folder);
    QFETCH(QString, path);
    QFETCH(QString, expected);
    QTemporaryDir Dir;
    QVERIFY(Dir.isValid());
    const QByteArray Folder =
        folder.startsWith('/') ? folder : NativeFromPath(Dir.path()) + '/' + folder;
    TRemovedAfter Removed;
    if (!folder.startsWith('/')) {
        QCOMPARE(::mkdir(Folder.constData(), 0700), 0);
        Removed.Add(Folder);
    }
    TWorkingFolderBack Back;
    QVERIFY(ChangeFolder(Folder));
    const QString Working = Folder == "/" ? QString() : PathFromNative(Folder);
    if (expected.contains("%1"))
        expected = expected.arg(Working);

    const QString Absolute = AbsolutePath(path);
    QCOMPARE(Absolute, expected);
    // It names the file the relative name names.
    if (!path.isEmpty() && !path.startsWith(u'/') && !path.contains(u'/') && folder != "/") {
        Removed.Add(Folder + '/' + NativeFromPath(path));
        QVERIFY(Fixture::WriteNative(Removed.Last(), Content));
        QVERIFY(FactsOfPath(Absolute).Regular);
        QCOMPARE(FactsOfPath(Absolute), FactsOfPath(path));
    }
}

QTEST_GUILESS_MAIN(TestFileFacts)
#include "tst_filefacts.moc"
