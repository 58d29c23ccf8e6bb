// SPDX-License-Identifier: MIT
#include "io/Terminal.h"

#include "io/windows/WindowsCalls.h"

#include <io.h>

namespace {

HANDLE HandleOf(std::FILE *aStream) {
    return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(aStream)));
}

} // namespace

// The C runtime's _isatty says yes to any character device, NUL among
// them: only a console has a mode.
bool IsTerminal(std::FILE *aStream) {
    DWORD Mode = 0;
    return GetConsoleMode(HandleOf(aStream), &Mode) != 0;
}

int TerminalColumns(std::FILE *aStream) {
    CONSOLE_SCREEN_BUFFER_INFO Info{};
    if (GetConsoleScreenBufferInfo(HandleOf(aStream), &Info) &&
        Info.srWindow.Right >= Info.srWindow.Left)
        return Info.srWindow.Right - Info.srWindow.Left + 1;
    return 80;
}
