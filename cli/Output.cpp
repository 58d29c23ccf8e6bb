// SPDX-License-Identifier: MIT
#include "Output.h"

#include <QCoreApplication>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "ExitCodes.h"
#include "io/NativePath.h"
#include "io/SystemCalls.h"

namespace {

int OutputError = 0; // errno of the first failed write to standard output
int OutputFailureCode = ExitFailure;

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

QString QuotedName(const QString &aName) {
    static const QString Special = QStringLiteral(" !\"$&'()*;<=>?[\\]^`{|}");
    bool Plain = !aName.isEmpty() && !aName.startsWith(u'#') && !aName.startsWith(u'~') &&
                 EscapeForDisplay(aName) == aName;
    for (qsizetype I = 0; Plain && I < aName.size(); ++I)
        Plain = !Special.contains(aName[I]);
    if (Plain)
        return aName;
    const QChar Quote = aName.contains(u'\'') ? u'"' : u'\'';
    return Quote + aName + Quote;
}

QString ErrorText(const TEngineFault &aFault) {
    TEngineFault Quoted = aFault;
    if (!Quoted.Path.isEmpty())
        Quoted.Path = QuotedName(Quoted.Path);
    return EngineErrorText(Quoted);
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
    return OutputFailureCode;
}

void SetStandardOutputFailureCode(int aCode) {
    OutputFailureCode = aCode;
}

qsizetype InputThatIsStandardOutput(const QStringList &aInputs) {
    struct stat Out {};
    if (::fstat(STDOUT_FILENO, &Out) != 0 || !S_ISREG(Out.st_mode))
        return -1;
    for (qsizetype I = 0; I < aInputs.size(); ++I) {
        struct stat In {};
        const int Found = aInputs[I] == QLatin1String("-")
                              ? ::fstat(STDIN_FILENO, &In)
                              : ::stat(NativeFromPath(aInputs[I]).constData(), &In);
        if (Found == 0 && In.st_dev == Out.st_dev && In.st_ino == Out.st_ino)
            return I;
    }
    return -1;
}

bool RefuseStandardOutputAmong(const QStringList &aInputs) {
    const qsizetype Input = InputThatIsStandardOutput(aInputs);
    if (Input < 0)
        return false;
    PrintError(QuotedName(aInputs[Input]) +
               QStringLiteral(": input file is standard output; it would be written while it is "
                              "read, so nothing was done"));
    return true;
}
