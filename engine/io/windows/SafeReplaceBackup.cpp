// SPDX-License-Identifier: MIT
// TSafeReplace's backup of the file it replaces, on Windows: where it goes,
// the old file's second name (a hard link) or copy while the new one is
// written, and its move to the backup's name once the new file is in place.
#include "io/SafeReplace.h"

#include "io/windows/WindowsCalls.h"

#include <cerrno>

#include "EngineErrors.h"
#include "io/BackupName.h"
#include "io/FileCalls.h"
#include "io/NativePath.h"
#include "io/windows/SafeReplaceSteps.h"

using namespace SafeReplaceSteps;

void TSafeReplace::PlanBackup() {
    const TBackupName Planned = BackupNameFor(DirHandle, FinalName, Backup);
    BackupName = Planned.Name;
    BackupNumber = Planned.Number;
    BackupNumbered = Planned.Numbered;
    BackupExtended = Planned.Extended;
    BackupAt = PathInDirectory(BackupName);
    // What has the name is replaced, a symbolic link itself and not what it
    // points to; what a rename cannot replace is refused before anything is
    // written.
    TFileStatus There;
    if (StatusOfLink(BackupAt, There)) {
        if (!There.IsRegular() && There.Kind != TFileKind::SymbolicLink)
            throw TSaveError(TEngineFault{.Kind = TErrorKind::Save,
                                          .Path = BackupAt,
                                          .Step = TSaveStep::Replaced,
                                          .Problem = KindOf(There.Kind)});
    } else if (errno != ENOENT) {
        throw TSaveError(TEngineFault{.Kind = TErrorKind::Save,
                                      .Path = BackupAt,
                                      .Errno = errno,
                                      .Step = TSaveStep::Created});
    }
}

bool TSafeReplace::KeepOldFile(const std::function<void()> &aGiveTurn) {
    const std::wstring Old = InFolder(Directory, FinalName);
    for (int Attempt = 0;; ++Attempt) {
        const QByteArray Name = NewTempName();
        PublishBackupName(Name);
        if (CreateHardLinkW(InFolder(Directory, Name).c_str(), Old.c_str(), nullptr))
            break;
        const DWORD Error = GetLastError();
        ForgetBackupName();
        if ((Error == ERROR_ALREADY_EXISTS || Error == ERROR_FILE_EXISTS) && Attempt < 100)
            continue;
        if (Error == ERROR_FILE_NOT_FOUND)
            return false;
        // No hard links on this file system (FAT, exFAT, some network ones).
        if (Error == ERROR_NOT_SUPPORTED || Error == ERROR_INVALID_FUNCTION ||
            Error == ERROR_TOO_MANY_LINKS || Error == ERROR_ACCESS_DENIED)
            return CopyOldFile(aGiveTurn);
        FailBackup(TSaveStep::Created, ErrnoOf(Error));
    }
    TFileStatus Kept;
    if (!StatusOfLink(InFolderPath(Directory, BackupTemp), Kept))
        FailBackup(TSaveStep::Created, errno);
    if (!Kept.IsRegular()) {
        Discard();
        throw Refusal(TSaveStep::Replaced, KindOf(Kept.Kind));
    }
    return true;
}

bool TSafeReplace::CopyOldFile(const std::function<void()> &aGiveTurn) {
    const QString Old = InFolderPath(Directory, FinalName);
    TFileStatus Info;
    if (!StatusOfLink(Old, Info)) {
        if (errno == ENOENT)
            return false;
        FailBackup(TSaveStep::Created, errno);
    }
    if (!Info.IsRegular()) {
        Discard();
        throw Refusal(TSaveStep::Replaced, KindOf(Info.Kind));
    }
    for (int Attempt = 0;; ++Attempt) {
        const QByteArray Name = NewTempName();
        PublishBackupName(Name);
        const std::wstring To = InFolder(Directory, Name);
        // The bytes, the attributes and the times; never over a file that is there.
        const int Error = SyncBeside(
            [&] {
                if (!CopyFileExW(InFolder(Directory, FinalName).c_str(), To.c_str(), nullptr,
                                 nullptr, nullptr, COPY_FILE_FAIL_IF_EXISTS))
                    return int(GetLastError());
                const HANDLE Copy = CreateFileW(To.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                                OPEN_EXISTING, 0, nullptr);
                if (Copy == INVALID_HANDLE_VALUE)
                    return int(GetLastError());
                const bool Flushed = FlushFileBuffers(Copy);
                const DWORD Why = Flushed ? ERROR_SUCCESS : GetLastError();
                CloseHandle(Copy);
                return int(Why);
            },
            aGiveTurn, true);
        if (Error == 0)
            return true;
        ForgetBackupName();
        if ((Error == ERROR_FILE_EXISTS || Error == ERROR_ALREADY_EXISTS) && Attempt < 100)
            continue;
        if (Error == ERROR_FILE_NOT_FOUND)
            return false;
        DeleteFileW(To.c_str());
        FailBackup(TSaveStep::Created, ErrnoOf(DWORD(Error)));
    }
}

void TSafeReplace::PutBackupInPlace() {
    const QByteArray Kept = BackupTemp;
    // Never removed from here on: it holds the old file's bytes.
    ForgetBackupName();
    const std::wstring From = InFolder(Directory, Kept);
    for (int Attempt = 0;; ++Attempt) {
        // A backup's name that is already one of the old file's holds it.
        TFileStatus Source, There;
        if (StatusOfLink(InFolderPath(Directory, Kept), Source) &&
            StatusOfLink(InFolderPath(Directory, BackupName), There) &&
            Source.Identity == There.Identity) {
            DeleteFileW(From.c_str());
            return;
        }
        const std::wstring To = InFolder(Directory, BackupName);
        const int Error =
            MoveFileExW(From.c_str(), To.c_str(), BackupNumbered ? 0 : MOVEFILE_REPLACE_EXISTING)
                ? 0
                : ErrnoOf(GetLastError());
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
        ReplaceFileW(InFolder(Directory, FinalName).c_str(), From.c_str(), nullptr,
                     REPLACEFILE_IGNORE_MERGE_ERRORS | REPLACEFILE_IGNORE_ACL_ERRORS, nullptr,
                     nullptr);
        throw TSaveError(TEngineFault{
            .Kind = TErrorKind::Save, .Path = Path, .Errno = Error, .Step = TSaveStep::Created});
    }
}
