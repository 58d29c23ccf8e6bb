// SPDX-License-Identifier: MIT
#include "io/StartUpGuard.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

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
struct sigaction CrashBefore {};
std::terminate_handler UncaughtBefore = nullptr;

void WriteError(const char *aText) noexcept {
    [[maybe_unused]] const ssize_t Written = ::write(STDERR_FILENO, aText, std::strlen(aText));
}

[[noreturn]] void End(const char *aWords) noexcept {
    WriteError(Program);
    WriteError(": ");
    WriteError(aWords);
    WriteError("\n");
    _exit(ExitCode);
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
// null pointer it got crashes right after, before anything else sets errno.
// Any other crash meets, when it comes again on return, the handler there
// was before, and is what it is.
extern "C" void OnCrash(int) {
    if (errno == ENOMEM)
        End(Line);
    sigaction(SIGSEGV, &CrashBefore, nullptr);
}

} // namespace

void EndOnMemoryFailures(const char *aProgram, const char *aLine, int aExitCode) noexcept {
    Program = aProgram;
    Line = aLine;
    ExitCode = aExitCode;
    if (Guarded.exchange(true))
        return;
    UncaughtBefore = std::set_terminate(OnUncaught);
    struct sigaction Action {};
    Action.sa_handler = OnCrash;
    sigemptyset(&Action.sa_mask);
    sigaction(SIGSEGV, &Action, &CrashBefore);
}

void StopEndingOnMemoryFailures() noexcept {
    if (!Guarded.exchange(false))
        return;
    std::set_terminate(UncaughtBefore);
    sigaction(SIGSEGV, &CrashBefore, nullptr);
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
    for (int Handle = STDIN_FILENO; Handle <= STDERR_FILENO; ++Handle) {
        if (::fcntl(Handle, F_GETFD) >= 0)
            continue;
        if (errno != EBADF)
            return THandleProblem{Handle, errno, true};
        const int Held = ::open("/dev/null", Handle == STDIN_FILENO ? O_WRONLY : O_RDONLY);
        if (Held == Handle)
            continue;
        const int Error = Held < 0 ? errno : EBADF;
        if (Held >= 0)
            ::close(Held);
        return THandleProblem{Handle, Error, false};
    }
    return THandleProblem{};
}
