// SPDX-License-Identifier: MIT
// What a look at a file's name finds, without opening the file (a FIFO or a
// device would wait for a partner or answer back): enough for a front end to
// tell that the file changed, was replaced or went away since it last looked.
#pragma once

#include <QString>

#include "io/FileIdentity.h"

struct TFileFacts {
    int Errno = 0; // why the name names no file, 0 when it does
    bool Regular = false;
    qint64 Size = -1;
    TFileIdentity Identity;
    qint64 ModifiedNs = 0;
    qint64 ChangedNs = 0; // the inode's change: a rewrite that kept the times shows here

    bool Exists() const { return Errno == 0; }
    bool operator==(const TFileFacts &) const = default;
};

// A look at the path's exact bytes that follows symbolic links (POSIX stat(2)).
TFileFacts FactsOfPath(const QString &aPath);

// aPath made absolute against the working folder, byte for byte: neither the
// folder's name nor aPath need be UTF-8 (see NativePath.h). An absolute path
// comes back as it is.
QString AbsolutePath(const QString &aPath);
