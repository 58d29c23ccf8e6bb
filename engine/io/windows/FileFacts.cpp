// SPDX-License-Identifier: MIT
#include "io/FileFacts.h"

#include "io/windows/WindowsCalls.h"

#include <QDir>

#include <cerrno>
#include <vector>

#include "io/FileCalls.h"

namespace {

// Gathers a path's status into a TFileFacts, its times as single nanosecond counts, and makes
// relative paths whole by joining text to the working folder, without looking whether the file
// exists.
qint64 Nanoseconds(const TFileTime &aTime) {
    return qint64(quint64(aTime.Seconds) * 1000000000u + quint64(aTime.Nanoseconds));
}

} // namespace

TFileFacts FactsOfPath(const QString &aPath) {
    TFileFacts Facts;
    TFileStatus Status;
    if (!StatusOfPath(aPath, Status)) {
        // A failed look never leaves Errno at 0: ENOENT stands in.
        Facts.Errno = errno != 0 ? errno : ENOENT;
        return Facts;
    }
    Facts.Regular = Status.IsRegular();
    Facts.Size = Status.Size;
    Facts.Identity = Status.Identity;
    Facts.ModifiedNs = Nanoseconds(Status.Modified);
    Facts.ChangedNs = Nanoseconds(Status.Changed);
    return Facts;
}

QString AbsolutePath(const QString &aPath) {
    if (aPath.isEmpty() || QDir::isAbsolutePath(aPath))
        return aPath;
    std::vector<wchar_t> Folder(MAX_PATH + 1);
    for (;;) {
        const DWORD Length = GetCurrentDirectoryW(DWORD(Folder.size()), Folder.data());
        if (Length == 0)
            return aPath; // the working folder cannot be named: the path stays relative
        // On success the length leaves out the closing null; in too small a room it is the size
        // needed, null included, so an equal length also means another try.
        if (Length < Folder.size()) {
            Folder.resize(Length);
            break;
        }
        Folder.resize(Length + 1);
    }
    QString Result = QDir::fromNativeSeparators(PathFromWide(Folder.data(), Folder.size()));
    if (!Result.endsWith(QLatin1Char('/')))
        Result += QLatin1Char('/');
    QString Rest = aPath;
    // In C:/work, "././a" gives "C:/work/a", while "../a" keeps its dots: "C:/work/../a".
    while (Rest.startsWith(QStringLiteral("./")) || Rest.startsWith(QStringLiteral(".\\")))
        Rest.remove(0, 2);
    return Result + Rest;
}
