// SPDX-License-Identifier: MIT
// How kivmerge-cli ends: its exit codes, and the error a bad command line
// throws for main to print with the command's usage.
#pragma once

#include <QString>

#include <stdexcept>

// Scripts rely on these values.
enum TExitCode {
    ExitSuccess = 0,
    ExitFailure = 1,  // nothing written
    ExitUsage = 2,    // bad command line, nothing written
    ExitWarnings = 3, // done, but inputs were skipped or items lost
    // The library was written, but its report (--json, --verbose, the
    // problems on stderr) could not be printed: standard output failed, or
    // memory ran out. Written, as 0 and 3 are; 1 and 2 are not.
    ExitReportLost = 4,
};

class TUsageError : public std::runtime_error {
public:
    TUsageError(const QString &aMessage, const QString &aHelp)
        : std::runtime_error(aMessage.toStdString()), Message(aMessage), Help(aHelp) {}
    QString message() const { return Message; }
    // The usage of the command that was given, to print below the message.
    QString help() const { return Help; }

private:
    QString Message;
    QString Help;
};
