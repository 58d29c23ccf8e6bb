// SPDX-License-Identifier: MIT
#include "SafeReplace.h"

#include <QRandomGenerator>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <future>
#include <system_error>

#include "EngineErrors.h"
#include "io/FileStatus.h"
#include "io/NativePath.h"
#include "io/SystemCalls.h"

namespace {

// What a stop-signal handler may touch: plain bytes and lock-free flags.
char SignalTempPath[PATH_MAX + 1];
std::atomic<bool> SignalTempPathSet = false;
std::atomic<bool> StopSignalled = false;
std::atomic<bool> UnnamedAllowed = true;
static_assert(std::atomic<bool>::is_always_lock_free);

// Runs aSync (which returns 0 or an errno) on a thread of its own and calls
// aGiveTurn while it runs. If aGiveTurn throws, the sync is still waited for before
// the exception goes on: the file must not be closed under it. Once the file
// is in place (aMayStop false) a cancel comes too late and is let pass.
int SyncBeside(const std::function<int()> &aSync, const std::function<void()> &aGiveTurn,
               bool aMayStop) {
    if (!aGiveTurn)
        return aSync();
    std::future<int> Done;
    try {
        Done = std::async(std::launch::async, aSync);
    } catch (const std::system_error &) {
        // No thread to spare (a limit on processes): the sync runs here,
        // without turns meanwhile.
        return aSync();
    }
    try {
        // A turn at once, then one every few milliseconds: a cancel can come
        // at any step, however quick the disk.
        aGiveTurn();
        WaitGivingTurns(
            [&Done](auto aStep) { return Done.wait_for(aStep) == std::future_status::ready; },
            std::chrono::milliseconds(20), aGiveTurn);
    } catch (const TCancelled &) {
        Done.wait();
        if (aMayStop)
            throw;
    } catch (...) {
        Done.wait();
        throw;
    }
    return Done.get();
}

TSaveProblem KindOf(mode_t aMode) {
    if (S_ISDIR(aMode))
        return TSaveProblem::Directory;
    if (S_ISCHR(aMode) || S_ISBLK(aMode))
        return TSaveProblem::Device;
    if (S_ISFIFO(aMode))
        return TSaveProblem::NamedPipe;
    if (S_ISSOCK(aMode))
        return TSaveProblem::Socket;
    return TSaveProblem::NotRegular;
}

// Short, so that it fits beside a target whose name is 255 bytes long.
QByteArray TempName(const QByteArray &aDirectory) {
    static constexpr char Letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray Name = aDirectory + "/.kivmerge-";
    for (int I = 0; I < 6; ++I)
        Name += Letters[QRandomGenerator::global()->bounded(int(sizeof Letters - 1))];
    return Name;
}

[[noreturn]] void Refuse(const QString &aTarget, TSaveStep aStep, TSaveProblem aProblem,
                         int aError = 0) {
    throw TSaveError(TEngineFault{.Kind = TErrorKind::Save,
                                  .Path = aTarget,
                                  .Errno = aError,
                                  .Step = aStep,
                                  .Problem = aProblem});
}

// Standard output must be open for writing: a library goes there whole.
void CheckStandardOutput() {
    const int Flags = ::fcntl(STDOUT_FILENO, F_GETFL);
    if (Flags < 0)
        Refuse(QStringLiteral("-"), TSaveStep::Created, TSaveProblem::None, errno);
    if ((Flags & O_ACCMODE) == O_RDONLY)
        Refuse(QStringLiteral("-"), TSaveStep::Created, TSaveProblem::None, EBADF);
}

// Where a save of aTarget puts its file, and what it replaces there.
struct TTargetPlace {
    QByteArray FinalPath; // a symbolic link's target
    QByteArray Directory;
    bool Exists = false;
    unsigned Mode = 0; // the existing file's permission bits
};

// Every refusal that can be made before anything is created, so that a dry
// run refuses what the real run would: a name that is no file name, a target
// that is not a regular file, a folder that is missing, read-only or not ours
// to write in.
TTargetPlace InspectTarget(const QString &aTarget) {
    const QByteArray Path = NativeFromPath(aTarget);
    if (Path.isEmpty() || PathFromNative(Path) != aTarget || Path.contains('\0'))
        Refuse(aTarget, TSaveStep::Created, TSaveProblem::NotAFileName);

    TTargetPlace Place;
    // A symbolic link stays a link: the file it points to is replaced.
    struct stat Link, Info;
    if (::lstat(Path.constData(), &Link) == 0) {
        if (::stat(Path.constData(), &Info) != 0) {
            if (errno == ENOENT)
                Refuse(aTarget, TSaveStep::Created, TSaveProblem::DanglingLink);
            Refuse(aTarget, TSaveStep::Created, TSaveProblem::None, errno);
        }
        if (!S_ISREG(Info.st_mode))
            Refuse(aTarget, TSaveStep::Replaced, KindOf(Info.st_mode));
        Place.Exists = true;
        Place.Mode = Info.st_mode & 07777;
        Place.FinalPath = Path;
        if (S_ISLNK(Link.st_mode)) {
            char *Resolved = ::realpath(Path.constData(), nullptr);
            if (!Resolved)
                Refuse(aTarget, TSaveStep::Created, TSaveProblem::None, errno);
            Place.FinalPath = Resolved;
            std::free(Resolved);
        }
    } else if (errno == ENOENT) {
        Place.FinalPath = Path;
    } else {
        Refuse(aTarget, TSaveStep::Created, TSaveProblem::None, errno);
    }
    const qsizetype Slash = Place.FinalPath.lastIndexOf('/');
    Place.Directory = Slash < 0    ? QByteArray(".")
                      : Slash == 0 ? QByteArray("/")
                                   : Place.FinalPath.left(Slash);
    // The new file is made in the folder: a missing one, a read-only file
    // system or a folder we may not write in fails here as the creation would.
    if (::faccessat(AT_FDCWD, Place.Directory.constData(), W_OK | X_OK, AT_EACCESS) != 0)
        Refuse(aTarget, TSaveStep::Created, TSaveProblem::None, errno);
    return Place;
}

} // namespace

void TSafeReplace::CheckTarget(const QString &aTarget) {
    if (aTarget == QLatin1String("-"))
        CheckStandardOutput();
    else
        InspectTarget(aTarget);
}

TSafeReplace::TSafeReplace(const QString &aTarget)
    : Target(aTarget), ToStdout(aTarget == QLatin1String("-")) {}

TSafeReplace::~TSafeReplace() {
    if (!Committed)
        Discard();
}

void TSafeReplace::Fail(TSaveStep aStep, int aError) {
    Discard();
    throw TSaveError(
        TEngineFault{.Kind = TErrorKind::Save, .Path = Target, .Errno = aError, .Step = aStep});
}

TSaveError TSafeReplace::Refusal(TSaveStep aStep, TSaveProblem aProblem,
                                 const QString &aReason) const {
    return TSaveError(TEngineFault{.Kind = TErrorKind::Save,
                                   .Path = Target,
                                   .Step = aStep,
                                   .Problem = aProblem,
                                   .Reason = aReason});
}

void TSafeReplace::SetUnnamedAllowed(bool aAllowed) {
    UnnamedAllowed = aAllowed;
}

void TSafeReplace::DiscardOnSignal() noexcept {
    StopSignalled.store(true);
    if (SignalTempPathSet.exchange(false))
        ::unlink(SignalTempPath);
}

void TSafeReplace::PublishName(const QByteArray &aName) {
    TempPath = aName;
    if (aName.size() < qsizetype(sizeof SignalTempPath)) {
        SignalTempPathSet.store(false);
        std::memcpy(SignalTempPath, aName.constData(), size_t(aName.size()) + 1);
        SignalTempPathSet.store(true);
    }
}

void TSafeReplace::ForgetName() noexcept {
    SignalTempPathSet.store(false);
    TempPath.clear();
}

void TSafeReplace::Open() {
    StopSignalled.store(false);
    if (ToStdout) {
        CheckStandardOutput();
        Descriptor = STDOUT_FILENO;
        File.open(Descriptor, QIODevice::WriteOnly | QIODevice::Unbuffered,
                  QFileDevice::DontCloseHandle);
        return;
    }
    const TTargetPlace Place = InspectTarget(Target);
    FinalPath = Place.FinalPath;
    Directory = Place.Directory;
    ReplacesExisting = Place.Exists;
    ExistingMode = Place.Mode;

    if (UnnamedAllowed)
        OpenUnnamed();
    if (Descriptor < 0)
        OpenNamed();
    if (ReplacesExisting &&
        RetryOnInterrupt([&] { return ::fchmod(Descriptor, ExistingMode); }) != 0)
        Fail(TSaveStep::Created, errno);
    if (!File.open(Descriptor, QIODevice::WriteOnly | QIODevice::Unbuffered,
                   QFileDevice::DontCloseHandle))
        throw Refusal(TSaveStep::Created, TSaveProblem::None, File.errorString());
}

void TSafeReplace::OpenUnnamed() {
#ifdef O_TMPFILE
    // Nothing to leave behind, whatever stops the process. Open for reading
    // too: a save of many small records reads back pieces it wrote.
    Descriptor = OpenNativePath(Directory, O_TMPFILE | O_RDWR, 0666);
    Unnamed = Descriptor >= 0;
#endif
}

void TSafeReplace::OpenNamed() {
    for (int Attempt = 0; Attempt < 100; ++Attempt) {
        const QByteArray Name = TempName(Directory);
        Descriptor = OpenNativePath(Name, O_RDWR | O_CREAT | O_EXCL, 0666);
        if (Descriptor >= 0) {
            PublishName(Name);
            return;
        }
        if (errno != EEXIST)
            Fail(TSaveStep::Created, errno);
    }
    Fail(TSaveStep::Created, EEXIST);
}

void TSafeReplace::ReleaseOldCache(const std::function<bool(const TFileIdentity &)> &aStillRead,
                                   const std::function<void()> &aGiveTurn) {
#if defined(POSIX_FADV_DONTNEED)
    if (!ReplacesExisting)
        return;
    // Never blocks, whatever the name has become since it was checked.
    const int Old = OpenNativePath(FinalPath, O_RDONLY | O_NONBLOCK | O_NOCTTY);
    if (Old < 0)
        return;
    struct stat Info {};
    if (::fstat(Old, &Info) == 0 && S_ISREG(Info.st_mode) && Info.st_nlink == 1 &&
        !(aStillRead && aStillRead(IdentityOf(Info)))) {
        constexpr off_t Step = off_t(64) << 20;
        try {
            for (off_t From = 0; From < Info.st_size; From += Step) {
                ::posix_fadvise(Old, From, Step, POSIX_FADV_DONTNEED);
                if (aGiveTurn)
                    aGiveTurn();
            }
        } catch (...) {
            ::close(Old);
            throw;
        }
    }
    ::close(Old);
#else
    Q_UNUSED(aStillRead);
    Q_UNUSED(aGiveTurn);
#endif
}

// Long on purpose: the steps that put a new file in place, in the one order
// that keeps the old file until the new one is on the disk.
void TSafeReplace::Commit(const std::function<void()> &aGiveTurn) {
    if (ToStdout) {
        if (!File.flush())
            throw Refusal(TSaveStep::Written, TSaveProblem::None, File.errorString());
        File.close();
        Committed = true;
        return;
    }
    if (Descriptor < 0)
        throw Refusal(TSaveStep::Saved, TSaveProblem::NotCreated);
    File.close();
    int SyncError = 0;
    try {
        SyncError = SyncBeside(
            [this] {
                return RetryOnInterrupt([&] { return ::fdatasync(Descriptor); }) == 0 ? 0 : errno;
            },
            aGiveTurn, true);
    } catch (...) {
        Discard();
        throw;
    }
    if (SyncError != 0)
        Fail(TSaveStep::Saved, SyncError);
    if (StopSignalled.load()) {
        Discard();
        throw TCancelled();
    }
    if (Unnamed) {
        const QByteArray Self = "/proc/self/fd/" + QByteArray::number(Descriptor);
        for (int Attempt = 0;; ++Attempt) {
            const QByteArray Name = TempName(Directory);
            PublishName(Name);
            if (::linkat(AT_FDCWD, Self.constData(), AT_FDCWD, Name.constData(),
                         AT_SYMLINK_FOLLOW) == 0)
                break;
            const int Error = errno;
            ForgetName();
            if (Error != EEXIST || Attempt == 100)
                Fail(TSaveStep::Saved, Error);
        }
    }
    // A stop signal that removed the name makes this fail: the old file stays.
    // Beside the event loop too: replacing a large file frees all its blocks.
    const int RenameError = SyncBeside(
        [this] { return ::rename(TempPath.constData(), FinalPath.constData()) == 0 ? 0 : errno; },
        aGiveTurn, false);
    if (RenameError != 0) {
        const int Error = RenameError;
        if (StopSignalled.load()) {
            Discard();
            throw TCancelled();
        }
        Fail(TSaveStep::Saved, Error);
    }
    ForgetName();
    ::close(Descriptor);
    Descriptor = -1;
    Committed = true;
    // The rename itself reaches the disk with the directory; if that fails,
    // the file is in place all the same.
    const int DirHandle = OpenNativePath(Directory, O_RDONLY | O_DIRECTORY);
    if (DirHandle >= 0) {
        try {
            SyncBeside([DirHandle] { return ::fsync(DirHandle); }, aGiveTurn, false);
        } catch (...) {
            // No thread or memory to spare: the file is in place, and a save
            // that put it there must not say it failed. Synced here instead.
            ::fsync(DirHandle);
        }
        ::close(DirHandle);
    }
}

void TSafeReplace::Discard() noexcept {
    File.close();
    if (!TempPath.isEmpty())
        ::unlink(TempPath.constData());
    ForgetName();
    if (Descriptor >= 0 && !ToStdout)
        ::close(Descriptor);
    Descriptor = -1;
}
