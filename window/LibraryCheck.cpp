/*
 * Walks a library file from its header along a chain of items, each an 8-byte size followed by
 * that many bytes, and reports how far the chain holds. A failure in opening or in the header
 * gives Unreadable or NotALibrary; a later one gives Damaged with the count of items passed. Each
 * step starts at the file position the one before it left.
 */
#include "LibraryCheck.h"

#include <QFile>
#include <QtEndian>

#include <algorithm>

TLoadResult CheckLibraryFile(const QString &aFile) {
    // Unbuffered: the walk is one 8-byte read and one seek per item, and a
    // buffered file would refill its whole buffer after every seek.
    QFile File(aFile);
    if (!File.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return TLoadResult{TLoadResult::Unreadable, File.errorString(), 0, 0};

    const QByteArray Head = File.read(TLibraryHeader::Size);
    if (Head.size() < TLibraryHeader::Size) {
        // A failed read also comes back short, so it is told apart from a file that is really too
        // small.
        if (File.error() != QFileDevice::NoError)
            return TLoadResult{TLoadResult::Unreadable, File.errorString(), 0, 0};
        return TLoadResult{TLoadResult::NotALibrary,
                           QStringLiteral("shorter than a library header"), 0, 0};
    }
    TLibraryHeader Header;
    Header.AssignBytes(Head);
    if (!Header.IsLibrary())
        return TLoadResult{TLoadResult::NotALibrary, QStringLiteral("no library signature"), 0, 0};

    // A negative count is taken as 0 and gives Loaded with no items.
    const qint64 Declared = std::max<qint32>(Header.ObjectCount, 0);
    TLoadResult Result{TLoadResult::Loaded, QString(), 0, Declared};
    qint64 Item = 1;
    // Item is captured by reference, so the reason names the item reached; when item 3 fails,
    // ItemsRead stays 2.
    auto Damaged = [&](const QString &aWhy) {
        Result.Kind = TLoadResult::Damaged;
        Result.Reason = File.error() != QFileDevice::NoError
                            ? QStringLiteral("item %1: %2").arg(Item).arg(File.errorString())
                            : aWhy;
        return Result;
    };
    const qint64 FileSize = File.size();
    for (; Item <= Declared; ++Item) {
        char SizeBytes[8];
        const qint64 Got = File.read(SizeBytes, sizeof SizeBytes);
        if (Got != qint64(sizeof SizeBytes))
            return Damaged(Got <= 0 ? QStringLiteral("the file ends before item %1").arg(Item)
                                    : QStringLiteral("the size of item %1 is cut off").arg(Item));
        const qint64 S = qFromLittleEndian<qint64>(SizeBytes);
        if (S <= 0)
            return Damaged(QStringLiteral("item %1 has the size %2").arg(Item).arg(S));
        // Compared with what remains, so the sum below cannot overflow.
        if (S > FileSize - File.pos())
            return Damaged(QStringLiteral("item %1 runs past the end of the file").arg(Item));
        if (S < TFileHeader::Size)
            return Damaged(QStringLiteral("item %1 is shorter than its %2-byte header")
                               .arg(Item)
                               .arg(TFileHeader::Size));
        // The position is already past the size: one read at offset 1000 with S = 5000 leads to
        // 6008.
        if (!File.seek(File.pos() + S))
            return Damaged(QStringLiteral("item %1 cannot be reached").arg(Item));
        ++Result.ItemsRead;
    }
    // Bytes after the last declared item are not looked at.
    return Result;
}
