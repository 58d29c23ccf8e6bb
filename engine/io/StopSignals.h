// SPDX-License-Identifier: MIT
// The stop signals (SIGINT, SIGTERM, SIGHUP and SIGQUIT: Ctrl+C, kill, a
// terminal that went away, Ctrl+\), set up once for both programs, and the
// signals a program that writes files ignores.
#pragma once

#include <QObject>

#include <functional>

// What a stop does, run in the signal's handler with the signal's number:
// only what is safe there (atomics, InterruptWaits,
// TSafeReplace::DiscardOnSignal, EndBySignal, EndAtOnce).
using TStopAction = void (*)(int aSignal);

// What becomes of a system call that a stop interrupts: it fails (EINTR),
// so that a wait sees the stop, or it goes on, for code not ready for EINTR.
enum class TInterruptedCalls { Fail, GoOn };

// aAction for every stop signal from now on, one stop at a time: the others
// wait until it has returned.
void InstallStopSignals(TStopAction aAction, TInterruptedCalls aCalls);
// Stop signals that come while blocked wait, and come once unblocked.
void SetStopSignalsBlocked(bool aBlocked);

// Stop signals carried to the event loop: aAtOnce runs in the handler (what
// cannot wait), then aOnLoop, with the signal's number, on aOwner's thread,
// for as long as aOwner lives. Calls they interrupt go on. False when it
// cannot be set up.
bool DeliverStopSignalsToEventLoop(QObject &aOwner, TStopAction aAtOnce,
                                   std::function<void(int aSignal)> aOnLoop);

// Past a file size limit a write fails with "File too large" instead of
// ending the process (SIGXFSZ).
void IgnoreFileSizeLimitSignal();
// A write to a pipe whose reader went away fails with EPIPE instead of
// ending the process (SIGPIPE).
void IgnoreBrokenPipeSignal();

// Ends the process with aExitCode at once: nothing is flushed and nothing
// cleaned up. Safe in a signal handler.
[[noreturn]] void EndAtOnce(int aExitCode) noexcept;
