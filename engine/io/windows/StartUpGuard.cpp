// SPDX-License-Identifier: MIT
#include "io/StartUpGuard.h"

#include "io/windows/WindowsCalls.h"

#include <fcntl.h>
#include <io.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <exception>
#include <new>

namespace {

// Read by the handlers: set before they are installed, never freed.
const char *volatile Program = "kivmerge";
const char *volatile Line = "";
volatile int ExitCode = 1;
std::atomic<bool> Guarded = false;
LPTOP_LEVEL_EXCEPTION_FILTER CrashBefore = nullptr;
std::terminate_handler UncaughtBefore = nullptr;

void WriteError(const char *aText) noexcept {
    DWORD Put = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), aText, DWORD(std::strlen(aText)), &Put, nullptr);
}

[[noreturn]] void End(const char *aWords) noexcept {
    WriteError(Program);
    WriteError(": ");
    WriteError(aWords);
    WriteError("\n");
    TerminateProcess(GetCurrentProcess(), UINT(ExitCode));
    ExitProcess(UINT(ExitCode));
}

[[noreturn]] void OnUncaught() noexcept {
    try {
        if (const std::exception_ptr Current = std::current_exception())
            std::rethrow_exception(Current);
    } catch (const std::bad_alloc &) {
        End(Line);
    } catch (const std::exception &E) {
        End(E.what());
    } catch (...) {
    }
    End("failed: unexpected error");
}

// A failed malloc leaves ENOMEM behind; a container that wrote through the
// null pointer it got crashes right after, on the same thread, before
// anything else sets errno. Any other crash goes to the filter there was.
LONG WINAPI OnCrash(EXCEPTION_POINTERS *aCrash) {
    if (aCrash->ExceptionRecord->ExceptionCode == EXCEPTION_ACCESS_VIOLATION && errno == ENOMEM)
        End(Line);
    return CrashBefore ? CrashBefore(aCrash) : EXCEPTION_CONTINUE_SEARCH;
}

} // namespace

void EndOnMemoryFailures(const char *aProgram, const char *aLine, int aExitCode) noexcept {
    Program = aProgram;
    Line = aLine;
    ExitCode = aExitCode;
    if (Guarded.exchange(true))
        return;
    UncaughtBefore = std::set_terminate(OnUncaught);
    CrashBefore = SetUnhandledExceptionFilter(OnCrash);
}

void StopEndingOnMemoryFailures() noexcept {
    if (!Guarded.exchange(false))
        return;
    std::set_terminate(UncaughtBefore);
    SetUnhandledExceptionFilter(CrashBefore);
}

void EndWithLine(const char *aProgram, const char *aLine, int aExitCode) noexcept {
    Program = aProgram;
    ExitCode = aExitCode;
    End(aLine);
}

void GuardStartUp(const char *aProgram) noexcept {
    EndOnMemoryFailures(aProgram, "out of memory while starting; nothing was read or written", 1);
}

THandleProblem HoldClosedStandardHandles() noexcept {
    for (int Handle = 0; Handle <= 2; ++Handle) {
        if (_get_osfhandle(Handle) == -1) {
            // Held by NUL, the wrong way round: a write to a closed standard
            // output still fails.
            const int Held = _open("NUL", Handle == 0 ? _O_WRONLY : _O_RDONLY);
            if (Held < 0)
                return THandleProblem{Handle, errno, false};
            if (Held != Handle) {
                const bool Moved = _dup2(Held, Handle) == 0;
                const int Error = errno;
                _close(Held);
                if (!Moved)
                    return THandleProblem{Handle, Error, false};
            }
        }
        // Bytes as they are: the C runtime's text mode would turn every LF of
        // a library written to standard output into CR LF, and end standard
        // input at its first Ctrl+Z.
        _setmode(Handle, _O_BINARY);
    }
    return THandleProblem{};
}
