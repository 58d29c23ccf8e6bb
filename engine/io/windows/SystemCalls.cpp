// SPDX-License-Identifier: MIT
// The waits a stop ends, on Windows. A pipe cannot be waited on together
// with anything else: a wait for its bytes looks at it (PeekNamedPipe) a
// little less often the longer it stays empty, and a read or a write that
// may wait for its partner is ended by CancelSynchronousIo.
#include "io/SystemCalls.h"

#include "io/windows/WindowsCalls.h"

#include <algorithm>
#include <atomic>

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

bool WaitReadable(TSystemHandle aHandle) {
    const HANDLE Handle = AsHandle(aHandle);
    const bool Pipe = GetFileType(Handle) == FILE_TYPE_PIPE;
    for (DWORD Pause = 0;; Pause = std::min<DWORD>(Pause * 2 + 1, 32)) {
        if (Interrupted.load()) {
            errno = ECANCELED;
            return false;
        }
        // A device or a console is waited on by its read, which a stop cancels.
        if (!Pipe)
            return true;
        DWORD Ready = 0;
        // Bytes, the end (the writer is gone) or an error the read will tell.
        if (!PeekNamedPipe(Handle, nullptr, 0, nullptr, &Ready, nullptr) || Ready > 0)
            return true;
        Sleep(Pause);
    }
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
