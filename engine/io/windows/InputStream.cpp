// SPDX-License-Identifier: MIT
#include "io/InputStream.h"

#include "io/windows/WindowsCalls.h"

#include <algorithm>
#include <cerrno>

#include "io/SystemCalls.h"

// Reads a system handle as an unbuffered, read-only Qt stream that owns the handle and closes it
// when destroyed. Each read first waits for bytes, then gives their count, 0 at the end or -1 on
// failure.
TInputStream::TInputStream(TSystemHandle aHandle) : Handle(aHandle) {
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

TInputStream::~TInputStream() {
    CloseHandle(AsHandle(Handle));
}

qint64 TInputStream::readData(char *aData, qint64 aSize) {
    if (WaitReadable(Handle)) {
        DWORD Got = 0;
        // ReadFile counts in 32 bits: a larger request is cut to 1 GiB and comes back short.
        const DWORD Size = DWORD(std::min<qint64>(aSize, qint64(1) << 30));
        if (CallEndedByStops(
                [&] { return ReadFile(AsHandle(Handle), aData, Size, &Got, nullptr); }))
            return Got;
        // The writer closed its end: that is the end of the stream.
        if (GetLastError() == ERROR_BROKEN_PIPE || GetLastError() == ERROR_HANDLE_EOF)
            return 0;
    }
    Failure = errno;
    setErrorString(Failure == ECANCELED ? QStringLiteral("stopped while waiting for its bytes")
                                        : SystemErrorText(Failure));
    return -1;
}
