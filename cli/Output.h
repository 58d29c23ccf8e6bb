// SPDX-License-Identifier: MIT
// What kivmerge-cli prints: stdout and stderr, one way for every command.
#pragma once

#include <QByteArray>
#include <QString>

// Writes to stdout and stderr; stderr lines are prefixed with the program name
// and escaped (see EscapeForDisplay). A failed write to stdout is remembered.
void WriteOut(const QByteArray &aBytes);
void PrintOut(const QString &aText);
void PrintError(const QString &aLine);
// Flushes stdout; a failed write turns aExitCode into a failure, with a message.
int FinishStandardOutput(int aExitCode);
