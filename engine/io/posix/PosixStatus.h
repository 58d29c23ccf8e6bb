// SPDX-License-Identifier: MIT
// struct stat turned into io/'s own TFileStatus; for io/posix/ alone.
#pragma once

#include <sys/stat.h>

#include "io/FileStatus.h"

// Turns a stat result into io/'s own types, StatusFrom filling the whole through the other three;
// device and inode go together because an inode number is unique only within its file system.
inline TFileIdentity IdentityOf(const struct stat &aStatus) {
    return TFileIdentity{quint64(aStatus.st_dev), quint64(aStatus.st_ino)};
}

// A symbolic link is seen here only after lstat or a no-follow call, since stat reports what it
// points to.
inline TFileKind KindOfMode(mode_t aMode) {
    if (S_ISREG(aMode))
        return TFileKind::Regular;
    if (S_ISDIR(aMode))
        return TFileKind::Directory;
    if (S_ISLNK(aMode))
        return TFileKind::SymbolicLink;
    if (S_ISCHR(aMode))
        return TFileKind::CharacterDevice;
    if (S_ISBLK(aMode))
        return TFileKind::BlockDevice;
    if (S_ISFIFO(aMode))
        return TFileKind::NamedPipe;
    if (S_ISSOCK(aMode))
        return TFileKind::Socket;
    return TFileKind::Other;
}

inline TFileTime TimeOf(const struct timespec &aTime) {
    return TFileTime{qint64(aTime.tv_sec), qint64(aTime.tv_nsec)};
}

inline TFileStatus StatusFrom(const struct stat &aStatus) {
    TFileStatus Status;
    Status.Kind = KindOfMode(aStatus.st_mode);
    Status.Size = qint64(aStatus.st_size);
    Status.Identity = IdentityOf(aStatus);
    Status.Modified = TimeOf(aStatus.st_mtim);
    // Moves on a chmod or a new hard link too, which leave Modified alone.
    Status.Changed = TimeOf(aStatus.st_ctim);
    // Drops the file type, already in Kind: 0104755 becomes 04755, set-user bit kept.
    Status.Mode = unsigned(aStatus.st_mode & 07777);
    Status.Owner = unsigned(aStatus.st_uid);
    Status.Group = unsigned(aStatus.st_gid);
    Status.Links = quint64(aStatus.st_nlink);
    return Status;
}
