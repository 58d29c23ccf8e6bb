// SPDX-License-Identifier: MIT
// FileCalls.h on Windows, and the parts of InputFile.h that are nothing but
// system calls. Reads and writes at an offset pass it in an OVERLAPPED on a
// handle opened for synchronous use: the call waits, and takes the offset
// given rather than the handle's position.
#include "io/FileCalls.h"

#include "io/windows/WindowsCalls.h"

#include <QFileDevice>
#include <QRandomGenerator>

#include <io.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "io/InputFile.h"

namespace {

// What one ReadFile or WriteFile call moves at most.
constexpr qint64 CallLimit = qint64(1) << 30;

OVERLAPPED At(qint64 aOffset) {
    OVERLAPPED Place{};
    Place.Offset = DWORD(quint64(aOffset) & 0xFFFFFFFFu);
    Place.OffsetHigh = DWORD(quint64(aOffset) >> 32);
    return Place;
}

// One positioned read: the bytes read, 0 at the end, -1 with errno.
qint64 ReadOnce(HANDLE aHandle, char *aData, qint64 aSize, qint64 aOffset) {
    OVERLAPPED Place = At(aOffset);
    DWORD Got = 0;
    if (ReadFile(aHandle, aData, DWORD(std::min(aSize, CallLimit)), &Got, &Place))
        return Got;
    const DWORD Error = GetLastError();
    if (Error == ERROR_HANDLE_EOF || Error == ERROR_BROKEN_PIPE)
        return 0;
    errno = ErrnoOf(Error);
    return -1;
}

qint64 WriteOnce(HANDLE aHandle, const char *aData, qint64 aSize, qint64 aOffset) {
    OVERLAPPED Place = At(aOffset);
    DWORD Put = 0;
    if (WriteFile(aHandle, aData, DWORD(std::min(aSize, CallLimit)), &Put, &Place))
        return Put;
    SetErrnoFromSystem();
    return -1;
}

} // namespace

qint64 ReadSome(TSystemHandle aHandle, char *aData, qint64 aSize, qint64 aOffset) {
    qint64 Got = 0;
    while (Got < aSize) {
        const qint64 Now = ReadOnce(AsHandle(aHandle), aData + Got, aSize - Got, aOffset + Got);
        if (Now < 0)
            return -1;
        if (Now == 0)
            break;
        Got += Now;
    }
    return Got;
}

// No scattered read that takes an offset on a handle like these, and a call
// costs far more than a copy: runs of small parts are read in one call into
// a buffer of this thread's and copied out, large parts each by itself.
qint64 ReadScatterAt(TSystemHandle aHandle, const TScatterPart *aParts, int aCount,
                     qint64 aOffset) {
    constexpr size_t Batch = size_t(1) << 20;
    thread_local std::vector<char> Gathered;
    qint64 Got = 0;
    for (int I = 0; I < aCount;) {
        if (aParts[I].Size >= Batch / 4) {
            const qint64 Want = qint64(aParts[I].Size);
            const qint64 Now = ReadSome(aHandle, aParts[I].Data, Want, aOffset + Got);
            if (Now < 0)
                return Got > 0 ? Got : -1;
            Got += Now;
            if (Now < Want)
                break;
            ++I;
            continue;
        }
        int End = I;
        size_t Bytes = 0;
        while (End < aCount && aParts[End].Size < Batch / 4 && Bytes + aParts[End].Size <= Batch)
            Bytes += aParts[End++].Size;
        Gathered.resize(std::max(Gathered.size(), Bytes));
        const qint64 Now = ReadSome(aHandle, Gathered.data(), qint64(Bytes), aOffset + Got);
        if (Now < 0)
            return Got > 0 ? Got : -1;
        qint64 Placed = 0;
        for (; I < End && Placed < Now; ++I) {
            const size_t Piece = std::min<size_t>(aParts[I].Size, size_t(Now - Placed));
            std::memcpy(aParts[I].Data, Gathered.data() + Placed, Piece);
            Placed += qint64(Piece);
        }
        Got += Now;
        if (Now < qint64(Bytes))
            break;
    }
    return Got;
}

qint64 WriteSomeAt(TSystemHandle aHandle, const char *aData, qint64 aSize, qint64 aOffset) {
    return WriteOnce(AsHandle(aHandle), aData, aSize, aOffset);
}

qint64 WriteGatherAt(TSystemHandle aHandle, const TScatterPart *aParts, int aCount,
                     qint64 aOffset) {
    qint64 Put = 0;
    for (int I = 0; I < aCount; ++I) {
        const qint64 Want = qint64(aParts[I].Size);
        qint64 Done = 0;
        while (Done < Want) {
            const qint64 Now =
                WriteOnce(AsHandle(aHandle), aParts[I].Data + Done, Want - Done, aOffset + Put);
            if (Now <= 0)
                return Put > 0 ? Put : Now;
            Done += Now;
            Put += Now;
        }
    }
    return Put;
}

bool WriteWhole(TSystemHandle aHandle, const char *aData, qint64 aSize) {
    while (aSize > 0) {
        DWORD Put = 0;
        if (!WriteFile(AsHandle(aHandle), aData, DWORD(std::min(aSize, CallLimit)), &Put,
                       nullptr)) {
            SetErrnoFromSystem();
            return false;
        }
        if (Put == 0) {
            errno = ENOSPC;
            return false;
        }
        aData += Put;
        aSize -= Put;
    }
    return true;
}

int SyncFileData(TSystemHandle aHandle) {
    return FlushFileBuffers(AsHandle(aHandle)) ? 0 : ErrnoOf(GetLastError());
}

// The system writes a file's cache out by itself; there is nothing to start early.
void StartWriteOut(TSystemHandle, qint64, qint64) {}

void WaitWrittenOut(TSystemHandle, qint64, qint64) {}

TSystemHandle OpenToRead(const QString &aPath) {
    // The name the front ends give standard input, which Windows has not:
    // its handle, which stays open for the C runtime, taken again.
    if (aPath == QLatin1String("/dev/stdin")) {
        HANDLE Taken = nullptr;
        if (!DuplicateHandle(GetCurrentProcess(), GetStdHandle(STD_INPUT_HANDLE),
                             GetCurrentProcess(), &Taken, 0, FALSE, DUPLICATE_SAME_ACCESS)) {
            SetErrnoFromSystem();
            return NoSystemHandle;
        }
        return Taken;
    }
    const std::wstring Path = WidePath(aPath);
    if (Path.empty())
        return NoSystemHandle;
    // Shared for deleting too: a save may put its output in an input's place.
    // A folder opens as well, so that it is refused as a folder.
    const HANDLE Handle = OpenForLook(Path, GENERIC_READ);
    if (Handle == INVALID_HANDLE_VALUE)
        SetErrnoFromSystem();
    return FromHandle(Handle);
}

TSystemHandle OpenRegularToRead(const QString &aPath) {
    const TSystemHandle Handle = OpenToRead(aPath);
    if (Handle == NoSystemHandle)
        return NoSystemHandle;
    TFileStatus Now;
    if (!StatusOfOpenHandle(AsHandle(Handle), Now) || !Now.IsRegular()) {
        CloseHandle(AsHandle(Handle));
        // No ESTALE here: what is not a file, where a file was, is not one to read.
        errno = ENXIO;
        return NoSystemHandle;
    }
    return Handle;
}

// A handle never waits for a partner when opened: nothing to change.
void MakeReadsWait(TSystemHandle) {}

TSystemHandle OpenSpoolFile() {
    wchar_t Folder[MAX_PATH + 1];
    const DWORD Length = GetTempPathW(MAX_PATH + 1, Folder);
    if (Length == 0 || Length > MAX_PATH) {
        SetErrnoFromSystem();
        return NoSystemHandle;
    }
    for (int Attempt = 0; Attempt < 100; ++Attempt) {
        const std::wstring Name = std::wstring(Folder, Length) + L"kivmerge-" +
                                  std::to_wstring(QRandomGenerator::global()->generate()) + L".tmp";
        // Shared with no one, and gone once closed, whatever ends the program.
        const HANDLE Handle = CreateFileW(
            Name.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
            FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (Handle != INVALID_HANDLE_VALUE)
            return Handle;
        if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS)
            break;
    }
    SetErrnoFromSystem();
    return NoSystemHandle;
}

void CloseSystemHandle(TSystemHandle aHandle) {
    CloseHandle(AsHandle(aHandle));
}

TSystemHandle HandleOfDevice(const QFileDevice &aFile) {
    // Qt gives the C runtime's descriptor of a file it opened by one.
    const int Descriptor = aFile.handle();
    if (Descriptor < 0)
        return NoSystemHandle;
    return FromHandle(reinterpret_cast<HANDLE>(_get_osfhandle(Descriptor)));
}

bool StatusOfHandle(TSystemHandle aHandle, TFileStatus &aStatus) {
    return StatusOfOpenHandle(AsHandle(aHandle), aStatus);
}

namespace {

// A named pipe is looked at without being opened: an open would connect to
// its server, or fail while every instance is busy.
bool IsPipeName(const std::wstring &aPath) {
    for (const wchar_t *Prefix : {L"\\\\.\\pipe\\", L"\\\\?\\pipe\\"}) {
        const std::wstring Start(Prefix);
        if (aPath.size() > Start.size() &&
            CompareStringOrdinal(aPath.c_str(), int(Start.size()), Start.c_str(), int(Start.size()),
                                 TRUE) == CSTR_EQUAL)
            return true;
    }
    return false;
}

bool StatusOfName(const QString &aPath, TFileStatus &aStatus, DWORD aFlags) {
    const std::wstring Path = WidePath(aPath);
    if (Path.empty())
        return false;
    if (IsPipeName(Path)) {
        if (!WaitNamedPipeW(Path.c_str(), 1) && GetLastError() != ERROR_SEM_TIMEOUT) {
            SetErrnoFromSystem();
            return false;
        }
        aStatus = TFileStatus{};
        aStatus.Kind = TFileKind::NamedPipe;
        return true;
    }
    // No access asked: a look that neither blocks on a device nor needs the
    // right to read.
    const HANDLE Handle = OpenForLook(Path, FILE_READ_ATTRIBUTES, aFlags);
    if (Handle == INVALID_HANDLE_VALUE) {
        SetErrnoFromSystem();
        return false;
    }
    const bool Seen = StatusOfOpenHandle(Handle, aStatus);
    const int Error = errno;
    CloseHandle(Handle);
    errno = Error;
    return Seen;
}

} // namespace

bool StatusOfPath(const QString &aPath, TFileStatus &aStatus) {
    return StatusOfName(aPath, aStatus, 0);
}

bool StatusOfLink(const QString &aPath, TFileStatus &aStatus) {
    return StatusOfName(aPath, aStatus, FILE_FLAG_OPEN_REPARSE_POINT);
}

bool ReadsAndWritesAnywhere(TSystemHandle aHandle) {
    TFileStatus Info;
    if (!StatusOfOpenHandle(AsHandle(aHandle), Info) || !Info.IsRegular())
        return false;
    // A handle does not say how it was opened; a read and a write of no
    // bytes at an offset do, as the system checks the access first. A
    // handle for appending only fails the write.
    char Byte = 0;
    OVERLAPPED Place = At(0);
    DWORD Moved = 0;
    if (!ReadFile(AsHandle(aHandle), &Byte, 0, &Moved, &Place) &&
        GetLastError() != ERROR_HANDLE_EOF)
        return false;
    Place = At(0);
    return WriteFile(AsHandle(aHandle), &Byte, 0, &Moved, &Place);
}

bool ListFolder(TSystemHandle aDir, const std::function<void(QByteArrayView)> &aEntry) {
    std::vector<quint64> Buffer((size_t(64) << 10) / sizeof(quint64));
    FILE_INFO_BY_HANDLE_CLASS Class = FileIdBothDirectoryRestartInfo;
    for (;;) {
        if (!GetFileInformationByHandleEx(AsHandle(aDir), Class, Buffer.data(),
                                          DWORD(Buffer.size() * sizeof(quint64)))) {
            if (GetLastError() == ERROR_NO_MORE_FILES)
                return true;
            SetErrnoFromSystem();
            return false;
        }
        Class = FileIdBothDirectoryInfo;
        const char *Entry = reinterpret_cast<const char *>(Buffer.data());
        for (;;) {
            const auto *Info = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO *>(Entry);
            // Names as io/ takes them: UTF-8, as NativePath.h gives a name back.
            aEntry(PathFromWide(Info->FileName, Info->FileNameLength / sizeof(wchar_t)).toUtf8());
            if (Info->NextEntryOffset == 0)
                break;
            Entry += Info->NextEntryOffset;
        }
    }
}

qint64 LongestNameIn(TSystemHandle aDir) {
    DWORD Longest = 0;
    if (!GetVolumeInformationByHandleW(AsHandle(aDir), nullptr, 0, nullptr, &Longest, nullptr,
                                       nullptr, 0) ||
        Longest == 0)
        Longest = 255;
    return Longest;
}

// Handles have no limit of their own but the memory they take.
qint64 OpenFileLimit() {
    return -1;
}

// ---------------------------------------------------------------- InputFile.h's

QByteArray RegularFileStart(const QString &aPath, qint64 aBytes) {
    const TSystemHandle Handle = OpenToRead(aPath);
    if (Handle == NoSystemHandle)
        return QByteArray();
    QByteArray Start;
    TFileStatus Info;
    if (StatusOfOpenHandle(AsHandle(Handle), Info) && Info.IsRegular()) {
        Start.resize(aBytes);
        const qint64 Got = ReadSome(Handle, Start.data(), aBytes, 0);
        Start.resize(std::max<qint64>(Got, 0));
    }
    CloseHandle(AsHandle(Handle));
    return Start;
}

void RaiseOpenFileLimit() {}
