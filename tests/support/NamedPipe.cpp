// SPDX-License-Identifier: MIT
#include "NamedPipe.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace Fixture {

#ifdef _WIN32

// Makes a named pipe and plays its writing side: construction creates the pipe, a reader opens it
// by its path, and feeding blocks until that reader is there, so the two must run in different
// threads or processes. Server is -1 while there is no pipe. On Windows it holds a real handle,
// good for one feeding; on POSIX it is only a mark that the FIFO was made.
TNamedPipe::TNamedPipe(const QString &, const QString &aName)
    : Name(QStringLiteral("\\\\.\\pipe\\kivmerge-test-%1-%2")
               .arg(QCoreApplication::applicationPid())
               .arg(aName)) {
    // Outbound only, one client, blocking: a reader that opens it is
    // connected at once, and its reads wait for Feed's bytes.
    const HANDLE Handle = CreateNamedPipeW(reinterpret_cast<LPCWSTR>(Name.utf16()),
                                           PIPE_ACCESS_OUTBOUND | FILE_FLAG_FIRST_PIPE_INSTANCE,
                                           PIPE_TYPE_BYTE | PIPE_WAIT, 1, 65536, 0, 0, nullptr);
    if (Handle != INVALID_HANDLE_VALUE)
        Server = reinterpret_cast<qintptr>(Handle);
}

TNamedPipe::~TNamedPipe() {
    if (Server != -1)
        CloseHandle(reinterpret_cast<HANDLE>(Server));
}

bool TNamedPipe::Valid() const {
    return Server != -1;
}

bool TNamedPipe::Feed(const QByteArray &aBytes) {
    if (Server == -1)
        return false;
    const HANDLE Handle = reinterpret_cast<HANDLE>(Server);
    // A reader may connect before this call, which then fails with ERROR_PIPE_CONNECTED; that
    // counts as connected.
    bool Fed = ConnectNamedPipe(Handle, nullptr) || GetLastError() == ERROR_PIPE_CONNECTED;
    for (qsizetype Done = 0; Fed && Done < aBytes.size();) {
        DWORD Wrote = 0;
        Fed = WriteFile(Handle, aBytes.constData() + Done, DWORD(aBytes.size() - Done), &Wrote,
                        nullptr) &&
              Wrote > 0;
        Done += Wrote;
    }
    // Waits until the reader has taken all the bytes before the end is closed.
    if (Fed)
        FlushFileBuffers(Handle);
    CloseHandle(Handle);
    // Keeps the destructor from closing the handle again and makes a second Feed return false.
    Server = -1;
    return Fed;
}

#else

TNamedPipe::TNamedPipe(const QString &aFolder, const QString &aName)
    : Name(QDir(aFolder).filePath(aName)) {
    // Fails when the name is already taken, which leaves Server at -1.
    if (::mkfifo(QFile::encodeName(Name).constData(), 0600) == 0)
        Server = 0;
}

// No descriptor is held between calls; the FIFO itself stays in its folder.
TNamedPipe::~TNamedPipe() = default;

bool TNamedPipe::Valid() const {
    return Server == 0;
}

bool TNamedPipe::Feed(const QByteArray &aBytes) {
    const int Handle = ::open(QFile::encodeName(Name).constData(), O_WRONLY);
    if (Handle < 0)
        return false;
    bool Fed = true;
    for (qsizetype Done = 0; Fed && Done < aBytes.size();) {
        const ssize_t Wrote =
            ::write(Handle, aBytes.constData() + Done, size_t(aBytes.size() - Done));
        Fed = Wrote > 0;
        // A write may take only part, so Done advances by what was taken; a failed write's -1 must
        // not be added.
        Done += Fed ? Wrote : 0;
    }
    ::close(Handle);
    return Fed;
}

#endif

} // namespace Fixture
