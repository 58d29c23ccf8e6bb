// SPDX-License-Identifier: MIT
// What the Windows code of io/ shares: <windows.h> itself, the one mapping
// of the system's error codes to errno values, names as the wide paths the
// system takes, and a look at an open handle; for io/windows/ alone.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <QString>

#include <cerrno>
#include <string>

#include "io/FileStatus.h"
#include "io/SystemHandle.h"

// The errno value for a GetLastError code (EIO for one with no counterpart).
int ErrnoOf(DWORD aError);
// errno = ErrnoOf(GetLastError()); for the failure just met.
void SetErrnoFromSystem();

// aPath as CreateFileW and the other calls take it: UTF-16 as it is (a name
// is UTF-16 here), separators as backslashes, and a long path made absolute
// under "\\?\" so that MAX_PATH does not stop it. Empty when aPath can name
// no file, with errno set: it is empty or holds a NUL (ENOENT), or a part of
// it is longer than a file system takes (ENAMETOOLONG).
std::wstring WidePath(const QString &aPath);
// As WidePath, always absolute under "\\?\": for a rename's new name, which
// the system takes as a whole path.
std::wstring WholeWidePath(const QString &aPath);
// A name the system gave back, for messages and io/'s byte names.
QString PathFromWide(const wchar_t *aName, size_t aLength);

inline HANDLE AsHandle(TSystemHandle aHandle) {
    return static_cast<HANDLE>(aHandle);
}
// A failed CreateFileW's INVALID_HANDLE_VALUE, like a null handle, is NoSystemHandle.
inline TSystemHandle FromHandle(HANDLE aHandle) {
    return aHandle == INVALID_HANDLE_VALUE ? NoSystemHandle : static_cast<TSystemHandle>(aHandle);
}

// What an open handle is: a disk file or folder (identity by the volume's
// serial number and the file's id), a pipe or a character device.
bool StatusOfOpenHandle(HANDLE aHandle, TFileStatus &aStatus);
// A FILETIME-like count of 100 ns since 1601 as io/'s time since 1970.
TFileTime TimeFromSystem(qint64 aTicks);

// Opens aPath with aAccess for a look or a read, sharing everything (an input
// may be replaced by a save while it is open), folders too.
HANDLE OpenForLook(const std::wstring &aPath, DWORD aAccess, DWORD aFlags = 0);

// Runs aCall, a ReadFile or WriteFile on a pipe or a device that may wait as
// long as its partner likes, so that InterruptWaits ends it (by
// CancelSynchronousIo on this thread). False with errno set when it failed,
// ECANCELED when a stop came before it or ended it.
template <typename TCall> bool CallEndedByStops(TCall aCall);

// What CallEndedByStops keeps: the threads in such a call.
bool EnterStoppableCall(); // false: a stop came already (errno ECANCELED)
void LeaveStoppableCall() noexcept;
bool WaitsInterrupted() noexcept;

template <typename TCall> bool CallEndedByStops(TCall aCall) {
    if (!EnterStoppableCall())
        return false;
    const BOOL Done = aCall();
    const DWORD Error = Done ? ERROR_SUCCESS : GetLastError();
    LeaveStoppableCall();
    if (Done)
        return true;
    errno = Error == ERROR_OPERATION_ABORTED && WaitsInterrupted() ? ECANCELED : ErrnoOf(Error);
    SetLastError(Error);
    return false;
}
