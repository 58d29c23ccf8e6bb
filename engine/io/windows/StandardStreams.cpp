// SPDX-License-Identifier: MIT
#include "io/StandardStreams.h"

#include "io/windows/WindowsCalls.h"

#include <io.h>

#include <algorithm>

#include "io/FileCalls.h"

// Finds which regular file a C stream is on, writes to standard error, and reads input in
// sequence, all through system handles beneath the C runtime's buffers. A TSequentialFile reads
// standard input until Open succeeds, then that file. Opened marks the handle as its own to close,
// which standard input's is not.
std::optional<TFileIdentity> RegularFileOf(std::FILE *aStream) {
    const HANDLE Handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(aStream)));
    TFileStatus Status;
    if (Handle == INVALID_HANDLE_VALUE || !StatusOfOpenHandle(Handle, Status) ||
        !Status.IsRegular())
        return std::nullopt;
    return Status.Identity;
}

void WriteToStandardError(const char *aText, std::size_t aSize) noexcept {
    DWORD Put = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), aText, DWORD(aSize), &Put, nullptr);
}

TSequentialFile::TSequentialFile()
    : Handle(reinterpret_cast<qintptr>(GetStdHandle(STD_INPUT_HANDLE))) {}

TSequentialFile::~TSequentialFile() {
    if (Opened)
        CloseHandle(reinterpret_cast<HANDLE>(Handle));
}

bool TSequentialFile::Open(const QString &aPath) {
    // Opened before the old handle is closed, so a failure leaves the current source readable.
    const TSystemHandle Opening = OpenToRead(aPath);
    if (Opening == NoSystemHandle)
        return false;
    if (Opened)
        CloseHandle(reinterpret_cast<HANDLE>(Handle));
    Handle = reinterpret_cast<qintptr>(Opening);
    Opened = true;
    return true;
}

qint64 TSequentialFile::Read(char *aData, qint64 aSize) {
    DWORD Got = 0;
    // Capped at 1 GiB to fit a DWORD: 4 GiB would become 0 and its empty read pass for the end.
    // Callers must expect fewer bytes than asked.
    if (ReadFile(reinterpret_cast<HANDLE>(Handle), aData,
                 DWORD(std::min<qint64>(aSize, qint64(1) << 30)), &Got, nullptr))
        return Got;
    // A pipe whose writer closed its end has ended.
    if (GetLastError() == ERROR_BROKEN_PIPE || GetLastError() == ERROR_HANDLE_EOF)
        return 0;
    SetErrnoFromSystem();
    return -1;
}
