// SPDX-License-Identifier: MIT
// What kivmerge-cli prints: stdout and stderr, one way for every command.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "EngineErrors.h"

// Writes to stdout and stderr; stderr lines are prefixed with the program name
// and escaped (see EscapeForDisplay). A failed write to stdout is remembered.
void WriteOut(const QByteArray &aBytes);
void PrintOut(const QString &aText);
void PrintError(const QString &aLine);
// A name in a message as GNU tools show it: as it is where it is plain,
// else in single quotes, or double ones where it holds a single quote. Plain
// is a name that a shell would take as it stands and that needs no escape: a
// blank (a leading one too), a shell's special character, a control code or
// a byte that is not UTF-8 makes it quoted. PrintError escapes it with the rest.
QString QuotedName(const QString &aName);
// The name a fault of the output "-" carries, shown as "standard output".
extern const QString StandardOutputName;
// EngineErrorText, with the file named as QuotedName names it.
QString ErrorText(const TEngineFault &aFault);

// Flushes stdout; a failed write turns aExitCode into a failure, with a
// message, or once the library is written (SetLibraryWritten) into
// ExitReportLost, with a message that says it was written.
int FinishStandardOutput(int aExitCode);
// The code a failed write to stdout gives instead of ExitFailure, for a
// command whose 1 says something else (compare: the libraries differ).
void SetStandardOutputFailureCode(int aCode);

// The library is in place at aOutput ("-": standard output). What fails
// from now on fails its report alone: the exit code and the messages say
// that the library was written.
void SetLibraryWritten(const QString &aOutput);
bool LibraryWritten();
// Prints aReason as what ended the run and returns its exit code:
// ExitFailure, or ExitReportLost once the library is written.
int EndWithError(const QString &aReason);
// The same for memory that ran out; when even the message finds no memory,
// a fixed line is written instead.
int EndOutOfMemory() noexcept;

// The position in aInputs of the first that is the very file standard output
// writes into (the same device and inode, as cat checks), -1 if none: what
// goes to standard output would be written into an input while it is read.
// Only a regular file counts: a terminal, a pipe or /dev/null is no input's
// content. An input "-" is standard input.
qsizetype InputThatIsStandardOutput(const QStringList &aInputs);
// Refuses, with a message, a run whose standard output is one of aInputs;
// true when refused.
bool RefuseStandardOutputAmong(const QStringList &aInputs);
