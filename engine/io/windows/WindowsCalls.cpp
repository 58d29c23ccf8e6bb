// SPDX-License-Identifier: MIT
#include "io/windows/WindowsCalls.h"

#include <cerrno>
#include <cstring>

int ErrnoOf(DWORD aError) {
    switch (aError) {
    case ERROR_SUCCESS:
        return 0;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_INVALID_NAME:
    case ERROR_DEV_NOT_EXIST:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_NETWORK_ACCESS_DENIED:
    case ERROR_CANNOT_MAKE:
    case ERROR_DELETE_PENDING:
        return EACCES;
    case ERROR_WRITE_PROTECT:
        return EROFS;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS:
        return EEXIST;
    case ERROR_OPERATION_ABORTED:
    case ERROR_CANCELLED:
        return ECANCELED;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
    case ERROR_COMMITMENT_LIMIT:
        return ENOMEM;
    case ERROR_TOO_MANY_OPEN_FILES:
        return EMFILE;
    case ERROR_INVALID_HANDLE:
        return EBADF;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
    case ERROR_PIPE_NOT_CONNECTED:
        return EPIPE;
    case ERROR_DIRECTORY:
        return ENOTDIR;
    case ERROR_DIR_NOT_EMPTY:
        return ENOTEMPTY;
    case ERROR_FILENAME_EXCED_RANGE:
        return ENAMETOOLONG;
    case ERROR_NOT_SAME_DEVICE:
        return EXDEV;
    case ERROR_CANT_RESOLVE_FILENAME:
        return ELOOP;
    case ERROR_NOT_SUPPORTED:
    case ERROR_CALL_NOT_IMPLEMENTED:
        return EOPNOTSUPP;
    case ERROR_INVALID_FUNCTION:
    case ERROR_INVALID_PARAMETER:
    case ERROR_NEGATIVE_SEEK:
        return EINVAL;
    case ERROR_FILE_TOO_LARGE:
        return EFBIG;
    case ERROR_PIPE_BUSY:
        return EBUSY;
    case ERROR_NOACCESS:
        return EFAULT;
    case ERROR_TOO_MANY_LINKS:
        return EMLINK;
    default:
        // ERROR_CRC, ERROR_READ_FAULT, ERROR_WRITE_FAULT, ERROR_GEN_FAILURE,
        // ERROR_IO_DEVICE and whatever else a disk or a network says.
        return EIO;
    }
}

void SetErrnoFromSystem() {
    errno = ErrnoOf(GetLastError());
}

namespace {

// aPath made whole by the working folder, under "\\?\": no length limit,
// and no name the system would change (trailing dots and spaces).
std::wstring Whole(const std::wstring &aPath) {
    if (aPath.starts_with(L"\\\\?\\") || aPath.starts_with(L"\\\\.\\"))
        return aPath;
    const DWORD Needed = GetFullPathNameW(aPath.c_str(), 0, nullptr, nullptr);
    if (Needed == 0) {
        SetErrnoFromSystem();
        return {};
    }
    std::wstring Full(Needed, L'\0');
    const DWORD Made = GetFullPathNameW(aPath.c_str(), Needed, Full.data(), nullptr);
    if (Made == 0 || Made >= Needed) {
        SetErrnoFromSystem();
        return {};
    }
    Full.resize(Made);
    if (Full.starts_with(L"\\\\?\\") || Full.starts_with(L"\\\\.\\"))
        return Full;
    if (Full.starts_with(L"\\\\"))
        return L"\\\\?\\UNC\\" + Full.substr(2);
    return L"\\\\?\\" + Full;
}

std::wstring Wide(const QString &aPath) {
    if (aPath.isEmpty() || aPath.contains(QChar(0))) {
        errno = ENOENT;
        return {};
    }
    std::wstring Path = aPath.toStdWString();
    for (wchar_t &C : Path)
        if (C == L'/')
            C = L'\\';
    // A name longer than a file system takes (255 units on NTFS, FAT and
    // ReFS) is the system's refusal, as POSIX's ENAMETOOLONG is: the system
    // itself says only that the name is invalid, as for a name with a '*'.
    size_t Start = 0;
    for (size_t End; Start < Path.size(); Start = End + 1) {
        End = Path.find(L'\\', Start);
        if (End == std::wstring::npos)
            End = Path.size();
        if (End - Start > 255) {
            errno = ENAMETOOLONG;
            return {};
        }
    }
    return Path;
}

} // namespace

std::wstring WidePath(const QString &aPath) {
    std::wstring Path = Wide(aPath);
    // Below MAX_PATH less room for a name the system adds (a folder's 8.3
    // limit), the path goes as it is, relative or not.
    if (Path.empty() || Path.size() < 240)
        return Path;
    return Whole(Path);
}

std::wstring WholeWidePath(const QString &aPath) {
    const std::wstring Path = Wide(aPath);
    return Path.empty() ? Path : Whole(Path);
}

QString PathFromWide(const wchar_t *aName, size_t aLength) {
    return QString::fromWCharArray(aName, qsizetype(aLength));
}

TFileTime TimeFromSystem(qint64 aTicks) {
    // From 1601 to 1970, in 100 ns ticks.
    constexpr qint64 Epoch = 116444736000000000LL;
    const qint64 Since = aTicks - Epoch;
    qint64 Seconds = Since / 10000000;
    qint64 Rest = Since % 10000000;
    if (Rest < 0) {
        Rest += 10000000;
        --Seconds;
    }
    return TFileTime{Seconds, Rest * 100};
}

namespace {

quint64 Folded(const FILE_ID_128 &aId) {
    quint64 Low = 0, High = 0;
    std::memcpy(&Low, aId.Identifier, sizeof Low);
    std::memcpy(&High, aId.Identifier + sizeof Low, sizeof High);
    // NTFS's indexes fill the low half alone; ReFS's need both.
    return Low ^ High;
}

// The volume of the working folder, as FileIdInfo names volumes.
quint64 WorkingFolderVolume() {
    const HANDLE Folder = OpenForLook(L".", FILE_READ_ATTRIBUTES);
    if (Folder == INVALID_HANDLE_VALUE)
        return 0;
    FILE_ID_INFO Id{};
    const bool Known = GetFileInformationByHandleEx(Folder, FileIdInfo, &Id, sizeof Id);
    CloseHandle(Folder);
    return Known ? Id.VolumeSerialNumber : 0;
}

// Which file aHandle is: the volume's serial number and the file's 128-bit
// identifier (FileIdInfo), or where the file system has none, the 64-bit
// index of GetFileInformationByHandle. MinGW's stat gives every file the
// inode 0, so the C runtime's look cannot tell.
bool IdentityOf(HANDLE aHandle, TFileIdentity &aIdentity) {
    FILE_ID_INFO Id{};
    if (GetFileInformationByHandleEx(aHandle, FileIdInfo, &Id, sizeof Id)) {
        aIdentity = TFileIdentity{Id.VolumeSerialNumber, Folded(Id.FileId)};
        // Wine's handles to files its Unix side opened (a shell's redirection
        // of standard output) answer for the file but not for its volume,
        // which is then the one the working folder is on, as on Wine's Z:.
        BY_HANDLE_FILE_INFORMATION Info{};
        if (Id.VolumeSerialNumber == 0 && !GetFileInformationByHandle(aHandle, &Info))
            aIdentity.Device = WorkingFolderVolume();
        return true;
    }
    BY_HANDLE_FILE_INFORMATION Info{};
    if (!GetFileInformationByHandle(aHandle, &Info))
        return false;
    aIdentity = TFileIdentity{quint64(Info.dwVolumeSerialNumber),
                              (quint64(Info.nFileIndexHigh) << 32) | quint64(Info.nFileIndexLow)};
    return true;
}

} // namespace

bool StatusOfOpenHandle(HANDLE aHandle, TFileStatus &aStatus) {
    aStatus = TFileStatus{};
    SetLastError(ERROR_SUCCESS);
    const DWORD Type = GetFileType(aHandle);
    if (Type == FILE_TYPE_UNKNOWN && GetLastError() != ERROR_SUCCESS) {
        SetErrnoFromSystem();
        return false;
    }
    if (Type == FILE_TYPE_CHAR) {
        aStatus.Kind = TFileKind::CharacterDevice;
        return true;
    }
    if (Type == FILE_TYPE_PIPE) {
        aStatus.Kind = TFileKind::NamedPipe;
        return true;
    }
    if (Type != FILE_TYPE_DISK) {
        aStatus.Kind = TFileKind::Other;
        return true;
    }
    FILE_BASIC_INFO Basic{};
    FILE_STANDARD_INFO Standard{};
    if (!GetFileInformationByHandleEx(aHandle, FileBasicInfo, &Basic, sizeof Basic) ||
        !GetFileInformationByHandleEx(aHandle, FileStandardInfo, &Standard, sizeof Standard) ||
        !IdentityOf(aHandle, aStatus.Identity)) {
        SetErrnoFromSystem();
        return false;
    }
    if ((Basic.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        // Seen only by a look that opened the link itself.
        FILE_ATTRIBUTE_TAG_INFO Tag{};
        if (GetFileInformationByHandleEx(aHandle, FileAttributeTagInfo, &Tag, sizeof Tag) &&
            (Tag.ReparseTag == IO_REPARSE_TAG_SYMLINK ||
             Tag.ReparseTag == IO_REPARSE_TAG_MOUNT_POINT))
            aStatus.Kind = TFileKind::SymbolicLink;
    }
    if (aStatus.Kind != TFileKind::SymbolicLink)
        aStatus.Kind = Standard.Directory ? TFileKind::Directory : TFileKind::Regular;
    aStatus.Size = Standard.EndOfFile.QuadPart;
    aStatus.Modified = TimeFromSystem(Basic.LastWriteTime.QuadPart);
    aStatus.Changed = TimeFromSystem(Basic.ChangeTime.QuadPart);
    aStatus.Mode = (Basic.FileAttributes & FILE_ATTRIBUTE_READONLY) != 0 ? 0444 : 0666;
    aStatus.Links = Standard.NumberOfLinks;
    return true;
}

HANDLE OpenForLook(const std::wstring &aPath, DWORD aAccess, DWORD aFlags) {
    return CreateFileW(aPath.c_str(), aAccess,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | aFlags, nullptr);
}
