// SPDX-License-Identifier: MIT
#include "InputFile.h"

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

#include "io/FileStatus.h"
#include "io/NativePath.h"
#include "io/SystemCalls.h"

qint64 ReadSome(int aHandle, char *aData, qint64 aSize, qint64 aOffset) {
    qint64 Got = 0;
    while (Got < aSize) {
        const ssize_t Now = RetryOnInterrupt([&] {
            return ::pread(aHandle, aData + Got, size_t(aSize - Got), off_t(aOffset + Got));
        });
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

bool TInputFile::IsFile(const TFileIdentity &aFile) const {
    return aFile == IdentityOf(Loaded);
}

bool TInputFile::IsUnchanged() const {
    struct stat Now {};
    if (::fstat(FileHandle, &Now) != 0 || !IsFile(IdentityOf(Now)) ||
        Now.st_size != Loaded.st_size || !SameTime(Now.st_mtim, Loaded.st_mtim) ||
        !SameTime(Now.st_ctim, Loaded.st_ctim))
        return false;
    if (!CheckPath)
        return true;
    struct stat Named {};
    return ::stat(NativeFromPath(FilePath).constData(), &Named) == 0 && IsFile(IdentityOf(Named));
}

void TInputFile::KeepOpenFileOnly() {
    // Replacing the name unlinked the old file, which changed its ctime.
    ::fstat(FileHandle, &Loaded);
    CheckPath = false;
}

bool TInputFile::ReadAt(char *aData, qint64 aSize, qint64 aOffset) const {
    return ReadSome(FileHandle, aData, aSize, aOffset) == aSize;
}

TEngineFault ChangedWhileMerging(const TInputFile &aInput) {
    return TEngineFault{.Kind = TErrorKind::ChangedWhileMerging, .Path = aInput.Path()};
}

TOpenedInput OpenInput(const QString &aFile, bool aRegularOnly) {
    TOpenedInput Opened;
    // A FIFO would hold the open until a writer came, a device could
    // stream forever: a front end that must never wait reads regular files only.
    if (aRegularOnly) {
        struct stat Named {};
        if (::stat(NativeFromPath(aFile).constData(), &Named) == 0 && !S_ISREG(Named.st_mode)) {
            Opened.Error = S_ISDIR(Named.st_mode) ? QStringLiteral("is a folder")
                                                  : QStringLiteral("is not a regular file");
            return Opened;
        }
    }
    auto File = std::make_unique<TNativeFile>(aFile);
    if (!File->open(QIODevice::ReadOnly)) {
        Opened.Error = File->errorString();
        return Opened;
    }
    struct stat Status {};
    if (::fstat(File->handle(), &Status) != 0 || !S_ISREG(Status.st_mode)) {
        Opened.Stream = std::move(File);
        return Opened;
    }
    const int Handle = ::fcntl(File->handle(), F_DUPFD_CLOEXEC, 0);
    if (Handle < 0) {
        Opened.Error = SystemErrorText(errno);
        return Opened;
    }
    Opened.File = std::make_shared<TInputFile>(Handle, aFile);
    File->close();
    return Opened;
}

qint64 RegularFileSize(const QString &aPath) {
    struct stat Info {};
    return ::stat(NativeFromPath(aPath).constData(), &Info) == 0 && S_ISREG(Info.st_mode)
               ? std::max<qint64>(Info.st_size, 0)
               : 0;
}
