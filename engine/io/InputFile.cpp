// SPDX-License-Identifier: MIT
#include "InputFile.h"

#include <cerrno>

#include <unistd.h>

#include "io/NativePath.h"

qint64 ReadSome(int aHandle, char *aData, qint64 aSize, qint64 aOffset) {
    qint64 Got = 0;
    while (Got < aSize) {
        const ssize_t Now =
            ::pread(aHandle, aData + Got, size_t(aSize - Got), off_t(aOffset + Got));
        if (Now < 0 && errno == EINTR)
            continue;
        if (Now < 0)
            return -1;
        if (Now == 0)
            break;
        Got += Now;
    }
    return Got;
}

namespace {

bool SameTime(const timespec &A, const timespec &B) {
    return A.tv_sec == B.tv_sec && A.tv_nsec == B.tv_nsec;
}

} // namespace

TInputFile::TInputFile(int aHandle, const QString &aPath) : FileHandle(aHandle), FilePath(aPath) {
    if (::fstat(FileHandle, &Loaded) != 0)
        Loaded = {};
}

TInputFile::~TInputFile() {
    ::close(FileHandle);
}

bool TInputFile::IsFile(const struct stat &aStatus) const {
    return aStatus.st_dev == Loaded.st_dev && aStatus.st_ino == Loaded.st_ino;
}

bool TInputFile::IsUnchanged() const {
    struct stat Now {};
    if (::fstat(FileHandle, &Now) != 0 || !IsFile(Now) || Now.st_size != Loaded.st_size ||
        !SameTime(Now.st_mtim, Loaded.st_mtim) || !SameTime(Now.st_ctim, Loaded.st_ctim))
        return false;
    if (!CheckPath)
        return true;
    struct stat Named {};
    return ::stat(NativeFromPath(FilePath).constData(), &Named) == 0 && IsFile(Named);
}

void TInputFile::KeepOpenFileOnly() {
    // Replacing the name unlinked the old file, which changed its ctime.
    ::fstat(FileHandle, &Loaded);
    CheckPath = false;
}

bool TInputFile::ReadAt(char *aData, qint64 aSize, qint64 aOffset) const {
    return ReadSome(FileHandle, aData, aSize, aOffset) == aSize;
}

QString ChangedWhileMerging(const TInputFile &aInput) {
    return QStringLiteral("%1 changed while it was being merged").arg(aInput.Path());
}
