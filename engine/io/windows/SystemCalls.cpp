// SPDX-License-Identifier: MIT
// The waits a stop ends, on Windows: a pipe cannot be waited on together
// with anything else, so a read or a write that may wait for its partner
// is made where a stop ends it, by CancelSynchronousIo on its thread.
#include "io/SystemCalls.h"

#include "io/windows/WindowsCalls.h"

#include <algorithm>
#include <atomic>
#include <cerrno>

namespace {

std::atomic<bool> Interrupted = false;

// The threads in a call a stop must end, each by a handle that may cancel
// its calls; a thread that finds no free place waits where no stop ends it.
constexpr int Places = 64;
std::atomic<HANDLE> Waiting[Places];
thread_local int MyPlace = -1;

// This thread's handle with the right CancelSynchronousIo needs, made once.
HANDLE ThisThread() {
    struct THeld {
        HANDLE Handle = nullptr;
        ~THeld() {
            if (Handle)
                CloseHandle(Handle);
        }
    };
    thread_local THeld Held;
    if (!Held.Handle &&
        !DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &Held.Handle,
                         THREAD_TERMINATE, FALSE, 0))
        Held.Handle = nullptr;
    return Held.Handle;
}

} // namespace

bool EnterStoppableCall() {
    if (const HANDLE Me = ThisThread())
        for (int I = 0; I < Places && MyPlace < 0; ++I) {
            HANDLE Free = nullptr;
            if (Waiting[I].compare_exchange_strong(Free, Me))
                MyPlace = I;
        }
    // After taking the place: a stop that comes from now on finds this thread.
    if (Interrupted.load()) {
        LeaveStoppableCall();
        errno = ECANCELED;
        return false;
    }
    return true;
}

void LeaveStoppableCall() noexcept {
    if (MyPlace >= 0)
        Waiting[MyPlace].store(nullptr);
    MyPlace = -1;
}

bool WaitsInterrupted() noexcept {
    return Interrupted.load();
}

void InterruptWaits() noexcept {
    Interrupted.store(true);
    // A thread may have looked at the flag but not yet begun its call, which
    // a cancel then misses: the cancel is made again while it is there.
    for (int Round = 0; Round < 20; ++Round) {
        bool Any = false;
        for (std::atomic<HANDLE> &Place : Waiting)
            if (const HANDLE Thread = Place.load()) {
                Any = true;
                CancelSynchronousIo(Thread);
            }
        if (!Any)
            return;
        Sleep(1);
    }
}

void ResumeWaits() noexcept {
    Interrupted.store(false);
}

// A read that waits for its bytes is ended by CancelSynchronousIo: nothing
// to wait for before it but a stop that came already.
bool WaitReadable(TSystemHandle) {
    if (Interrupted.load()) {
        errno = ECANCELED;
        return false;
    }
    return true;
}

qint64 WriteWaiting(TSystemHandle aHandle, const char *aData, qint64 aSize) {
    qint64 Done = 0;
    while (Done < aSize) {
        const DWORD Piece = DWORD(std::min<qint64>(aSize - Done, qint64(1) << 20));
        DWORD Put = 0;
        if (!CallEndedByStops(
                [&] { return WriteFile(AsHandle(aHandle), aData + Done, Piece, &Put, nullptr); }))
            return Done > 0 && errno != ECANCELED ? Done : -1;
        if (Put == 0)
            return Done > 0 ? Done : -1;
        Done += Put;
    }
    return Done;
}

void EndBySignal(int) noexcept {
    // What a console program that Ctrl+C ends gives back, as Windows' own
    // handler would have ended it.
    constexpr UINT ControlCExit = 0xC000013AU;
    TerminateProcess(GetCurrentProcess(), ControlCExit);
    ExitProcess(ControlCExit);
}
