// SPDX-License-Identifier: MIT
// TSafeReplace on Windows. The new content goes into a temporary file beside
// the target, opened for deleting too and shared for reading and deleting
// only; once synced (FlushFileBuffers) it takes the target's name:
//  - by its handle with POSIX semantics (FileRenameInfoEx, Windows 10 1607
//    and later on NTFS), so that a program that holds the old file open,
//    this one's inputs among them, goes on reading the old content;
//  - where the system or the file system has no such rename, by its handle
//    with the old one (FileRenameInfo), which keeps the name's old file only
//    while no one holds it open;
//  - and where someone does, by ReplaceFileW, which also keeps the old
//    file's attributes and permissions.
// A target that did not exist is taken without replacing anything that came
// meanwhile (FileRenameInfo without ReplaceIfExists).
#include "io/SafeReplace.h"

#include "io/windows/WindowsCalls.h"

#include <QRandomGenerator>
#include <QScopeGuard>

#include <fcntl.h>
#include <io.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <future>
#include <system_error>
#include <vector>

#include "EngineErrors.h"
#include "io/BackupName.h"
#include "io/FileCalls.h"
#include "io/NativePath.h"
#include "io/SystemCalls.h"
#include "io/windows/SafeReplaceSteps.h"

using namespace SafeReplaceSteps;

namespace {

// What a stop's handler, on a thread of its own, may touch: plain wide
// characters and lock-free flags.
constexpr size_t SignalPathRoom = 32768;
wchar_t SignalTempPath[SignalPathRoom];
std::atomic<bool> SignalTempPathSet = false;
wchar_t SignalBackupPath[SignalPathRoom];
std::atomic<bool> SignalBackupPathSet = false;
std::atomic<bool> StopSignalled = false;

[[noreturn]] void Refuse(const QString &aTarget, TSaveStep aStep, TSaveProblem aProblem,
                         int aError = 0) {
    throw TSaveError(TEngineFault{.Kind = TErrorKind::Save,
                                  .Path = aTarget,
                                  .Errno = aError,
                                  .Step = aStep,
                                  .Problem = aProblem});
}

HANDLE StandardOutput() {
    return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stdout)));
}

// Standard output must be open for writing: a library goes there whole. A
// write of nothing asks the system just that.
void CheckStandardOutput() {
    const HANDLE Out = StandardOutput();
    if (Out == INVALID_HANDLE_VALUE || Out == nullptr)
        Refuse(QStringLiteral("-"), TSaveStep::Created, TSaveProblem::None, EBADF);
    DWORD Put = 0;
    if (!WriteFile(Out, "", 0, &Put, nullptr) && GetLastError() == ERROR_ACCESS_DENIED)
        Refuse(QStringLiteral("-"), TSaveStep::Created, TSaveProblem::None, EBADF);
}

// Where the name is split into its folder and its name: the last separator.
qsizetype LastSeparator(const QByteArray &aPath) {
    return std::max(aPath.lastIndexOf('/'), aPath.lastIndexOf('\\'));
}

// Where a save of aTarget puts its file, and what it replaces there.
struct TTargetPlace {
    QByteArray FinalPath; // a symbolic link's target
    QByteArray Directory;
    QByteArray FinalName; // in Directory
    bool Exists = false;
    unsigned Mode = 0;
};

// Every refusal that can be made before anything is created: a name that is
// no file name, a target that is not a regular file or that the user may
// not write. The folder is looked at as the temporary file is made in it.
TTargetPlace InspectTarget(const QString &aTarget) {
    const QByteArray Path = NativeFromPath(aTarget);
    if (Path.isEmpty() || PathFromNative(Path) != aTarget || Path.contains('\0'))
        Refuse(aTarget, TSaveStep::Created, TSaveProblem::NotAFileName);
    const std::wstring Wide = WidePath(aTarget);
    if (Wide.empty() && errno == ENAMETOOLONG)
        Refuse(aTarget, TSaveStep::Created, TSaveProblem::None, ENAMETOOLONG);
    if (Wide.empty())
        Refuse(aTarget, TSaveStep::Created, TSaveProblem::NotAFileName);

    TTargetPlace Place;
    Place.FinalPath = Path;
    TFileStatus Link;
    if (StatusOfLink(aTarget, Link)) {
        // Not opened when its name says what it is: a pipe's server would see a client.
        if (!Link.IsRegular() && Link.Kind != TFileKind::SymbolicLink &&
            Link.Kind != TFileKind::Directory)
            Refuse(aTarget, TSaveStep::Replaced, KindOf(Link.Kind));
        TFileStatus Info;
        // A device's name (NUL, CON, COM1) opens as the device in any folder.
        const HANDLE Look = OpenForLook(Wide, FILE_READ_ATTRIBUTES);
        if (Look == INVALID_HANDLE_VALUE) {
            const DWORD Error = GetLastError();
            if (Error == ERROR_FILE_NOT_FOUND || Error == ERROR_PATH_NOT_FOUND)
                Refuse(aTarget, TSaveStep::Created, TSaveProblem::DanglingLink);
            Refuse(aTarget, TSaveStep::Created, TSaveProblem::None, ErrnoOf(Error));
        }
        const auto CloseLook = qScopeGuard([Look] { CloseHandle(Look); });
        if (!StatusOfOpenHandle(Look, Info))
            Refuse(aTarget, TSaveStep::Created, TSaveProblem::None, errno);
        if (!Info.IsRegular())
            Refuse(aTarget, TSaveStep::Replaced, KindOf(Info.Kind));
        // Windows lets no one write a read-only file, whatever its
        // permissions say (an administrator too), nor rename over it.
        if ((Info.Mode & 0222) == 0)
            Refuse(aTarget, TSaveStep::Replaced, TSaveProblem::None, EACCES);
        // What the user may not write, they may not replace either, as with
        // copy; the folder's permission alone would let the rename through.
        const HANDLE Write = CreateFileW(Wide.c_str(), FILE_WRITE_DATA,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                         nullptr, OPEN_EXISTING, 0, nullptr);
        if (Write == INVALID_HANDLE_VALUE)
            Refuse(aTarget, TSaveStep::Replaced, TSaveProblem::None, ErrnoOf(GetLastError()));
        CloseHandle(Write);
        Place.Exists = true;
        Place.Mode = Info.Mode;
        if (Link.Kind == TFileKind::SymbolicLink) {
            std::vector<wchar_t> Final(SignalPathRoom);
            const DWORD Length = GetFinalPathNameByHandleW(Look, Final.data(), DWORD(Final.size()),
                                                           FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
            if (Length == 0 || Length >= Final.size())
                Refuse(aTarget, TSaveStep::Created, TSaveProblem::None, ErrnoOf(GetLastError()));
            Place.FinalPath = NativeFromPath(PathFromWide(Final.data(), Length));
        }
    } else if (errno != ENOENT) {
        Refuse(aTarget, TSaveStep::Created, TSaveProblem::None, errno);
    }
    const qsizetype Slash = LastSeparator(Place.FinalPath);
    if (Slash < 0) {
        Place.Directory = ".";
    } else {
        Place.Directory = Place.FinalPath.left(Slash);
        // A drive's root keeps its separator: "C:" alone is a working folder.
        if (Place.Directory.isEmpty() || Place.Directory.endsWith(':'))
            Place.Directory = Place.FinalPath.left(Slash + 1);
    }
    Place.FinalName = Place.FinalPath.mid(Slash + 1);
    if (Place.FinalName.isEmpty() || Place.FinalName.contains(':'))
        Refuse(aTarget, TSaveStep::Created, TSaveProblem::NotAFileName);
    return Place;
}

void Publish(wchar_t *aRoom, std::atomic<bool> &aSet, const std::wstring &aPath) {
    aSet.store(false);
    if (aPath.size() < SignalPathRoom) {
        std::memcpy(aRoom, aPath.c_str(), (aPath.size() + 1) * sizeof(wchar_t));
        aSet.store(true);
    }
}

// Renames the file open as aFile to aTo (a whole path) by its handle: 0 or
// the system's error code.
DWORD RenameByHandle(HANDLE aFile, const std::wstring &aTo, FILE_INFO_BY_HANDLE_CLASS aClass,
                     DWORD aFlags) {
    const size_t Bytes = aTo.size() * sizeof(wchar_t);
    std::vector<char> Info(offsetof(FILE_RENAME_INFO, FileName) + Bytes + sizeof(wchar_t), 0);
    auto *Rename = reinterpret_cast<FILE_RENAME_INFO *>(Info.data());
    // ReplaceIfExists, or the flags of FileRenameInfoEx, in the same place.
    std::memcpy(Info.data(), &aFlags, sizeof aFlags);
    Rename->RootDirectory = nullptr;
    Rename->FileNameLength = DWORD(Bytes);
    std::memcpy(Rename->FileName, aTo.c_str(), Bytes);
    return SetFileInformationByHandle(aFile, aClass, Rename, DWORD(Info.size())) ? ERROR_SUCCESS
                                                                                 : GetLastError();
}

// FileRenameInfoEx and its flags, for headers that predate them.
constexpr auto RenameInfoEx = FILE_INFO_BY_HANDLE_CLASS(22);
constexpr DWORD ReplaceIfExists = 0x1;
constexpr DWORD PosixSemantics = 0x2;

bool NoSuchRename(DWORD aError) {
    return aError == ERROR_INVALID_PARAMETER || aError == ERROR_NOT_SUPPORTED ||
           aError == ERROR_INVALID_FUNCTION || aError == ERROR_CALL_NOT_IMPLEMENTED;
}

} // namespace

// ---------------------------------------------------------------- steps the backup shares

namespace SafeReplaceSteps {

TSaveProblem KindOf(TFileKind aKind) {
    switch (aKind) {
    case TFileKind::Directory:
        return TSaveProblem::Directory;
    case TFileKind::CharacterDevice:
    case TFileKind::BlockDevice:
        return TSaveProblem::Device;
    case TFileKind::NamedPipe:
        return TSaveProblem::NamedPipe;
    case TFileKind::Socket:
        return TSaveProblem::Socket;
    default:
        return TSaveProblem::NotRegular;
    }
}

std::wstring WideOf(const QByteArray &aNative) {
    return WidePath(PathFromNative(aNative));
}

// aName in aFolder, a whole path made once: every name the save makes,
// changes or removes stays where it was however the working folder changes.
std::wstring InFolder(const QByteArray &aFolder, const QByteArray &aName) {
    std::wstring Path = WideOf(aFolder);
    if (!Path.ends_with(L'\\'))
        Path += L'\\';
    return Path + PathFromNative(aName).toStdWString();
}

QString InFolderPath(const QByteArray &aFolder, const QByteArray &aName) {
    const std::wstring Path = InFolder(aFolder, aName);
    return PathFromWide(Path.c_str(), Path.size());
}

} // namespace SafeReplaceSteps

QString TSafeReplace::CheckTarget(const QString &aTarget, const TBackupRule &aBackup) {
    if (aTarget == QLatin1String("-")) {
        CheckStandardOutput();
        return QString();
    }
    // The temporary file is made as the real run makes it, and discarded:
    // only the file system can tell whether it takes one.
    TSafeReplace Probe(aTarget, aBackup);
    Probe.Open();
    return Probe.BackupPath();
}

// Every temporary file has a name here.
void TSafeReplace::SetUnnamedAllowed(bool) {}

void TSafeReplace::DiscardOnSignal() noexcept {
    StopSignalled.store(true);
    // Shared for deleting: the name goes, and the rename into place that
    // would follow fails. Where the name was gone already, the file is in
    // place, and the old file's second name holds the backup's bytes.
    if (SignalTempPathSet.exchange(false) && DeleteFileW(SignalTempPath) &&
        SignalBackupPathSet.exchange(false))
        DeleteFileW(SignalBackupPath);
}

void TSafeReplace::PublishName(const QByteArray &aName) {
    TempName = aName;
    Publish(SignalTempPath, SignalTempPathSet, InFolder(Directory, aName));
}

void TSafeReplace::ForgetName() noexcept {
    SignalTempPathSet.store(false);
    TempName.clear();
}

void TSafeReplace::PublishBackupName(const QByteArray &aName) {
    BackupTemp = aName;
    Publish(SignalBackupPath, SignalBackupPathSet, InFolder(Directory, aName));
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
        // Bytes as they are: text mode would turn each LF into CR LF.
        _setmode(_fileno(stdout), _O_BINARY);
        Descriptor = StandardOutput();
        File.open(_fileno(stdout), QIODevice::WriteOnly | QIODevice::Unbuffered,
                  QFileDevice::DontCloseHandle);
        return;
    }
    const TTargetPlace Place = InspectTarget(Target);
    FinalPath = Place.FinalPath;
    Directory = Place.Directory;
    FinalName = Place.FinalName;
    // Made whole once, the folder stays the one the target is in.
    const std::wstring Whole = WholeWidePath(PathFromNative(Directory));
    if (Whole.empty())
        Refuse(Target, TSaveStep::Created, TSaveProblem::None, errno);
    Directory = NativeFromPath(PathFromWide(Whole.c_str(), Whole.size()));
    ReplacesExisting = Place.Exists;
    ExistingMode = Place.Mode;
    OpenDirectory();
    if (ReplacesExisting && Backup.Kind != TBackupKind::None)
        PlanBackup();
    OpenNamed();
    // Qt takes a C runtime descriptor; it closes the handle with it.
    const int Held = _open_osfhandle(reinterpret_cast<intptr_t>(Descriptor), _O_RDWR | _O_BINARY);
    if (Held < 0)
        Fail(TSaveStep::Created, errno);
    if (!File.open(Held, QIODevice::ReadWrite | QIODevice::Unbuffered,
                   QFileDevice::AutoCloseHandle)) {
        _close(Held);
        Descriptor = NoSystemHandle;
        const QString Reason = File.errorString();
        Discard();
        throw Refusal(TSaveStep::Created, TSaveProblem::None, Reason);
    }
}

void TSafeReplace::OpenDirectory() {
    // Listed for the numbered backups; a folder the user may add to but not
    // list is still a place to save in.
    const std::wstring Folder = WideOf(Directory);
    if (Folder.empty())
        Fail(TSaveStep::Created, errno);
    constexpr DWORD Share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    HANDLE Handle = CreateFileW(Folder.c_str(), FILE_LIST_DIRECTORY | FILE_TRAVERSE | SYNCHRONIZE,
                                Share, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    DirReadable = Handle != INVALID_HANDLE_VALUE;
    if (!DirReadable)
        Handle = CreateFileW(Folder.c_str(), FILE_TRAVERSE | SYNCHRONIZE, Share, nullptr,
                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (Handle == INVALID_HANDLE_VALUE)
        Fail(TSaveStep::Created, ErrnoOf(GetLastError()));
    DirHandle = Handle;
    TFileStatus Info;
    if (StatusOfOpenHandle(Handle, Info) && !Info.IsDirectory())
        Fail(TSaveStep::Created, ENOTDIR);
}

void TSafeReplace::OpenNamed() {
    for (int Attempt = 0; Attempt < 100; ++Attempt) {
        const QByteArray Name = NewTempName();
        PublishName(Name);
        const std::wstring Path = InFolder(Directory, Name);
        // Shared for reading (a save reads back what it wrote) and deleting
        // (a stop removes it by its name), for no one's writing.
        const HANDLE Handle = CreateFileW(Path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                                          FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                          FILE_ATTRIBUTE_NORMAL, nullptr);
        if (Handle != INVALID_HANDLE_VALUE) {
            Descriptor = Handle;
            return;
        }
        const DWORD Error = GetLastError();
        ForgetName();
        if (Error != ERROR_FILE_EXISTS && Error != ERROR_ALREADY_EXISTS)
            Fail(TSaveStep::Created, ErrnoOf(Error));
    }
    Fail(TSaveStep::Created, EEXIST);
}

// Windows' cache of the old file is the system's to drop.
void TSafeReplace::ReleaseOldCache(const std::function<bool(const TFileIdentity &)> &,
                                   const std::function<void()> &) {}

void TSafeReplace::SyncContent(const std::function<void()> &aGiveTurn) {
    int SyncError = 0;
    try {
        SyncError = SyncBeside([this] { return SyncFileData(Descriptor); }, aGiveTurn, true);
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
    if (Descriptor == NoSystemHandle)
        throw Refusal(TSaveStep::Saved, TSaveProblem::NotCreated);
    SyncContent(aGiveTurn);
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
    File.close(); // and the handle with it
    Descriptor = NoSystemHandle;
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

namespace {

// What a rename into place met: 0 or an errno, and the kind of what stood at
// the target when it was not a regular file.
struct TPlacing {
    int Error = 0;
    TFileKind Found = TFileKind::Regular;
};

} // namespace

void TSafeReplace::PutInPlace(const std::function<void()> &aGiveTurn) {
    const QString FinalAt = InFolderPath(Directory, FinalName);
    const std::wstring To = InFolder(Directory, FinalName);
    TPlacing Placed;
    const auto Place = [&]() -> int {
        // Looked at again just before: a folder or a device made at the
        // target while the library was written is refused.
        TFileStatus Now;
        const bool Exists = StatusOfLink(FinalAt, Now);
        if (!Exists && errno != ENOENT)
            return Placed.Error = errno;
        if (Exists && !Now.IsRegular() && Now.Kind != TFileKind::SymbolicLink) {
            Placed.Found = Now.Kind;
            return 0;
        }
        if (Exists && !ReplacesExisting)
            return Placed.Error = EEXIST;
        if (!Exists) {
            // Where no file was, none that came since is replaced.
            const DWORD Error = RenameByHandle(AsHandle(Descriptor), To, FileRenameInfo, 0);
            return Placed.Error = ErrnoOf(Error);
        }
        DWORD Error = RenameByHandle(AsHandle(Descriptor), To, RenameInfoEx,
                                     ReplaceIfExists | PosixSemantics);
        if (NoSuchRename(Error))
            Error = RenameByHandle(AsHandle(Descriptor), To, FileRenameInfo, TRUE);
        if (Error == ERROR_ACCESS_DENIED && !StopSignalled.load()) {
            // The old file is open elsewhere (an input of this very save):
            // ReplaceFileW takes the names alone.
            const std::wstring From = InFolder(Directory, TempName);
            File.close();
            Descriptor = NoSystemHandle;
            Error = ReplaceFileW(To.c_str(), From.c_str(), nullptr,
                                 REPLACEFILE_IGNORE_MERGE_ERRORS | REPLACEFILE_IGNORE_ACL_ERRORS,
                                 nullptr, nullptr)
                        ? ERROR_SUCCESS
                        : GetLastError();
        }
        return Placed.Error = ErrnoOf(Error);
    };
    const int Error = SyncBeside(Place, aGiveTurn, false);
    if (Placed.Found != TFileKind::Regular) {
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

// The system keeps a folder's names with the files' own: nothing to sync.
void TSafeReplace::SyncDirectory(const std::function<void()> &) noexcept {
    if (DirHandle != NoSystemHandle)
        CloseHandle(AsHandle(DirHandle));
    DirHandle = NoSystemHandle;
}

void TSafeReplace::Discard() noexcept {
    if (Descriptor != NoSystemHandle && !ToStdout) {
        // Gone by its handle, whatever its name has become.
        FILE_DISPOSITION_INFO Gone{TRUE};
        if (SetFileInformationByHandle(AsHandle(Descriptor), FileDispositionInfo, &Gone,
                                       sizeof Gone))
            ForgetName();
    }
    if (File.isOpen())
        File.close();
    else if (Descriptor != NoSystemHandle && !ToStdout)
        CloseHandle(AsHandle(Descriptor));
    Descriptor = NoSystemHandle;
    if (!TempName.isEmpty())
        DeleteFileW(InFolder(Directory, TempName).c_str());
    ForgetName();
    if (!BackupTemp.isEmpty())
        DeleteFileW(InFolder(Directory, BackupTemp).c_str());
    ForgetBackupName();
    if (DirHandle != NoSystemHandle)
        CloseHandle(AsHandle(DirHandle));
    DirHandle = NoSystemHandle;
}
