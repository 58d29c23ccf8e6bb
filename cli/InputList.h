// SPDX-License-Identifier: MIT
// merge --files-from: the names of inputs read from a file or from standard
// input, one a line or, with --null, ended by NUL bytes as find -print0 and
// xargs -0 write them. Names are bytes, as on the command line.
#pragma once

#include <QString>
#include <QStringList>

#include <stdexcept>

// A list that cannot be read or is too long; nothing was merged.
class TInputListError : public std::runtime_error {
public:
    explicit TInputListError(const QString &aMessage)
        : std::runtime_error(aMessage.toStdString()), Message(aMessage) {}
    QString message() const { return Message; }

private:
    QString Message;
};

// "-" among a command's inputs is standard input, read through this name
// (a pipe's bytes as a pipe's, a file's as that file's) and shown as "-";
// a name "-" in a list is the file of that name.
extern const QString StandardInputName;
// An input given as "-" is read at most once a run, and never from a terminal.
bool IsStandardInput(const QString &aInput);

// Bounds on what the lists of one run may hold, so that a runaway pipe fills
// an error message instead of the memory.
constexpr qint64 InputListMaxBytes = qint64(64) << 20;
constexpr qsizetype InputListMaxNames = 1 << 20;
constexpr qsizetype InputNameMaxBytes = 4096;

class TInputListReader {
public:
    explicit TInputListReader(bool aNullSeparated) : Separator(aNullSeparated ? '\0' : '\n') {}
    // Appends the names that aPath ("-": standard input) holds to aInputs;
    // empty names are skipped.
    void Read(const QString &aPath, QStringList &aInputs);

private:
    char Separator;
    qint64 BytesRead = 0; // over every list of the run
    qsizetype Names = 0;
};
