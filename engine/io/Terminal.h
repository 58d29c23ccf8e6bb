// SPDX-License-Identifier: MIT
// What a front end asks of the terminal it may be writing to.
#pragma once

#include <cstdio>

// Whether aStream (stdin, stdout, stderr) is a terminal.
bool IsTerminal(std::FILE *aStream);
// The width in columns of the terminal aStream writes to; 80 when it says none.
int TerminalColumns(std::FILE *aStream);
