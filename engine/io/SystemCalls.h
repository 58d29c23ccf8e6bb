// SPDX-License-Identifier: MIT
// What every call io/ makes to the system may need: a retry when a signal
// interrupts it, a wait for work on another thread that gives the front end
// its turns meanwhile, a wait on an input that a stop can end, and the text
// of its error.
#pragma once

#include <QString>

#include <cerrno>
#include <chrono>
#include <functional>

#include "ErrnoText.h"
#include "io/SystemHandle.h"

// Whether aError, met while a file was opened or looked at, says what the
// file is: it is missing, this user may not open it, its name leads through
// something that is not a folder or through too many links, or it is
// something that cannot be opened for reading (a socket, a device that is
// not there). Every other error is the system's (an I/O error, a limit of
// open files or of memory, a name too long, EAGAIN, EFAULT...): it says
// nothing of the file.
bool IsFaultOfTheFile(int aError);

// Calls aCall again for as long as a signal interrupts it (it fails with
// EINTR); returns what it returned last.
template <typename TCall> auto RetryOnInterrupt(TCall aCall) {
    decltype(aCall()) Result;
    do
        Result = aCall();
    while (Result < 0 && errno == EINTR);
    return Result;
}

// Waits for work on another thread: aWaitFor(aStep) waits at most aStep and
// says whether the work has ended. aGiveTurn, if any, is called after each
// step that did not see the end; should it throw, the work is the caller's
// to wait for.
template <typename TWaitFor>
void WaitGivingTurns(TWaitFor aWaitFor, std::chrono::milliseconds aStep,
                     const std::function<void()> &aGiveTurn) {
    while (!aWaitFor(aStep))
        if (aGiveTurn)
            aGiveTurn();
}

// A stop (a cancel, a stop signal) ends every wait on an input, however long
// its writer takes: a FIFO with no writer yet, a stalled pipe. Safe in a
// signal handler.
void InterruptWaits() noexcept;
// Waits end normally again: a new run starts.
void ResumeWaits() noexcept;
// Waits until aHandle has bytes to read or has reached its end; false, with
// errno ECANCELED, once waits are interrupted.
bool WaitReadable(TSystemHandle aHandle);
// Writes aSize bytes of aData to aHandle, which may take as long as it likes
// to take them (a pipe whose reader stalls, a terminal on hold): waits for
// room as WaitReadable waits for bytes, and writes no more than the room
// takes without waiting. Returns the bytes written, short when the system
// fails part-way, or -1 with errno (ECANCELED once waits are interrupted).
qint64 WriteWaiting(TSystemHandle aHandle, const char *aData, qint64 aSize);

// Ends the process by aSignal with its default action, as if it had never
// been caught: the shell that waits for it learns that a stop signal ended
// it (and reports 128 + its number), so a script's loop stops too. For a
// stop signal once its cleanup is done; async-signal-safe.
[[noreturn]] void EndBySignal(int aSignal) noexcept;
