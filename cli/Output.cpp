// SPDX-License-Identifier: MIT
#include "Output.h"

#include <QCoreApplication>

#include <cerrno>
#include <cstdio>

#include "CliCommands.h"
#include "io/NativePath.h"
#include "io/SystemCalls.h"

namespace {

int OutputError = 0; // errno of the first failed write to standard output

} // namespace

void WriteOut(const QByteArray &aBytes) {
    if (std::fwrite(aBytes.constData(), 1, size_t(aBytes.size()), stdout) !=
            size_t(aBytes.size()) &&
        OutputError == 0)
        OutputError = errno ? errno : EIO;
}

void PrintOut(const QString &aText) {
    WriteOut(aText.toLocal8Bit());
}

void PrintError(const QString &aLine) {
    std::fflush(stdout);
    const QByteArray Line = (QCoreApplication::applicationName() + QStringLiteral(": ") +
                             EscapeForDisplay(aLine) + u'\n')
                                .toLocal8Bit();
    std::fwrite(Line.constData(), 1, size_t(Line.size()), stderr);
}

int FinishStandardOutput(int aExitCode) {
    errno = 0;
    if (std::fflush(stdout) != 0 && OutputError == 0)
        OutputError = errno ? errno : EIO;
    if (OutputError == 0)
        return aExitCode;
    // A reader that went away is not worth a message, as with other tools.
    if (OutputError != EPIPE)
        PrintError(QStringLiteral("standard output: ") + SystemErrorText(OutputError));
    return ExitFailure;
}
