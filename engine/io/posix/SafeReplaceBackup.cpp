// SPDX-License-Identifier: MIT
// TSafeReplace's backup of the file it replaces: where it goes, the old
// file's second name or copy while the new one is written, and its move to
// the backup's name once the new file is in place.
#include "io/SafeReplace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "EngineErrors.h"
#include "io/BackupName.h"
#include "io/NativePath.h"
#include "io/SystemCalls.h"
#include "io/posix/PosixStatus.h"
#include "io/posix/SafeReplaceSteps.h"

using namespace SafeReplaceSteps;

namespace {

// Copies the rest of aFrom into aTo, a piece at a time with a turn between:
// 0 or the errno of the read or write that failed.
int CopyBytes(int aFrom, int aTo, const std::function<void()> &aGiveTurn) {
    std::vector<char> Piece(size_t(1) << 20);
    for (;;) {
        const ssize_t Read =
            RetryOnInterrupt([&] { return ::read(aFrom, Piece.data(), Piece.size()); });
        if (Read < 0)
            return errno;
        if (Read == 0)
            return 0;
        for (ssize_t Done = 0; Done < Read;) {
            const ssize_t Put = RetryOnInterrupt(
                [&] { return ::write(aTo, Piece.data() + Done, size_t(Read - Done)); });
            if (Put < 0)
                return errno;
            Done += Put;
        }
        if (aGiveTurn)
            aGiveTurn();
    }
}

} // namespace

void TSafeReplace::PlanBackup() {
    const TBackupName Planned = BackupNameFor(DirHandle, FinalName, Backup);
    BackupName = Planned.Name;
    BackupNumber = Planned.Number;
    BackupNumbered = Planned.Numbered;
    BackupExtended = Planned.Extended;
    BackupAt = PathInDirectory(BackupName);
    // What has the name is replaced, a symbolic link itself and not what it
    // points to; what a rename cannot or should not replace is refused
    // before anything is written, as is a name too long for the folder.
    struct stat There {};
    if (::fstatat(DirHandle, BackupName.constData(), &There, AT_SYMLINK_NOFOLLOW) == 0) {
        if (!S_ISREG(There.st_mode) && !S_ISLNK(There.st_mode))
            throw TSaveError(TEngineFault{.Kind = TErrorKind::Save,
                                          .Path = BackupAt,
                                          .Step = TSaveStep::Replaced,
                                          .Problem = KindOf(There.st_mode)});
        struct stat Folder {};
        if (::fstat(DirHandle, &Folder) == 0 && !MayReplaceIn(Folder, There.st_uid))
            throw TSaveError(TEngineFault{.Kind = TErrorKind::Save,
                                          .Path = BackupAt,
                                          .Step = TSaveStep::Replaced,
                                          .Problem = TSaveProblem::StickyFolder});
    } else if (errno != ENOENT) {
        throw TSaveError(TEngineFault{.Kind = TErrorKind::Save,
                                      .Path = BackupAt,
                                      .Errno = errno,
                                      .Step = TSaveStep::Created});
    }
}

// Gives the file about to be replaced a second, hidden name beside it, which
// holds it once the new file has its name. False when there is no such file
// any more: nothing to keep.
bool TSafeReplace::KeepOldFile(const std::function<void()> &aGiveTurn) {
    for (int Attempt = 0;; ++Attempt) {
        const QByteArray Name = NewTempName();
        // Published first: a stop signal from here on finds the name to remove.
        PublishBackupName(Name);
        if (::linkat(DirHandle, FinalName.constData(), DirHandle, Name.constData(), 0) == 0)
            break;
        const int Error = errno;
        ForgetBackupName();
        if (Error == EEXIST && Attempt < 100)
            continue;
        if (Error == ENOENT)
            return false;
        // No hard links on this file system (vfat, some network and FUSE
        // ones), or none to this user's file (fs.protected_hardlinks).
        if (Error == EPERM || Error == EMLINK || Error == EOPNOTSUPP || Error == ENOSYS)
            return CopyOldFile(aGiveTurn);
        FailBackup(TSaveStep::Created, Error);
    }
    // What has the target's name now is what is replaced: it must still be a file.
    struct stat Kept {};
    if (::fstatat(DirHandle, BackupTemp.constData(), &Kept, AT_SYMLINK_NOFOLLOW) != 0)
        FailBackup(TSaveStep::Created, errno);
    if (!S_ISREG(Kept.st_mode)) {
        Discard();
        throw Refusal(TSaveStep::Replaced, KindOf(Kept.st_mode));
    }
    return true;
}

// The old file's bytes, owner, permissions and times in a new file under the
// second name, on the disk before the new file goes in place.
int TSafeReplace::CreateBackupCopy() {
    for (int Attempt = 0;; ++Attempt) {
        const QByteArray Name = NewTempName();
        PublishBackupName(Name);
        const int To = RetryOnInterrupt([&] {
            return ::openat(DirHandle, Name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                            0600);
        });
        if (To >= 0)
            return To;
        const int Error = errno;
        ForgetBackupName();
        if (Error != EEXIST || Attempt == 100)
            FailBackup(TSaveStep::Created, Error);
    }
}

bool TSafeReplace::CopyOldFile(const std::function<void()> &aGiveTurn) {
    struct stat Old {};
    if (::fstatat(DirHandle, FinalName.constData(), &Old, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT)
            return false;
        FailBackup(TSaveStep::Created, errno);
    }
    // Not even opened when it is not a file: a device may act on an open.
    if (!S_ISREG(Old.st_mode)) {
        Discard();
        throw Refusal(TSaveStep::Replaced, KindOf(Old.st_mode));
    }
    const int From = RetryOnInterrupt([&] {
        return ::openat(DirHandle, FinalName.constData(),
                        O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    });
    if (From < 0) {
        if (errno == ENOENT)
            return false;
        FailBackup(TSaveStep::Created, errno);
    }
    const auto CloseFrom = qScopeGuard([From] { ::close(From); });
    if (::fstat(From, &Old) != 0)
        FailBackup(TSaveStep::Created, errno);
    if (!S_ISREG(Old.st_mode)) {
        Discard();
        throw Refusal(TSaveStep::Replaced, KindOf(Old.st_mode));
    }
    const int To = CreateBackupCopy();
    const auto CloseTo = qScopeGuard([To] { ::close(To); });
    if (const int Error = CopyBytes(From, To, aGiveTurn))
        FailBackup(TSaveStep::Created, Error);
    if (const int Error = GiveOwnerAndMode(To, Old.st_mode & 07777, Old.st_uid, Old.st_gid))
        FailBackup(TSaveStep::Created, Error);
    const timespec Times[2] = {Old.st_atim, Old.st_mtim};
    ::futimens(To, Times);
    const int SyncError = SyncBeside(
        [To] { return RetryOnInterrupt([&] { return ::fdatasync(To); }) == 0 ? 0 : errno; },
        aGiveTurn, true);
    if (SyncError != 0)
        FailBackup(TSaveStep::Created, SyncError);
    return true;
}

// Once the new file is in place: the old file's second name becomes the
// backup's. Should that be refused, the old file goes back in place.
void TSafeReplace::PutBackupInPlace() {
    const QByteArray Kept = BackupTemp;
    // Never removed from here on: it holds the old file's bytes.
    ForgetBackupName();
    for (int Attempt = 0;; ++Attempt) {
        // A backup's name that is already one of the old file's holds it.
        struct stat From {
        }, There{};
        if (::fstatat(DirHandle, Kept.constData(), &From, AT_SYMLINK_NOFOLLOW) == 0 &&
            ::fstatat(DirHandle, BackupName.constData(), &There, AT_SYMLINK_NOFOLLOW) == 0 &&
            IdentityOf(From) == IdentityOf(There)) {
            ::unlinkat(DirHandle, Kept.constData(), 0);
            return;
        }
        const int Error =
            BackupNumbered
                ? RenameWithoutReplacing(DirHandle, Kept.constData(), BackupName.constData())
                : (::renameat(DirHandle, Kept.constData(), DirHandle, BackupName.constData()) == 0
                       ? 0
                       : errno);
        if (Error == 0)
            return;
        if (Error == EEXIST && BackupNumbered && BackupExtended && Attempt < 100) {
            // Another numbered backup came meanwhile: the next number.
            TakeNextBackupName();
            continue;
        }
        const QString Path = BackupAt;
        BackupAt.clear();
        // Should even that fail, the second name is left: it holds the old bytes.
        ::renameat(DirHandle, Kept.constData(), DirHandle, FinalName.constData());
        throw TSaveError(TEngineFault{
            .Kind = TErrorKind::Save, .Path = Path, .Errno = Error, .Step = TSaveStep::Created});
    }
}
