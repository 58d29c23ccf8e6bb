// SPDX-License-Identifier: MIT
// What a program does before it can trust its memory and its standard
// handles, and once its work is on the disk: memory that runs out then ends
// it with a line that says what is on the disk and an exit code that does,
// never with abort or a crash; and a closed standard handle is held so that
// no file opened later takes its number.
#pragma once

// From now until the next call, or StopEndingOnMemoryFailures: a
// std::bad_alloc that nothing catches (a static object's, or one thrown
// where none may pass), or a crash on the null pointer that an allocation
// which just failed left behind (Qt's containers do not all check), ends
// the program with "PROGRAM: aLine" on stderr and aExitCode. Another
// exception nothing catches is printed with what it says; any other crash is
// the crash it is. aProgram and aLine must outlive the program (literals).
void EndOnMemoryFailures(const char *aProgram, const char *aLine, int aExitCode) noexcept;
void StopEndingOnMemoryFailures() noexcept;
// "aProgram: aLine" on stderr, written without allocating, and the end with aExitCode.
[[noreturn]] void EndWithLine(const char *aProgram, const char *aLine, int aExitCode) noexcept;

// Start-up: "out of memory while starting; nothing was read or written",
// exit code 1. First thing, from a constructor that runs before every
// static object of the program; StopEndingOnMemoryFailures once the command
// line is read, before the first input is.
void GuardStartUp(const char *aProgram) noexcept;

// Standard input, output and error (0, 1, 2): one that is closed would be
// taken by the next file opened, and what is printed to it would land in
// that file. Each closed one is held by /dev/null, opened the wrong way
// round so that a write to a closed standard output still fails.
struct THandleProblem {
    int Handle = -1;         // the first that could not be made safe; -1: none
    int Error = 0;           // the system's reason
    bool LookFailed = false; // it could not be looked at; otherwise /dev/null could not hold it
};
THandleProblem HoldClosedStandardHandles() noexcept;
