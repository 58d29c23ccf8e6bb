// SPDX-License-Identifier: MIT
// An open file, folder or pipe as the system knows it, as io/ passes it
// between its units: a file descriptor on POSIX systems, a HANDLE on
// Windows. Only the code of each system (io/posix/, io/windows/) opens,
// uses and closes one; the rest of io/ only hands it on.
#pragma once

#ifdef _WIN32
// A HANDLE, without <windows.h>. The Windows code turns the
// INVALID_HANDLE_VALUE of a failed CreateFileW into NoSystemHandle.
using TSystemHandle = void *;
inline constexpr TSystemHandle NoSystemHandle = nullptr;
#else
using TSystemHandle = int;
inline constexpr TSystemHandle NoSystemHandle = -1;
#endif
