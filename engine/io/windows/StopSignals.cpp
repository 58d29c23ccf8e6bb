// SPDX-License-Identifier: MIT
// Stops on Windows: Ctrl+C, Ctrl+Break and the console's closing (or the
// user's logging off, the system's shutting down) reach a console program's
// handler on a thread of the system's, and are given to the action as
// SIGINT, SIGBREAK and SIGTERM. A program without a console gets none.
#include "io/StopSignals.h"

#include "io/windows/WindowsCalls.h"

#include <QMetaObject>
#include <QPointer>

#include <atomic>
#include <csignal>
#include <mutex>

namespace {

std::atomic<TStopAction> Action = nullptr;
// One stop at a time; one that comes while stops are blocked waits.
std::mutex OneAtATime;
std::atomic<bool> Blocked = false;
std::atomic<int> Pending = 0;

int SignalOf(DWORD aEvent) {
    switch (aEvent) {
    case CTRL_C_EVENT:
        return SIGINT;
    case CTRL_BREAK_EVENT:
        return SIGBREAK;
    default:
        return SIGTERM;
    }
}

void Run(int aSignal) {
    const std::lock_guard<std::mutex> Guard(OneAtATime);
    if (const TStopAction Now = Action.load())
        Now(aSignal);
}

BOOL WINAPI OnConsoleEvent(DWORD aEvent) {
    const int Signal = SignalOf(aEvent);
    if (Blocked.load()) {
        Pending.store(Signal);
        if (!Blocked.load() && Pending.exchange(0) != 0)
            Run(Signal);
    } else {
        Run(Signal);
    }
    // The system ends the process once this returns from a closing console
    // (and after five seconds in any case): the main thread is given the
    // time to put things back as they were and end it first.
    if (aEvent == CTRL_CLOSE_EVENT || aEvent == CTRL_LOGOFF_EVENT || aEvent == CTRL_SHUTDOWN_EVENT)
        Sleep(4500);
    return TRUE;
}

// The event loop's side: what the handler does at once, and its owner.
std::atomic<TStopAction> LoopAtOnce = nullptr;
QPointer<QObject> LoopOwner;
std::function<void(int)> OnLoop;

void WakeEventLoop(int aSignal) {
    if (const TStopAction Now = LoopAtOnce.load())
        Now(aSignal);
    QMetaObject::invokeMethod(
        LoopOwner.data(), [aSignal] { OnLoop(aSignal); }, Qt::QueuedConnection);
}

} // namespace

void InstallStopSignals(TStopAction aAction, TInterruptedCalls) {
    // No call is interrupted by a stop here: a wait sees it through
    // InterruptWaits, whatever aCalls asks.
    Action.store(aAction);
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

void SetStopSignalsBlocked(bool aBlocked) {
    Blocked.store(aBlocked);
    if (!aBlocked)
        if (const int Signal = Pending.exchange(0))
            Run(Signal);
}

bool DeliverStopSignalsToEventLoop(QObject &aOwner, TStopAction aAtOnce,
                                   std::function<void(int aSignal)> aOnLoop) {
    LoopOwner = &aOwner;
    OnLoop = std::move(aOnLoop);
    LoopAtOnce.store(aAtOnce);
    InstallStopSignals(WakeEventLoop, TInterruptedCalls::GoOn);
    return true;
}

// A write past a limit or to a pipe whose reader is gone fails with its
// error on Windows; no signal ends the process.
void IgnoreFileSizeLimitSignal() {}

void IgnoreBrokenPipeSignal() {}

void EndAtOnce(int aExitCode) noexcept {
    TerminateProcess(GetCurrentProcess(), UINT(aExitCode));
    ExitProcess(UINT(aExitCode));
}
