// SPDX-License-Identifier: MIT
// What the system says of a file, as io/ passes it on: only what the engine
// looks at, in types of its own (POSIX's struct stat stays in io/posix/).
#pragma once

#include <QtGlobal>

#include "io/FileIdentity.h"

enum class TFileKind : quint8 {
    Regular,
    Directory,
    SymbolicLink, // only from a look that does not follow links
    CharacterDevice,
    BlockDevice,
    NamedPipe,
    Socket,
    Other,
};

// A time as the system keeps it: seconds since 1970 and the nanoseconds
// after them, compared exactly.
struct TFileTime {
    qint64 Seconds = 0;
    qint64 Nanoseconds = 0;
    bool operator==(const TFileTime &) const = default;
};

struct TFileStatus {
    TFileKind Kind = TFileKind::Other;
    qint64 Size = 0;
    TFileIdentity Identity;
    TFileTime Modified;
    // The inode's change (POSIX ctime; on Windows the change time of
    // FILE_BASIC_INFO): a rewrite that kept the modification time shows here.
    TFileTime Changed;
    unsigned Mode = 0;  // the permission bits, 07777 (Windows: 0666, or 0444 when read-only)
    unsigned Owner = 0; // POSIX user and group; 0 on Windows
    unsigned Group = 0;
    quint64 Links = 1; // the names the file has

    bool IsRegular() const { return Kind == TFileKind::Regular; }
    bool IsDirectory() const { return Kind == TFileKind::Directory; }
};
