// SPDX-License-Identifier: MIT
#include "io/Terminal.h"

#include <sys/ioctl.h>
#include <unistd.h>

// Asks the system about the terminal behind a C stream.
bool IsTerminal(std::FILE *aStream) {
    return isatty(fileno(aStream));
}

int TerminalColumns(std::FILE *aStream) {
    winsize Size{};
    // Some terminals report zero columns when their width is unknown.
    if (ioctl(fileno(aStream), TIOCGWINSZ, &Size) == 0 && Size.ws_col > 0)
        return Size.ws_col;
    return 80;
}
