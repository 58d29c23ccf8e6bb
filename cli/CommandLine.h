// SPDX-License-Identifier: MIT
// The command line of every command: usage errors, help, the code page.
#pragma once

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QString>
#include <QStringList>

extern const QString ExitCodesText;
extern const QCommandLineOption CodePageOption;

QString HelpText(const QCommandLineParser &aParser);
// aCommand is empty for the program itself.
[[noreturn]] void ThrowUsage(const QString &aMessage, const QCommandLineParser &aParser,
                             const QString &aCommand);
// Help and version are answered here; anything the parser rejects is a usage error.
// Returns false when the command has been answered and there is nothing left to do.
bool ParseCommandLine(QCommandLineParser &aParser, const QStringList &aArguments,
                      const QString &aCommand);
void ApplyCodePage(const QCommandLineParser &aParser, const QString &aCommand);
