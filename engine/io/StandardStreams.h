// SPDX-License-Identifier: MIT
// Standard input, output and error as files: which file each is, a line
// written without the C library's buffers, and a file read from its start to
// its end, standard input among them.
#pragma once

#include <QString>

#include <cstddef>
#include <cstdio>
#include <optional>

#include "io/FileIdentity.h"

// The file aStream (stdin, stdout, stderr) is open on when that is a regular
// file; none when it is a terminal, a pipe, a device such as /dev/null, or
// closed.
std::optional<TFileIdentity> RegularFileOf(std::FILE *aStream);

// Writes aSize bytes of aText to standard error in one call, allocating
// nothing and bypassing stderr's buffer; safe in a signal handler.
void WriteToStandardError(const char *aText, std::size_t aSize) noexcept;

// A file read once from its start to its end: one opened by the exact bytes
// of its name, or standard input.
class TSequentialFile {
public:
    // Standard input, until Open; it is left open.
    TSequentialFile();
    // Closes the file Open opened.
    ~TSequentialFile();
    TSequentialFile(const TSequentialFile &) = delete;
    TSequentialFile &operator=(const TSequentialFile &) = delete;

    // Opens aPath for reading instead; false, with errno, when it cannot.
    bool Open(const QString &aPath);
    // Up to aSize bytes into aData, read again when a signal interrupts the
    // read: their count, 0 at the end, -1 with errno on failure.
    qint64 Read(char *aData, qint64 aSize);

private:
    qintptr Handle;
    bool Opened = false;
};
