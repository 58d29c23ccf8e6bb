// SPDX-License-Identifier: MIT
// What kivmerge-cli prints: stdout and stderr, one way for every command.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Writes to stdout and stderr; stderr lines are prefixed with the program name
// and escaped (see EscapeForDisplay). A failed write to stdout is remembered.
void WriteOut(const QByteArray &aBytes);
void PrintOut(const QString &aText);
void PrintError(const QString &aLine);
// Flushes stdout; a failed write turns aExitCode into a failure, with a message.
int FinishStandardOutput(int aExitCode);

// The position in aInputs of the first that is the very file standard output
// writes into (the same device and inode, as cat checks), -1 if none: what
// goes to standard output would be written into an input while it is read.
// Only a regular file counts: a terminal, a pipe or /dev/null is no input's
// content. An input "-" is standard input.
qsizetype InputThatIsStandardOutput(const QStringList &aInputs);
// Refuses, with a message, a run whose standard output is one of aInputs;
// true when refused.
bool RefuseStandardOutputAmong(const QStringList &aInputs);
