// SPDX-License-Identifier: MIT
#include "io/StopSignals.h"

#include <QSocketNotifier>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace {

constexpr int StopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Set before the handler is installed.
volatile TStopAction Action = nullptr;

extern "C" void OnStopSignal(int aSignal) {
    Action(aSignal);
}

void AddStopSignals(sigset_t &aSet) {
    sigemptyset(&aSet);
    for (const int Signal : StopSignals)
        sigaddset(&aSet, Signal);
}

// The event loop's side: the write end of the pipe that carries a stop
// signal's number to it, and what is done before.
volatile std::sig_atomic_t LoopPipe = -1;
volatile TStopAction LoopAtOnce = nullptr;

void WakeEventLoop(int aSignal) {
    LoopAtOnce(aSignal);
    const int Saved = errno;
    const char Number = char(aSignal);
    [[maybe_unused]] const ssize_t Ignored = ::write(LoopPipe, &Number, 1);
    errno = Saved;
}

} // namespace

void InstallStopSignals(TStopAction aAction, TInterruptedCalls aCalls) {
    Action = aAction;
    struct sigaction Handler {};
    Handler.sa_handler = OnStopSignal;
    AddStopSignals(Handler.sa_mask);
    // Without SA_RESTART a call that waits returns, and the stop is seen.
    Handler.sa_flags = aCalls == TInterruptedCalls::GoOn ? SA_RESTART : 0;
    for (const int Signal : StopSignals)
        sigaction(Signal, &Handler, nullptr);
}

void SetStopSignalsBlocked(bool aBlocked) {
    sigset_t Signals;
    AddStopSignals(Signals);
    sigprocmask(aBlocked ? SIG_BLOCK : SIG_UNBLOCK, &Signals, nullptr);
}

bool DeliverStopSignalsToEventLoop(QObject &aOwner, TStopAction aAtOnce,
                                   std::function<void(int aSignal)> aOnLoop) {
    int Ends[2];
    if (::pipe2(Ends, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    LoopPipe = Ends[1];
    LoopAtOnce = aAtOnce;
    auto *Notifier = new QSocketNotifier(Ends[0], QSocketNotifier::Read, &aOwner);
    QObject::connect(Notifier, &QSocketNotifier::activated, &aOwner,
                     [OnLoop = std::move(aOnLoop), Read = Ends[0]] {
                         char Number = 0;
                         if (::read(Read, &Number, 1) != 1)
                             return;
                         OnLoop(Number);
                     });
    // The toolkit's calls are not all ready for EINTR; the window waits on no input.
    InstallStopSignals(WakeEventLoop, TInterruptedCalls::GoOn);
    return true;
}

void IgnoreFileSizeLimitSignal() {
    std::signal(SIGXFSZ, SIG_IGN);
}

void IgnoreBrokenPipeSignal() {
    std::signal(SIGPIPE, SIG_IGN);
}

void EndAtOnce(int aExitCode) noexcept {
    _exit(aExitCode);
}
