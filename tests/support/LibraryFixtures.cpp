// SPDX-License-Identifier: MIT
#include "LibraryFixtures.h"
#include "LoaderSaver.h"

#include <QFile>
#include <QHash>
#include <QtEndian>

#include <algorithm>
#include <filesystem>

#include "LoaderSaver.h"
#include "MergeRun.h"
#include "strnatcomp_136.h"

namespace Fixture {

// Builds library files byte by byte, reads them back without the engine, and works out what a
// first-wins merge must give, so the engine's output has something independent to be compared
// with. Documents go into records and records into a library; the reader takes the same layout
// apart, and the model is built on the reader. The byte offsets are written out both where a field
// is stored and where it is read, so a change to one needs the other. The rest wraps engine calls
// and file access.
QByteArray Item(const QByteArray &aName, const QByteArray &aCategory, const QByteArray &aPayload) {
    QByteArray Doc(192, '\0');
    Doc.replace(0, 7, QByteArray("\x06KiVDoc", 7));
    qToLittleEndian<qint32>(3, Doc.data() + 12);
    Doc[16] = char(aName.size());
    // The replaced and inserted lengths are equal, so the fields behind the name keep their
    // offsets.
    Doc.replace(17, aName.size(), aName);
    Doc[67] = char(aCategory.size());
    Doc.replace(68, aCategory.size(), aCategory);
    // A category of more than 124 bytes makes the array grow: 130 bytes from offset 68 end at 198.
    // Cutting back to 192 keeps the payload at its fixed place.
    Doc.resize(192);
    return Doc + aPayload;
}

// The size is written as given, not measured, so a record can claim more or fewer bytes than
// follow it.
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
    // The numbers are written after the signature, so they win over one that reaches past offset
    // 12.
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

// Stops at the first record that is not whole and returns the items before it. With fewer than 24
// bytes, aThemeCount is left untouched.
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
        // The lower bound also rejects negative sizes and keeps offsets 16 and 67 readable.
        // Comparing with the bytes left, rather than adding Size to Pos, cannot overflow on a huge
        // size.
        if (Size < 192 || Size > aLibrary.size() - Pos)
            break;
        const QByteArray Doc = aLibrary.mid(Pos, Size);
        Pos += Size;
        // Through quint8 a length byte of 200 stays 200, where a signed char would make it
        // negative.
        Items.append({Doc.mid(17, quint8(Doc[16])), Doc.mid(68, quint8(Doc[67])), Doc});
    }
    return Items;
}

bool RenameOver(const QString &aFrom, const QString &aTo) {
    std::error_code Error;
#ifdef Q_OS_WIN
    std::filesystem::rename(aFrom.toStdWString(), aTo.toStdWString(), Error);
#else
    std::filesystem::rename(QFile::encodeName(aFrom).toStdString(),
                            QFile::encodeName(aTo).toStdString(), Error);
#endif
    return !Error;
}

bool WriteFile(const QString &aPath, const QByteArray &aBytes) {
    QFile File(aPath);
    return File.open(QIODevice::WriteOnly) && File.write(aBytes) == aBytes.size();
}

// Needs at least one library, since first() has nothing to return on an empty list. One source
// engine serves all further inputs, hence the clearing before each load.
QByteArray EngineMerge(const QList<QByteArray> &aLibraries) {
    TVectorEngine Target, Source;
    Target.LoadLibraryFromBytes(aLibraries.first());
    for (const QByteArray &Library : aLibraries.mid(1)) {
        Source.ClearLibrary();
        Source.LoadLibraryFromBytes(Library);
        Source.MergeLibraries(Target);
    }
    return Target.SaveLibraryToBytes();
}

// With files [A, A] and [A, B], both A's of the base are written, the second file's A is dropped
// and B is added: Added is 2, 1, and the one duplicate has Kept 0 and Dropped [1].
TFirstWins FirstWinsModel(const QList<QByteArray> &aFiles) {
    TFirstWins M;
    QHash<QByteArray, qsizetype> Owner; // name -> input whose items were written
    QHash<QByteArray, qsizetype> DuplicateOf;
    bool HaveBase = false;
    for (qsizetype K = 0; K < aFiles.size(); ++K) {
        const QByteArray &File = aFiles[K];
        const bool IsLibrary = File.size() >= 24 && File.startsWith(QByteArray("\x06KiVLib", 7)) &&
                               qFromLittleEndian<qint32>(File.constData() + 12) == 1;
        const QList<TParsedItem> Items = IsLibrary ? Parse(File) : QList<TParsedItem>();
        const qint32 Declared = IsLibrary ? qFromLittleEndian<qint32>(File.constData() + 20) : 0;
        // A negative declared count is taken as zero, so such a library counts as loaded.
        M.Statuses.append(!IsLibrary                              ? "not-a-library"
                          : Items.size() >= std::max(Declared, 0) ? "loaded"
                                                                  : "damaged");
        M.Read.append(Items.size());
        qint64 Added = 0;
        for (const TParsedItem &Entry : Items) {
            if (HaveBase && Owner.contains(Entry.Name)) {
                if (!DuplicateOf.contains(Entry.Name)) {
                    // Holds an index into M.Duplicates, which is good only until the sort below
                    // reorders that list.
                    DuplicateOf.insert(Entry.Name, M.Duplicates.size());
                    M.Duplicates.append({Entry.Name, Owner.value(Entry.Name), {}});
                }
                M.Duplicates[DuplicateOf.value(Entry.Name)].Dropped.append(K);
                continue;
            }
            if (!Owner.contains(Entry.Name))
                Owner.insert(Entry.Name, K);
            M.Written.append(Entry.Document);
            ++Added;
        }
        M.Added.append(Added);
        // Set only after the file's items are done, so equal names inside the base all stay. In
        // later files a repeated name is dropped even when its first copy came from the same file.
        HaveBase = HaveBase || IsLibrary;
    }
    auto Natural = [](const QByteArray &A, const QByteArray &B) {
        return NaturalCompare(QString::fromLatin1(A), QString::fromLatin1(B), true) < 0;
    };
    std::stable_sort(M.Duplicates.begin(), M.Duplicates.end(),
                     [&](const TFirstWins::TDuplicate &A, const TFirstWins::TDuplicate &B) {
                         return Natural(A.Name, B.Name);
                     });
    // The stable sort leaves documents whose names compare equal in the order they were read.
    std::stable_sort(M.Written.begin(), M.Written.end(),
                     [&](const QByteArray &A, const QByteArray &B) {
                         return Natural(A.mid(17, quint8(A[16])), B.mid(17, quint8(B[16])));
                     });
    return M;
}

// Gives an empty array both for an empty file and for one that cannot be opened.
QByteArray ReadFile(const QString &aPath) {
    QFile File(aPath);
    return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray();
}

qint64 TFailingDevice::writeData(const char *aData, qint64 aSize) {
    // With a limit of 10 and 6 bytes written, a write of 8 takes 4 and sets the error text; the
    // next one returns -1.
    const qint64 Taken = std::min(aSize, Limit - Written.size());
    if (Taken < aSize)
        setErrorString(QStringLiteral("No space left on device"));
    if (Taken <= 0)
        return -1;
    Written.append(aData, Taken);
    return Taken;
}

// Error is dereferenced, so it is tested first along with the outcome.
QString FailureText(const TMergeReport &aReport) {
    return aReport.Outcome == TRunOutcome::Failed && aReport.Error ? EngineErrorText(*aReport.Error)
                                                                   : QString();
}

} // namespace Fixture

QList<QByteArray> Fixture::ItemBytes(const TVectorEngine &aEngine) {
    QList<QByteArray> Bytes;
    for (qsizetype I = 0; I < aEngine.GetLibraryItemCount(); ++I)
        Bytes.append(aEngine.ReadLibraryItem(I));
    return Bytes;
}
