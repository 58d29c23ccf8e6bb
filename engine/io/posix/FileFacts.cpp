// SPDX-License-Identifier: MIT
#include "io/FileFacts.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "io/NativePath.h"
#include "io/posix/PosixStatus.h"

namespace {

// Nanoseconds since 1970 fit 64 bits from 1677 to 2262. Beyond, the count
// wraps round instead of overflowing: what it is for, telling one time of a
// file from another, still holds.
qint64 Nanoseconds(const struct timespec &aTime) {
    return qint64(quint64(aTime.tv_sec) * 1000000000u + quint64(aTime.tv_nsec));
}

} // namespace

TFileFacts FactsOfPath(const QString &aPath) {
    TFileFacts Facts;
    const QByteArray Bytes = NativeFromPath(aPath);
    struct stat Status {};
    if (Bytes.isEmpty() || Bytes.contains('\0')) {
        Facts.Errno = ENOENT;
        return Facts;
    }
    if (::stat(Bytes.constData(), &Status) != 0) {
        Facts.Errno = errno != 0 ? errno : ENOENT;
        return Facts;
    }
    Facts.Regular = S_ISREG(Status.st_mode);
    Facts.Size = qint64(Status.st_size);
    Facts.Identity = IdentityOf(Status);
    Facts.ModifiedNs = Nanoseconds(Status.st_mtim);
    Facts.ChangedNs = Nanoseconds(Status.st_ctim);
    return Facts;
}

QString AbsolutePath(const QString &aPath) {
    if (aPath.isEmpty() || aPath.startsWith(QLatin1Char('/')))
        return aPath;
    std::vector<char> Folder(4096);
    while (::getcwd(Folder.data(), Folder.size()) == nullptr) {
        if (errno != ERANGE)
            return aPath; // the working folder has no name: the path stays relative
        Folder.resize(Folder.size() * 2);
    }
    QString Result = PathFromNative(QByteArrayView(Folder.data()));
    if (!Result.endsWith(QLatin1Char('/')))
        Result += QLatin1Char('/');
    QString Rest = aPath;
    while (Rest.startsWith(QStringLiteral("./")))
        Rest.remove(0, 2);
    return Result + Rest;
}
