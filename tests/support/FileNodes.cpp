// SPDX-License-Identifier: MIT
#include "FileNodes.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "io/NativePath.h"

namespace Fixture {

// Makes file system nodes by kind: MakeNode converts the path to native bytes once, then hands
// files to WriteNative, sockets to MakeSocket and the rest to one system call each, with any
// failure coming back as false.
bool WriteNative(const QByteArray &aPath, const QByteArray &aBytes) {
    const int Handle = ::open(aPath.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (Handle < 0)
        return false;
    // A short write counts as failure too; the partly written file stays.
    const bool Written =
        ::write(Handle, aBytes.constData(), size_t(aBytes.size())) == aBytes.size();
    // Closing comes first in the condition, so the handle is released even after a failed write.
    return ::close(Handle) == 0 && Written;
}

namespace {

bool MakeSocket(const QByteArray &aPath) {
    sockaddr_un Address{};
    Address.sun_family = AF_UNIX;
    // Keeps one byte for the terminating zero: with Linux's 108-byte sun_path, 107 bytes fit and
    // 108 are refused.
    if (size_t(aPath.size()) >= sizeof Address.sun_path)
        return false;
    std::memcpy(Address.sun_path, aPath.constData(), size_t(aPath.size()));
    const int Socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const bool Bound =
        Socket >= 0 &&
        ::bind(Socket, reinterpret_cast<const sockaddr *>(&Address), sizeof Address) == 0;
    // Closing leaves the bound name on disk as a socket node.
    if (Socket >= 0)
        ::close(Socket);
    return Bound;
}

} // namespace

bool MakeNode(const QString &aKind, const QString &aPath, const QByteArray &aContent) {
    const QByteArray Path = NativeFromPath(aPath);
    if (aKind == "regular file")
        return WriteNative(Path, aContent);
    if (aKind == "empty file")
        return WriteNative(Path, QByteArray());
    // Unlike the files above, which are truncated, an existing name makes this and the later kinds
    // fail.
    if (aKind == "named pipe")
        return ::mkfifo(Path.constData(), 0600) == 0;
    // Character devices need privilege, so ordinary users get false.
    if (aKind == "device")
        return ::mknod(Path.constData(), S_IFCHR | 0600, makedev(1, 3)) == 0;
    if (aKind == "directory")
        return ::mkdir(Path.constData(), 0700) == 0;
    if (aKind == "socket")
        return MakeSocket(Path);
    return false;
}

} // namespace Fixture
