// SPDX-License-Identifier: MIT
// kivmerge-cli: the library merge for scripts and batch work, and a look
// inside a library.
#include <QCoreApplication>

#include <fcntl.h>
#include <unistd.h>

#include <exception>
#include <new>

#include "CliCommands.h"
#include "EngineErrors.h"
#include "ExitCodes.h"
#include "InputList.h"
#include "KivmergeVersion.h"
#include "Output.h"
#include "StopSignals.h"
#include "io/HeapTuning.h"
#include "io/InputFile.h"
#include "io/NativePath.h"

namespace {

// A standard handle that was closed would be reused by the next file opened,
// and a report printed to it would land in that file. It is held by
// /dev/null instead, opened the wrong way round, so that writing to a closed
// standard output still fails as it should.
void HoldClosedStandardHandles() {
    for (int Handle = STDIN_FILENO; Handle <= STDERR_FILENO; ++Handle)
        if (fcntl(Handle, F_GETFD) < 0 &&
            open("/dev/null", Handle == STDIN_FILENO ? O_WRONLY : O_RDONLY) != Handle)
            _exit(ExitFailure);
}

} // namespace

int main(int argc, char *argv[]) {
    TuneHeapForLargeLibraries();
    RaiseOpenFileLimit();
    HoldClosedStandardHandles();
    InstallSignalHandlers();
    QCoreApplication App(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kivmerge-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(KIVMERGE_VERSION));
    int Result = ExitFailure;
    try {
        // File names are taken as the bytes given, whatever their encoding.
        Result = RunCli(ArgumentsFromNative(argc, argv));
    } catch (const TUsageError &E) {
        PrintError(E.message());
        const QByteArray Help = E.help().toLocal8Bit();
        std::fwrite(Help.constData(), 1, size_t(Help.size()), stderr);
        Result = ExitUsage;
    } catch (const TInputListError &E) {
        PrintError(E.message());
    } catch (const TEngineError &E) {
        // Engine messages already name the file and the reason.
        PrintError(ErrorText(E.Fault()));
    } catch (const std::bad_alloc &) {
        PrintError(QStringLiteral("out of memory"));
    } catch (const std::exception &E) {
        PrintError(QString::fromLocal8Bit(E.what()));
    }
    const int Exit = FinishStandardOutput(Result);
    // Only once standard output is flushed: the signal leaves no buffer to flush.
    EndIfStopped(Result);
    return Exit;
}
