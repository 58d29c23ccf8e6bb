// SPDX-License-Identifier: MIT
// Files opened by the exact bytes of their names (NativePath.h), on POSIX.
#include "io/NativePath.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "io/SystemCalls.h"

int OpenNativePath(const QString &aPath, int aFlags, unsigned aMode) {
    QByteArray Bytes;
    if (!NativeBytesOf(aPath, Bytes)) {
        errno = EILSEQ;
        return -1;
    }
    return OpenNativePath(Bytes, aFlags, aMode);
}

int OpenNativePath(const QByteArray &aBytes, int aFlags, unsigned aMode) {
    // A NUL would end the name early: the file opened would be another one.
    if (aBytes.contains('\0')) {
        errno = EILSEQ;
        return -1;
    }
    if (aBytes.isEmpty()) {
        errno = ENOENT;
        return -1;
    }
    return RetryOnInterrupt([&] { return ::open(aBytes.constData(), aFlags | O_CLOEXEC, aMode); });
}

bool TNativeFile::open(OpenMode aMode) {
    if ((aMode & ReadWrite) != ReadOnly) {
        setErrorString(QStringLiteral("only reading is supported"));
        return false;
    }
    const int Handle = OpenNativePath(Path, O_RDONLY);
    if (Handle < 0) {
        setErrorString(SystemErrorText(errno));
        return false;
    }
    if (!QFile::open(Handle, aMode, AutoCloseHandle)) {
        ::close(Handle);
        return false;
    }
    return true;
}
