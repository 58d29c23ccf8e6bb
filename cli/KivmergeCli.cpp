// SPDX-License-Identifier: MIT
// kivmerge-cli: the library merge for scripts and batch work, and a look
// inside a library.
#include <QCoreApplication>

#include <cstdio>
#include <exception>
#include <new>
#include <optional>

#include "CliCommands.h"
#include "EngineErrors.h"
#include "ErrnoText.h"
#include "ExitCodes.h"
#include "InputList.h"
#include "KivmergeVersion.h"
#include "Output.h"
#include "StopSignals.h"
#include "io/HeapTuning.h"
#include "io/InputFile.h"
#include "io/NativePath.h"
#include "io/StartUpGuard.h"

namespace {

// Before every static object of the program, which may find no memory.
__attribute__((constructor(101))) void GuardProgramStartUp() {
    GuardStartUp("kivmerge-cli");
}

const char *const HandleNames[] = {"standard input", "standard output", "standard error"};

// A standard handle that can be neither looked at nor held by /dev/null
// ends the program before it starts, saying which and why.
bool StandardHandlesHeld() {
    const THandleProblem Problem = HoldClosedStandardHandles();
    if (Problem.Handle < 0)
        return true;
    const QByteArray Reason = SystemErrorText(Problem.Error).toLocal8Bit();
    std::fprintf(stderr,
                 Problem.LookFailed ? "kivmerge-cli: %s cannot be looked at: %s\n"
                                    : "kivmerge-cli: %s is closed, and /dev/null cannot take "
                                      "its place: %s\n",
                 HandleNames[Problem.Handle], Reason.constData());
    return false;
}

// The program's work and what ends it; a handler that finds no memory for
// its message throws on to main.
int RunProgram(std::optional<QCoreApplication> &aApp, int &argc, char *argv[]) {
    try {
        // GLib's main loop, which Qt takes where GLib is installed, ends the
        // program when an allocation fails; Qt's own serves a command line.
        qputenv("QT_NO_GLIB", "1");
        aApp.emplace(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("kivmerge-cli"));
        QCoreApplication::setApplicationVersion(QStringLiteral(KIVMERGE_VERSION));
        // File names are taken as the bytes given, whatever their encoding.
        return RunCli(ArgumentsFromNative(argc, argv));
    } catch (const TUsageError &E) {
        PrintError(E.message());
        const QByteArray Help = E.help().toLocal8Bit();
        std::fwrite(Help.constData(), 1, size_t(Help.size()), stderr);
        return ExitUsage;
    } catch (const TInputListError &E) {
        PrintError(E.message());
    } catch (const TEngineError &E) {
        // Engine messages already name the file and the reason.
        return EndWithError(ErrorText(E.Fault()));
    } catch (const std::bad_alloc &) {
        return EndOutOfMemory();
    } catch (const std::exception &E) {
        return EndWithError(QString::fromLocal8Bit(E.what()));
    }
    return ExitFailure;
}

} // namespace

int main(int argc, char *argv[]) {
    TuneHeapForLargeLibraries();
    RaiseOpenFileLimit();
    if (!StandardHandlesHeld())
        return ExitFailure;
    InstallSignalHandlers();
    std::optional<QCoreApplication> App;
    int Result = ExitFailure;
    int Exit = ExitFailure;
    try {
        Result = RunProgram(App, argc, argv);
        Exit = FinishStandardOutput(Result);
    } catch (const std::bad_alloc &) {
        Exit = EndOutOfMemory();
    }
    if (LibraryWritten())
        SetWrittenExitCode(Exit);
    // Only once standard output is flushed: the signal leaves no buffer to flush.
    EndIfStopped(Result);
    return Exit;
}
