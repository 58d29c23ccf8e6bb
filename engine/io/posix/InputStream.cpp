// SPDX-License-Identifier: MIT
#include "io/InputStream.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "io/SystemCalls.h"

TInputStream::TInputStream(int aHandle) : Handle(aHandle) {
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

TInputStream::~TInputStream() {
    ::close(Handle);
}

qint64 TInputStream::readData(char *aData, qint64 aSize) {
    for (;;) {
        if (!WaitReadable(Handle)) {
            Failure = ECANCELED;
            setErrorString(QStringLiteral("stopped while waiting for its bytes"));
            return -1;
        }
        const ssize_t Got = ::read(Handle, aData, size_t(std::min<qint64>(aSize, SSIZE_MAX)));
        if (Got >= 0)
            return Got;
        // A signal, or a device that said it was ready when it was not: wait again.
        if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) {
            Failure = errno;
            setErrorString(SystemErrorText(errno));
            return -1;
        }
    }
}
