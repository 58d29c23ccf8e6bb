// SPDX-License-Identifier: MIT
#include "Output.h"

#include <QCoreApplication>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>

#include "ExitCodes.h"
#include "io/FileFacts.h"
#include "io/NativePath.h"
#include "io/StandardStreams.h"
#include "io/SystemCalls.h"

namespace {

// Buffers a command's report on standard output, prints its messages on standard error, and turns
// failures into exit codes. A failed write does not stop the run: its errno waits in OutputError
// until FinishStandardOutput flushes, reports it and picks the code, so that call belongs after
// the last WriteOut or PrintOut. SetLibraryWritten changes what later errors mean: from then on
// they say that the library was written and give ExitReportLost.
int OutputError = 0; // errno of the first failed write to standard output
int OutputFailureCode = ExitFailure;
QString WrittenOutput;
bool Written = false;

// A line on stderr that allocates nothing, for when memory ran out.
void WriteFixedError(const char *aLine) noexcept {
    std::fflush(stdout);
    WriteToStandardError(aLine, std::strlen(aLine));
}

QString WrittenButNotReported(const QString &aReason) {
    const QString Output = WrittenOutput == QLatin1String("-") ? QStringLiteral("standard output")
                                                               : QuotedName(WrittenOutput);
    return QStringLiteral("the library was written to ") + Output +
           QStringLiteral(", but its report could not be printed: ") + aReason;
}

} // namespace

void WriteOut(const QByteArray &aBytes) {
    // stdout may buffer, so a full count here does not prove that the bytes arrived; the flush in
    // FinishStandardOutput finds the rest. A later failure does not replace the first errno.
    if (std::fwrite(aBytes.constData(), 1, size_t(aBytes.size()), stdout) !=
            size_t(aBytes.size()) &&
        OutputError == 0)
        OutputError = errno ? errno : EIO;
}

void PrintOut(const QString &aText) {
    WriteOut(aText.toLocal8Bit());
}

void PrintError(const QString &aLine) {
    // What was printed so far goes out first, so that the message follows it where both streams
    // share a terminal or file.
    std::fflush(stdout);
    // Named as it is known, also before the application object exists.
    const QByteArray Line =
        (QStringLiteral("kivmerge-cli: ") + EscapeForDisplay(aLine) + u'\n').toLocal8Bit();
    std::fwrite(Line.constData(), 1, size_t(Line.size()), stderr);
}

QString QuotedName(const QString &aName) {
    static const QString Special = QStringLiteral(" !\"$&'()*;<=>?[\\]^`{|}");
    // # and ~ count only at the start: a#b stays plain, #a is quoted. An empty name is not plain
    // and shows as ''.
    bool Plain = !aName.isEmpty() && !aName.startsWith(u'#') && !aName.startsWith(u'~') &&
                 EscapeForDisplay(aName) == aName;
    for (qsizetype I = 0; Plain && I < aName.size(); ++I)
        Plain = !Special.contains(aName[I]);
    if (Plain)
        return aName;
    const QChar Quote = aName.contains(u'\'') ? u'"' : u'\'';
    return Quote + aName + Quote;
}

const QString StandardOutputName = QStringLiteral("/dev/stdout");

QString ErrorText(const TEngineFault &aFault) {
    // A copy, so that the caller's fault keeps its raw path. An empty path stays empty, as
    // QuotedName would turn it into ''.
    TEngineFault Quoted = aFault;
    if (Quoted.Path == StandardOutputName)
        Quoted.Path = QStringLiteral("standard output");
    else if (!Quoted.Path.isEmpty())
        Quoted.Path = QuotedName(Quoted.Path);
    return EngineErrorText(Quoted);
}

int FinishStandardOutput(int aExitCode) {
    // Cleared so that a stale errno is not taken for the flush's own; a failure that sets none
    // counts as EIO.
    errno = 0;
    if (std::fflush(stdout) != 0 && OutputError == 0)
        OutputError = errno ? errno : EIO;
    if (OutputError == 0)
        return aExitCode;
    const int Error = std::exchange(OutputError, 0); // said once
    const QString Reason = QStringLiteral("standard output: ") + SystemErrorText(Error);
    // Tested before EPIPE: once the library is written, even a reader that went away is reported,
    // and the code is ExitReportLost, not OutputFailureCode.
    if (Written)
        return EndWithError(Reason);
    // A reader that went away is not worth a message, as with other tools.
    if (Error != EPIPE)
        PrintError(Reason);
    return OutputFailureCode;
}

void SetStandardOutputFailureCode(int aCode) {
    OutputFailureCode = aCode;
}

void SetLibraryWritten(const QString &aOutput) {
    WrittenOutput = aOutput;
    Written = true;
}

bool LibraryWritten() {
    return Written;
}

int EndWithError(const QString &aReason) {
    if (!Written) {
        PrintError(aReason);
        return ExitFailure;
    }
    PrintError(WrittenButNotReported(aReason));
    return ExitReportLost;
}

int EndOutOfMemory() noexcept {
    // Building the message allocates and may throw again; escaping a noexcept function, that would
    // terminate the program without an exit code.
    try {
        return EndWithError(QStringLiteral("out of memory"));
    } catch (...) {
        WriteFixedError(Written ? "kivmerge-cli: the library was written, but its report could "
                                  "not be printed: out of memory\n"
                                : "kivmerge-cli: out of memory\n");
        return Written ? ExitReportLost : ExitFailure;
    }
}

qsizetype InputThatIsStandardOutput(const QStringList &aInputs) {
    const std::optional<TFileIdentity> Out = RegularFileOf(stdout);
    if (!Out)
        return -1;
    for (qsizetype I = 0; I < aInputs.size(); ++I) {
        if (aInputs[I] == QLatin1String("-")) {
            // Out holds a value here, so a stdin that is no regular file compares unequal.
            if (RegularFileOf(stdin) == Out)
                return I;
            continue;
        }
        const TFileFacts In = FactsOfPath(aInputs[I]);
        if (In.Exists() && In.Identity == *Out)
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
