/*
 * Builds item documents and whole libraries byte by byte, for tests and fuzzing, and takes
 * libraries apart again. Library puts Header before one Record for each document, and Parse walks
 * the same layout back. The offsets are plain numbers on both sides, so a change of layout goes
 * into both.
 */
#include "LibraryFixtures.h"
#include "LoaderSaver.h"

#include <QFile>
#include <QtEndian>

namespace Fixture {

QByteArray Item(const QByteArray &aName, const QByteArray &aCategory, const QByteArray &aPayload) {
    QByteArray Doc(192, '\0');
    Doc.replace(0, 7, QByteArray("\x06KiVDoc", 7));
    qToLittleEndian<qint32>(3, Doc.data() + 12);
    Doc[16] = char(aName.size());
    Doc.replace(17, aName.size(), aName);
    Doc[67] = char(aCategory.size());
    Doc.replace(68, aCategory.size(), aCategory);
    // An overlong text makes the array grow: a category of 130 bytes ends at 68 + 130 = 198, and
    // this cuts it back.
    Doc.resize(192);
    return Doc + aPayload;
}

// The size field takes aSize as given, so a record can declare a size its bytes do not have.
QByteArray Record(qint64 aSize, const QByteArray &aBytes) {
    QByteArray Size(8, '\0');
    qToLittleEndian<qint64>(aSize, Size.data());
    return Size + aBytes;
}

QByteArray Record(const QByteArray &aDocument) {
    return Record(aDocument.size(), aDocument);
}

QByteArray Header(qint32 aObjectCount, qint32 aThemeCount, qint32 aVersion,
                  const QByteArray &aSignature) {
    QByteArray Head(24, '\0');
    Head.replace(0, aSignature.size(), aSignature);
    Head.resize(24);
    // Written after the signature, so the fields win over a signature longer than 12 bytes.
    qToLittleEndian<qint32>(aVersion, Head.data() + 12);
    qToLittleEndian<qint32>(aThemeCount, Head.data() + 16);
    qToLittleEndian<qint32>(aObjectCount, Head.data() + 20);
    return Head;
}

QByteArray Library(const QList<QByteArray> &aDocuments) {
    QByteArray Lib = Header(qint32(aDocuments.size()));
    for (const QByteArray &Doc : aDocuments)
        Lib += Record(Doc);
    return Lib;
}

QList<TParsedItem> Parse(const QByteArray &aLibrary, qint32 *aThemeCount) {
    QList<TParsedItem> Items;
    if (aLibrary.size() < 24)
        return Items;
    if (aThemeCount)
        *aThemeCount = qFromLittleEndian<qint32>(aLibrary.constData() + 16);
    const qint32 Count = qFromLittleEndian<qint32>(aLibrary.constData() + 20);
    qsizetype Pos = 24;
    for (qint32 I = 0; I < Count && Pos + 8 <= aLibrary.size(); ++I) {
        const qint64 Size = qFromLittleEndian<qint64>(aLibrary.constData() + Pos);
        Pos += 8;
        // Compared with what is left, not added to Pos, so a huge size cannot overflow. Two
        // 192-byte documents make 424 bytes; cut to 300, the second has 300 - 232 = 68 left, and
        // only the first is returned.
        if (Size < 192 || Size > aLibrary.size() - Pos)
            break;
        const QByteArray Doc = aLibrary.mid(Pos, Size);
        Pos += Size;
        Items.append({Doc.mid(17, quint8(Doc[16])), Doc.mid(68, quint8(Doc[67])), Doc});
    }
    return Items;
}

bool WriteFile(const QString &aPath, const QByteArray &aBytes) {
    QFile File(aPath);
    return File.open(QIODevice::WriteOnly) && File.write(aBytes) == aBytes.size();
}

QByteArray ReadFile(const QString &aPath) {
    QFile File(aPath);
    return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray();
}

// Takes up to Limit bytes in all: with a Limit of 10, two calls of 6 take 6 and 4, and the next
// returns -1.
qint64 TFailingDevice::writeData(const char *aData, qint64 aSize) {
    const qint64 Taken = std::min(aSize, Limit - Written.size());
    if (Taken < aSize)
        setErrorString(QStringLiteral("No space left on device"));
    if (Taken <= 0)
        return -1;
    Written.append(aData, Taken);
    return Taken;
}

} // namespace Fixture

QList<QByteArray> Fixture::ItemBytes(const TVectorEngine &aEngine) {
    QList<QByteArray> Bytes;
    for (qsizetype I = 0; I < aEngine.GetLibraryItemCount(); ++I)
        Bytes.append(aEngine.ReadLibraryItem(I));
    return Bytes;
}
