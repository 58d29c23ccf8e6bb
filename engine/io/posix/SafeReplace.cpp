// SPDX-License-Identifier: MIT
#include "io/SafeReplace.h"

#include <QRandomGenerator>
#include <QScopeGuard>

#include <fcntl.h>
#include <linux/capability.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <system_error>
#include <vector>

#include "EngineErrors.h"
#include "io/BackupName.h"
#include "io/NativePath.h"
#include "io/SystemCalls.h"
#include "io/posix/PosixStatus.h"
#include "io/posix/SafeReplaceSteps.h"

using namespace SafeReplaceSteps;

namespace {

// What a stop-signal handler may touch: plain bytes and lock-free flags.
char SignalTempPath[PATH_MAX + 1];
std::atomic<bool> SignalTempPathSet = false;
char SignalBackupPath[PATH_MAX + 1]; // the old file's second name, until the commit
std::atomic<bool> SignalBackupPathSet = false;
std::atomic<bool> StopSignalled = false;
std::atomic<bool> UnnamedAllowed = true;
static_assert(std::atomic<bool>::is_always_lock_free);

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
    QByteArray FinalName; // in Directory
    bool Exists = false;
    unsigned Mode = 0; // the existing file's permission bits, owner and group
    unsigned Owner = 0;
    unsigned Group = 0;
};

// The attributes chattr sets (FS_APPEND_FL, ...); none where the file cannot
// be opened or its file system keeps none.
unsigned AttributesOf(const QByteArray &aPath, int aOpenFlags) {
    const int Handle = RetryOnInterrupt([&] {
        return ::open(aPath.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | aOpenFlags);
    });
    if (Handle < 0)
        return 0;
    int Flags = 0; // the kernel takes an int, whatever the request's name says
    const bool Known = ::ioctl(Handle, FS_IOC_GETFLAGS, &Flags) == 0;
    ::close(Handle);
    return Known ? unsigned(Flags) : 0;
}

// CAP_FOWNER: what lets root past the sticky bit.
bool OverridesOwnership() {
    __user_cap_header_struct Header{.version = _LINUX_CAPABILITY_VERSION_3, .pid = 0};
    __user_cap_data_struct Data[_LINUX_CAPABILITY_U32S_3]{};
    if (::syscall(SYS_capget, &Header, Data) != 0)
        return ::geteuid() == 0;
    return (Data[CAP_FOWNER / 32].effective & (1U << (CAP_FOWNER % 32))) != 0;
}

// What no permission shows, and the rename meets only after the file is
// written: the temporary file could be made, but neither put in place nor
// removed again in an append-only folder.
void RefuseWhatTheRenameMeets(const QString &aTarget, const TTargetPlace &aPlace) {
    if ((AttributesOf(aPlace.Directory, O_DIRECTORY) & FS_APPEND_FL) != 0)
        Refuse(aTarget, TSaveStep::Saved, TSaveProblem::AppendFolder);
    if (!aPlace.Exists)
        return;
    if ((AttributesOf(aPlace.FinalPath, 0) & (FS_APPEND_FL | FS_IMMUTABLE_FL)) != 0)
        Refuse(aTarget, TSaveStep::Replaced, TSaveProblem::AppendOnly);
    struct stat Folder {};
    if (::stat(aPlace.Directory.constData(), &Folder) == 0 && !MayReplaceIn(Folder, aPlace.Owner))
        Refuse(aTarget, TSaveStep::Replaced, TSaveProblem::StickyFolder);
}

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
        // What the user may not write, they may not replace either, as with
        // cp; the folder's permission alone would let the rename through.
        if (::faccessat(AT_FDCWD, Path.constData(), W_OK, AT_EACCESS) != 0 &&
            (errno == EACCES || errno == EPERM))
            Refuse(aTarget, TSaveStep::Replaced, TSaveProblem::None, errno);
        Place.Exists = true;
        Place.Mode = Info.st_mode & 07777;
        Place.Owner = Info.st_uid;
        Place.Group = Info.st_gid;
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
    Place.FinalName = Place.FinalPath.mid(Slash + 1);
    if (Place.FinalName.isEmpty())
        Refuse(aTarget, TSaveStep::Created, TSaveProblem::NotAFileName);
    // The new file is made in the folder: a missing one, a read-only file
    // system or a folder we may not write in fails here as the creation would.
    if (::faccessat(AT_FDCWD, Place.Directory.constData(), W_OK | X_OK, AT_EACCESS) != 0)
        Refuse(aTarget, TSaveStep::Created, TSaveProblem::None, errno);
    RefuseWhatTheRenameMeets(aTarget, Place);
    return Place;
}

} // namespace

// ---------------------------------------------------------------- steps the backup shares

namespace SafeReplaceSteps {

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

// Whether a rename may take the name of what aOwner owns in aFolder: in a
// sticky folder (/tmp) only the file's or the folder's owner may, whatever
// the file's permissions, and the kernel says EPERM only once the new file
// is written.
bool MayReplaceIn(const struct stat &aFolder, unsigned aOwner) {
    if ((aFolder.st_mode & S_ISVTX) == 0)
        return true;
    const uid_t Me = ::geteuid();
    return aOwner == Me || aFolder.st_uid == Me || OverridesOwnership();
}

// The owner only root may give away; the group the user may give where they
// belong to it. What cannot be kept is not: the file is the user's. Returns
// 0 or the errno of the permissions that could not be set.
int GiveOwnerAndMode(int aHandle, unsigned aMode, unsigned aOwner, unsigned aGroup) {
    if (::fchown(aHandle, aOwner, aGroup) != 0) [[maybe_unused]]
        const int Ignored = ::fchown(aHandle, uid_t(-1), aGroup);
    struct stat Now {};
    unsigned Mode = aMode & 01777;
    if (::fstat(aHandle, &Now) == 0) {
        // Set-user and set-group bits only for the owner and group they were set for.
        if (Now.st_uid == aOwner)
            Mode |= aMode & S_ISUID;
        if (Now.st_gid == aGroup)
            Mode |= aMode & S_ISGID;
    }
    return RetryOnInterrupt([&] { return ::fchmod(aHandle, Mode); }) == 0 ? 0 : errno;
}

bool NoReplaceUnsupported(int aError) {
    return aError == EINVAL || aError == ENOSYS || aError == EOPNOTSUPP;
}

// Where no file was, none that came since is replaced: a no-replace rename,
// or a hard link and an unlink where the file system has none; a plain
// rename only where it has neither.
int RenameWithoutReplacing(int aDir, const char *aFrom, const char *aTo) {
    if (::renameat2(aDir, aFrom, aDir, aTo, RENAME_NOREPLACE) == 0)
        return 0;
    if (!NoReplaceUnsupported(errno))
        return errno;
    if (::linkat(aDir, aFrom, aDir, aTo, 0) == 0) {
        ::unlinkat(aDir, aFrom, 0);
        return 0;
    }
    if (errno != EPERM && !NoReplaceUnsupported(errno))
        return errno;
    return ::renameat(aDir, aFrom, aDir, aTo) == 0 ? 0 : errno;
}

} // namespace SafeReplaceSteps

QString TSafeReplace::CheckTarget(const QString &aTarget, const TBackupRule &aBackup) {
    if (aTarget == QLatin1String("-")) {
        CheckStandardOutput();
        return QString();
    }
    // The temporary file is made as the real run makes it, and discarded:
    // only the file system can tell whether it takes one (/proc takes none,
    // whatever the permissions say to root). Unnamed, no one ever sees it.
    TSafeReplace Probe(aTarget, aBackup);
    Probe.Open();
    return Probe.BackupPath();
}

void TSafeReplace::SetUnnamedAllowed(bool aAllowed) {
    UnnamedAllowed = aAllowed;
}

void TSafeReplace::DiscardOnSignal() noexcept {
    StopSignalled.store(true);
    // The new file's name removed here is one the commit cannot rename into
    // place any more: the old file's second name is of no use then. Where
    // the name was gone already, the rename took it, and the second name
    // holds the backup's bytes.
    if (SignalTempPathSet.exchange(false) && ::unlink(SignalTempPath) == 0 &&
        SignalBackupPathSet.exchange(false))
        ::unlink(SignalBackupPath);
}

void TSafeReplace::PublishName(const QByteArray &aName) {
    TempName = aName;
    // A handler has no folder handle it could trust: it takes the whole path.
    const QByteArray Path = Directory + '/' + aName;
    if (Path.size() < qsizetype(sizeof SignalTempPath)) {
        SignalTempPathSet.store(false);
        std::memcpy(SignalTempPath, Path.constData(), size_t(Path.size()) + 1);
        SignalTempPathSet.store(true);
    }
}

void TSafeReplace::ForgetName() noexcept {
    SignalTempPathSet.store(false);
    TempName.clear();
}

void TSafeReplace::PublishBackupName(const QByteArray &aName) {
    BackupTemp = aName;
    const QByteArray Path = Directory + '/' + aName;
    if (Path.size() < qsizetype(sizeof SignalBackupPath)) {
        SignalBackupPathSet.store(false);
        std::memcpy(SignalBackupPath, Path.constData(), size_t(Path.size()) + 1);
        SignalBackupPathSet.store(true);
    }
}

void TSafeReplace::ForgetBackupName() noexcept {
    SignalBackupPathSet.store(false);
    BackupTemp.clear();
}

QString TSafeReplace::PathInDirectory(const QByteArray &aName) const {
    return PathFromNative(FinalPath.left(FinalPath.size() - FinalName.size()) + aName);
}

[[noreturn]] void TSafeReplace::FailBackup(TSaveStep aStep, int aError) {
    const QString Path = BackupAt;
    Discard();
    throw TSaveError(
        TEngineFault{.Kind = TErrorKind::Save, .Path = Path, .Errno = aError, .Step = aStep});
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
    FinalName = Place.FinalName;
    ReplacesExisting = Place.Exists;
    ExistingMode = Place.Mode;
    ExistingOwner = Place.Owner;
    ExistingGroup = Place.Group;
    OpenDirectory();
    if (ReplacesExisting && Backup.Kind != TBackupKind::None)
        PlanBackup();
    if (UnnamedAllowed)
        OpenUnnamed();
    if (Descriptor < 0)
        OpenNamed();
    if (ReplacesExisting)
        KeepOwnerAndMode();
    if (!File.open(Descriptor, QIODevice::WriteOnly | QIODevice::Unbuffered,
                   QFileDevice::DontCloseHandle))
        throw Refusal(TSaveStep::Created, TSaveProblem::None, File.errorString());
}

void TSafeReplace::OpenDirectory() {
    // Readable, so that the rename can be synced; a folder the user may
    // write but not list is still a place to save in.
    DirHandle = OpenNativePath(Directory, O_RDONLY | O_DIRECTORY);
    DirReadable = DirHandle >= 0;
    if (DirHandle < 0)
        DirHandle = OpenNativePath(Directory, O_PATH | O_DIRECTORY);
    if (DirHandle < 0)
        Fail(TSaveStep::Created, errno);
}

void TSafeReplace::OpenUnnamed() {
#ifdef O_TMPFILE
    // Nothing to leave behind, whatever stops the process. Open for reading
    // too: a save of many small records reads back pieces it wrote.
    Descriptor = RetryOnInterrupt(
        [&] { return ::openat(DirHandle, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666); });
    Unnamed = Descriptor >= 0;
#endif
}

void TSafeReplace::OpenNamed() {
    for (int Attempt = 0; Attempt < 100; ++Attempt) {
        const QByteArray Name = NewTempName();
        PublishName(Name);
        Descriptor = RetryOnInterrupt([&] {
            return ::openat(DirHandle, Name.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC,
                            0666);
        });
        if (Descriptor >= 0)
            return;
        const int Error = errno;
        ForgetName();
        if (Error != EEXIST)
            Fail(TSaveStep::Created, Error);
    }
    Fail(TSaveStep::Created, EEXIST);
}

void TSafeReplace::KeepOwnerAndMode() {
    if (const int Error = GiveOwnerAndMode(Descriptor, ExistingMode, ExistingOwner, ExistingGroup))
        Fail(TSaveStep::Created, Error);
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
        constexpr off_t Step = off_t(16) << 20;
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

// The steps that put a new file in place, in the one order that keeps the
// old file until the new one is on the disk.
void TSafeReplace::SyncContent(const std::function<void()> &aGiveTurn) {
    // A write by a user without CAP_FSETID clears the set-user and set-group
    // bits that Open gave the file: give them again before it takes the name.
    if (ReplacesExisting && (ExistingMode & (S_ISUID | S_ISGID)) != 0)
        KeepOwnerAndMode();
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
}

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
    SyncContent(aGiveTurn);
    if (Unnamed)
        LinkUnnamed();
    // Named now: a stop signal removes the name, and the old file stays.
    if (StopSignalled.load()) {
        Discard();
        throw TCancelled();
    }
    if (!BackupName.isEmpty()) {
        bool Kept = false;
        try {
            Kept = KeepOldFile(aGiveTurn);
        } catch (...) {
            Discard();
            throw;
        }
        if (!Kept) {
            BackupName.clear();
            BackupAt.clear();
        }
        if (StopSignalled.load()) {
            Discard();
            throw TCancelled();
        }
    }
    PutInPlace(aGiveTurn);
    ForgetName();
    ::close(Descriptor);
    Descriptor = -1;
    if (!BackupTemp.isEmpty()) {
        try {
            PutBackupInPlace();
        } catch (...) {
            SyncDirectory({});
            throw;
        }
    }
    Committed = true;
    SyncDirectory(aGiveTurn);
}

void TSafeReplace::LinkUnnamed() {
    const QByteArray Self = "/proc/self/fd/" + QByteArray::number(Descriptor);
    for (int Attempt = 0;; ++Attempt) {
        const QByteArray Name = NewTempName();
        // Published first: a stop signal from here on finds the name to remove.
        PublishName(Name);
        if (::linkat(AT_FDCWD, Self.constData(), DirHandle, Name.constData(), AT_SYMLINK_FOLLOW) ==
            0)
            return;
        const int Error = errno;
        ForgetName();
        if (Error != EEXIST || Attempt == 100)
            Fail(TSaveStep::Saved, Error);
    }
}

namespace {

// What a rename into place met: 0 or an errno, and the kind of what stood at
// the target when it was not a regular file.
struct TPlacing {
    int Error = 0;
    mode_t Found = 0;
};

TPlacing PlaceByName(int aDir, const QByteArray &aFrom, const QByteArray &aTo,
                     bool aReplacesExisting) {
    // Looked at again through the same folder handle just before: a FIFO or a
    // folder made at the target while the library was written is refused.
    struct stat Now {};
    const bool Exists = ::fstatat(aDir, aTo.constData(), &Now, AT_SYMLINK_NOFOLLOW) == 0;
    if (!Exists && errno != ENOENT)
        return TPlacing{errno, 0};
    if (Exists && !S_ISREG(Now.st_mode))
        return TPlacing{0, Now.st_mode};
    if (Exists && aReplacesExisting)
        return TPlacing{::renameat(aDir, aFrom.constData(), aDir, aTo.constData()) == 0 ? 0 : errno,
                        0};
    if (Exists)
        return TPlacing{EEXIST, 0};
    const int Error = RenameWithoutReplacing(aDir, aFrom.constData(), aTo.constData());
    if (Error == EEXIST && ::fstatat(aDir, aTo.constData(), &Now, AT_SYMLINK_NOFOLLOW) == 0 &&
        !S_ISREG(Now.st_mode))
        return TPlacing{0, Now.st_mode};
    return TPlacing{Error, 0};
}

} // namespace

void TSafeReplace::PutInPlace(const std::function<void()> &aGiveTurn) {
    // A stop signal that removed the name makes this fail: the old file stays.
    // Beside the event loop too: replacing a large file frees all its blocks.
    TPlacing Placed;
    const int Error = SyncBeside(
        [&] {
            Placed = PlaceByName(DirHandle, TempName, FinalName, ReplacesExisting);
            return Placed.Error;
        },
        aGiveTurn, false);
    if (Placed.Found != 0) {
        Discard();
        throw Refusal(TSaveStep::Replaced, KindOf(Placed.Found));
    }
    if (Error == 0)
        return;
    if (StopSignalled.load()) {
        Discard();
        throw TCancelled();
    }
    // A file came where none was: it is not this save's to replace.
    Fail(Error == EEXIST ? TSaveStep::Created : TSaveStep::Saved, Error);
}

void TSafeReplace::SyncDirectory(const std::function<void()> &aGiveTurn) noexcept {
    // The rename itself reaches the disk with the folder; if that fails, the
    // file is in place all the same.
    if (DirReadable) {
        try {
            SyncBeside([this] { return ::fsync(DirHandle); }, aGiveTurn, false);
        } catch (...) {
            // No thread or memory to spare: the file is in place, and a save
            // that put it there must not say it failed. Synced here instead.
            ::fsync(DirHandle);
        }
    }
    ::close(DirHandle);
    DirHandle = -1;
}

void TSafeReplace::Discard() noexcept {
    File.close();
    if (!TempName.isEmpty())
        ::unlinkat(DirHandle, TempName.constData(), 0);
    ForgetName();
    if (!BackupTemp.isEmpty())
        ::unlinkat(DirHandle, BackupTemp.constData(), 0);
    ForgetBackupName();
    if (Descriptor >= 0 && !ToStdout)
        ::close(Descriptor);
    Descriptor = -1;
    if (DirHandle >= 0)
        ::close(DirHandle);
    DirHandle = -1;
}
