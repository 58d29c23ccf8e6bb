#include "LoaderSaver.h"

#include <QBuffer>
#include <QFile>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#ifdef Q_OS_LINUX
#include <fcntl.h>
#endif

#include "AnsiCodePage.h"
#include "NameCollation.h"
#include "NativePath.h"
#include "SafeReplace.h"
#include "strnatcomp_136.h"

TVectorEngine *TargetEngine = nullptr;
TVectorEngine *SourceEngine = nullptr;

namespace {

constexpr char Signature[7] = {6, 'K', 'i', 'V', 'L', 'i', 'b'};
constexpr int SizeFieldBytes = 8;
// A device of unknown length is read in pieces of this size, so that an item
// grows only by what arrives, never by what its size field claims.
constexpr qint64 SequentialChunk = qint64(64) << 10;
constexpr qsizetype WriteChunk = qsizetype(1) << 20;
constexpr qint64 LoadPumpInterval = 1024;

QString ShortString(const QByteArray &aItem, int aOffset, int aCapacity) {
    // A length byte above the field's capacity is malformed: take the whole field, no more.
    const int Length = std::min<int>(static_cast<unsigned char>(aItem[aOffset]), aCapacity);
    return DecodeAnsi(QByteArrayView(aItem.constData() + aOffset + 1, Length));
}

void RequireHeader(const QByteArray &aItem) {
    if (aItem.size() < TFileHeader::Size)
        throw TStreamReadError(
            QStringLiteral("the item is shorter than its %1-byte header").arg(TFileHeader::Size));
}

void WriteExactly(QIODevice &aStream, const char *aData, qint64 aSize) {
    // A file takes what fits and returns short without an error; only the next
    // write fails with the system's reason (disk full, file too large).
    while (aSize > 0) {
        const qint64 Written = aStream.write(aData, aSize);
        if (Written <= 0)
            throw TSaveError(aStream.errorString().isEmpty() ? QStringLiteral("write failed")
                                                             : aStream.errorString());
        aData += Written;
        aSize -= Written;
    }
}

// A pipe or socket hands out what has arrived so far: wait for the rest
// before calling a header or a size short.
qint64 ReadFully(QIODevice &aStream, char *aData, qint64 aSize) {
    qint64 Got = 0;
    while (Got < aSize) {
        const qint64 Now = aStream.read(aData + Got, aSize - Got);
        if (Now < 0 || (Now == 0 && !(aStream.isSequential() && aStream.waitForReadyRead(-1))))
            break;
        Got += Now;
    }
    return Got;
}

// A save ends by waiting until the file is on the disk. On Linux the disk can
// start on what is written while the rest is still being written, so that
// little is left to wait for at the end.
class TWriteBehind {
public:
    explicit TWriteBehind(QIODevice &aStream) {
#ifdef Q_OS_LINUX
        if (auto *File = qobject_cast<QFileDevice *>(&aStream))
            Handle = File->handle();
        Offset = aStream.pos();
#else
        Q_UNUSED(aStream);
#endif
    }
    void Written(qint64 aBytes) {
#ifdef Q_OS_LINUX
        Pending += aBytes;
        if (Handle < 0 || Pending < Step)
            return;
        // Only a hint: a failure here changes nothing, the final sync decides.
        sync_file_range(Handle, Offset, Pending, SYNC_FILE_RANGE_WRITE);
        Offset += Pending;
        Pending = 0;
#else
        Q_UNUSED(aBytes);
#endif
    }

private:
#ifdef Q_OS_LINUX
    static constexpr qint64 Step = qint64(8) << 20;
    int Handle = -1;
    qint64 Offset = 0;
    qint64 Pending = 0;
#endif
};

int ClampToInt(qsizetype aValue) {
    return static_cast<int>(std::min<qsizetype>(aValue, std::numeric_limits<int>::max()));
}

} // namespace

// ---------------------------------------------------------------- headers

QByteArray TLibraryHeader::ToBytes() const {
    QByteArray Bytes(Size, '\0');
    std::memcpy(Bytes.data(), Contents.data(), Contents.size());
    qToLittleEndian<qint32>(FileVersion, Bytes.data() + 12);
    qToLittleEndian<qint32>(ThemeCount, Bytes.data() + 16);
    qToLittleEndian<qint32>(ObjectCount, Bytes.data() + 20);
    return Bytes;
}

void TLibraryHeader::AssignBytes(QByteArrayView aBytes) {
    QByteArray Bytes = ToBytes();
    const qsizetype Given = std::min<qsizetype>(aBytes.size(), Size);
    if (Given > 0) // an empty view may carry no data pointer, which memcpy must not get
        std::memcpy(Bytes.data(), aBytes.data(), Given);
    std::memcpy(Contents.data(), Bytes.constData(), Contents.size());
    FileVersion = qFromLittleEndian<qint32>(Bytes.constData() + 12);
    ThemeCount = qFromLittleEndian<qint32>(Bytes.constData() + 16);
    ObjectCount = qFromLittleEndian<qint32>(Bytes.constData() + 20);
}

bool TLibraryHeader::IsLibrary() const {
    return FileVersion == 1 && std::memcmp(Contents.data(), Signature, sizeof Signature) == 0;
}

QString TLoadResult::Describe() const {
    switch (Kind) {
    case Loaded:
        return QStringLiteral("loaded");
    case Unreadable:
        return QStringLiteral("cannot be read: %1").arg(Reason);
    case NotALibrary:
        return QStringLiteral("not a library");
    case Damaged:
        return QStringLiteral("damaged: %1 of %2 items read (%3)")
            .arg(ItemsRead)
            .arg(ItemsDeclared)
            .arg(Reason);
    }
    return QString();
}

// ---------------------------------------------------------------- lifecycle

TVectorEngine::TVectorEngine() = default;
TVectorEngine::~TVectorEngine() = default;

void TVectorEngine::SetProgressDisplay(TProgressDisplay *aProgress) {
    ProgressDisplay = aProgress ? aProgress : &NullProgress;
}

// ---------------------------------------------------------------- loading

void TVectorEngine::LoadLibraryFromFile(const QString &aFile) {
    LoadFile(aFile, true);
}

TLoadResult TVectorEngine::InspectLibraryFile(const QString &aFile) {
    TVectorEngine Probe;
    Probe.LoadFile(aFile, false);
    return Probe.LoadResult;
}

void TVectorEngine::LoadFile(const QString &aFile, bool aKeepItems) {
    try {
        TNativeFile File(aFile);
        // Inspecting seeks past every item, which a buffered file would answer
        // by refilling its buffer each time.
        const QIODevice::OpenMode Mode =
            aKeepItems ? QIODevice::ReadOnly : QIODevice::ReadOnly | QIODevice::Unbuffered;
        if (!File.open(Mode)) {
            LoadResult = TLoadResult{TLoadResult::Unreadable, File.errorString(), 0, 0};
            return;
        }
        LoadStream(File, aKeepItems);
    } catch (const TCancelled &) {
        throw; // the user's stop ends the whole run, not just this load
    } catch (const std::bad_alloc &) {
        LoadResult = TLoadResult{TLoadResult::Unreadable, QStringLiteral("out of memory"), 0, 0};
    } catch (const std::exception &E) {
        // Loading never fails out loud; the outcome says what happened.
        LoadResult = TLoadResult{TLoadResult::Unreadable, QString::fromLocal8Bit(E.what()), 0, 0};
    }
}

void TVectorEngine::LoadLibraryFromBytes(const QByteArray &aBytes) {
    QBuffer Buffer;
    Buffer.setData(aBytes);
    Buffer.open(QIODevice::ReadOnly);
    LoadLibraryFromStream(Buffer);
}

void TVectorEngine::LoadLibraryFromStream(QIODevice &aStream) {
    LoadStream(aStream, true);
}

void TVectorEngine::LoadStream(QIODevice &aStream, bool aKeepItems) {
    char HeadBytes[TLibraryHeader::Size];
    const QByteArrayView Head(HeadBytes, ReadFully(aStream, HeadBytes, TLibraryHeader::Size));
    // The header keeps whatever was read, even from a file that is then rejected.
    LibraryHeader.AssignBytes(Head);
    if (Head.size() < TLibraryHeader::Size) {
        const auto *File = qobject_cast<QFileDevice *>(&aStream);
        if (File && File->error() != QFileDevice::NoError)
            LoadResult = TLoadResult{TLoadResult::Unreadable, File->errorString(), 0, 0};
        else
            LoadResult = TLoadResult{TLoadResult::NotALibrary,
                                     QStringLiteral("shorter than a library header"), 0, 0};
        return;
    }
    if (!LibraryHeader.IsLibrary()) {
        LoadResult =
            TLoadResult{TLoadResult::NotALibrary, QStringLiteral("no library signature"), 0, 0};
        return;
    }
    if (aKeepItems)
        ClearLibrary();
    try {
        ReadItems(aStream, aKeepItems);
    } catch (const std::bad_alloc &) {
        // Only the document being read can be too large to hold; the items
        // before it stay, as with any other damage.
        LoadResult.Kind = TLoadResult::Damaged;
        LoadResult.Reason =
            QStringLiteral("not enough memory for item %1").arg(LoadResult.ItemsRead + 1);
    }
}

void TVectorEngine::ReadItems(QIODevice &aStream, bool aKeepItems) {
    const qint64 Declared = std::max<qint32>(LibraryHeader.ObjectCount, 0);
    LoadResult = TLoadResult{TLoadResult::Loaded, QString(), 0, Declared};
    const bool KnownLength = !aStream.isSequential();
    // The length is taken once: asking a file for it is a system call.
    const qint64 Length = KnownLength ? aStream.size() : -1;
    auto Remaining = [&] { return KnownLength ? Length - aStream.pos() : qint64(-1); };
    auto Stop = [&](qint64 aItem, const QString &aWhy) {
        const auto *File = qobject_cast<QFileDevice *>(&aStream);
        LoadResult.Kind = TLoadResult::Damaged;
        LoadResult.Reason = (File && File->error() != QFileDevice::NoError)
                                ? QStringLiteral("item %1: %2").arg(aItem).arg(File->errorString())
                                : aWhy;
    };

    QByteArray Piece; // what a sequential device delivers, a piece at a time

    // Reserve only what the remaining bytes can hold: the count comes from the file.
    if (KnownLength && aKeepItems)
        OLibrary.reserve(
            std::min<qint64>(Declared, Remaining() / (SizeFieldBytes + TFileHeader::Size)));

    for (qint64 Item = 1; Item <= Declared; ++Item) {
        char SizeBytes[SizeFieldBytes];
        const qint64 Got = ReadFully(aStream, SizeBytes, SizeFieldBytes);
        if (Got != SizeFieldBytes) {
            Stop(Item, Got <= 0 ? QStringLiteral("the file ends before item %1").arg(Item)
                                : QStringLiteral("the size of item %1 is cut off").arg(Item));
            return;
        }
        const qint64 S = qFromLittleEndian<qint64>(SizeBytes);
        if (S <= 0) {
            Stop(Item, QStringLiteral("item %1 has the size %2").arg(Item).arg(S));
            return;
        }
        if (KnownLength && S > Remaining()) {
            Stop(Item, QStringLiteral("item %1 runs past the end of the file").arg(Item));
            return;
        }
        if (S > std::numeric_limits<qsizetype>::max() / 2) {
            Stop(Item, QStringLiteral("item %1 is too large").arg(Item));
            return;
        }

        // Checking only skips the item bytes; a device of unknown length is
        // read a piece at a time, so that the item grows only by what arrives.
        QByteArray Document;
        qint64 Arrived = 0;
        if (KnownLength && !aKeepItems) {
            Arrived = aStream.seek(aStream.pos() + S) ? S : 0;
        } else if (KnownLength) {
            Document = QByteArray(static_cast<qsizetype>(S), Qt::Uninitialized);
            Arrived = aStream.read(Document.data(), S);
        } else {
            if (Piece.isEmpty())
                Piece = QByteArray(SequentialChunk, Qt::Uninitialized);
            while (Arrived < S) {
                const qint64 Got =
                    aStream.read(Piece.data(), std::min<qint64>(S - Arrived, SequentialChunk));
                if (Got < 0 || (Got == 0 && !aStream.waitForReadyRead(-1)))
                    break;
                if (aKeepItems)
                    Document.append(Piece.constData(), Got);
                Arrived += Got;
            }
        }
        if (Arrived != S) {
            Stop(Item, QStringLiteral("item %1 runs past the end of the file").arg(Item));
            return;
        }
        if (S < TFileHeader::Size) {
            Stop(Item, QStringLiteral("item %1 is shorter than its %2-byte header")
                           .arg(Item)
                           .arg(TFileHeader::Size));
            return;
        }
        if (aKeepItems)
            AppendItem(Document, GetLibraryItemAuthor(Document), GetLibraryItemRemarks(Document));
        ++LoadResult.ItemsRead;
        // A large library takes a while to read: let the window keep painting.
        if (LoadResult.ItemsRead % LoadPumpInterval == 0) {
            if (KnownLength)
                Progress().ShowBytesRead(aStream.pos());
            Progress().PumpEvents();
        }
    }
}

void TVectorEngine::AppendItem(const QByteArray &aItem, const QString &aName, const QString &aCat) {
    OLibrary.append(aItem);
    AddLibraryIndexItem(aCat, aName);
    Signs.append(aName);
}

// ---------------------------------------------------------------- items

QByteArray &TVectorEngine::GetLibraryItembyID(qsizetype ID) {
    if (ID < 0 || ID >= OLibrary.size())
        throw TListIndexError(
            QStringLiteral("item %1 is out of range (%2 items)").arg(ID).arg(OLibrary.size()));
    return OLibrary[ID];
}

QString TVectorEngine::GetLibraryItemAuthor(const QByteArray &aStream) {
    RequireHeader(aStream);
    return ShortString(aStream, TFileHeader::AuthorOffset, TFileHeader::AuthorCapacity);
}

QString TVectorEngine::GetLibraryItemRemarks(const QByteArray &aStream) {
    RequireHeader(aStream);
    return ShortString(aStream, TFileHeader::RemarksOffset, TFileHeader::RemarksCapacity);
}

void TVectorEngine::SetLibraryItemRemarks(QByteArray &aStream, const QString &Cat) {
    RequireHeader(aStream);
    const QByteArray Encoded = EncodeAnsi(QStringView(Cat).left(255)).left(255);
    const auto Stored = std::min<qsizetype>(Encoded.size(), TFileHeader::RemarksCapacity);
    // data() detaches this item only; bytes after the stored text keep their values.
    char *Field = aStream.data() + TFileHeader::RemarksOffset;
    Field[0] = static_cast<char>(Stored);
    std::memcpy(Field + 1, Encoded.constData(), Stored);
}

qsizetype TVectorEngine::GetLibraryItemIndex(const QString &aName) const {
    // Names only ever get appended (or all cleared), so the first index of a
    // key never changes once recorded; catch up with the names added since.
    QByteArray Scratch;
    if (KeyedCount == 0)
        NameIndex.Reserve(Signs.size());
    for (; KeyedCount < Signs.size(); ++KeyedCount)
        NameIndex.InsertIfAbsent(NameSortKey(Signs.at(KeyedCount), Scratch), KeyedCount);
    return NameIndex.Find(NameSortKey(aName, Scratch));
}

// ---------------------------------------------------------------- catalog

void TVectorEngine::AddLibraryIndexItem(const QString &ValueCat, const QString &ValueName) {
    const auto Found = CategoryIndex.constFind(ValueCat);
    if (Found != CategoryIndex.cend()) {
        LibraryIndex.Contents[Found.value()].Identifiers.append(ValueName);
        return;
    }
    CategoryIndex.insert(ValueCat, LibraryIndex.Contents.size());
    LibraryIndex.Contents.append(TLibraryIndex{QStringList{ValueName}, ValueCat});
}

void TVectorEngine::ClearLibraryIndex() {
    LibraryIndex.Contents.clear();
    CategoryIndex.clear();
}

QString TVectorEngine::GetLibraryIndexItem(qsizetype ID) const {
    if (ID < 0 || ID >= LibraryIndex.Contents.size())
        throw TListIndexError(QStringLiteral("category %1 is out of range (%2 categories)")
                                  .arg(ID)
                                  .arg(LibraryIndex.Contents.size()));
    return LibraryIndex.Contents.at(ID).Cat;
}

QString TVectorEngine::GetLibraryItemByID(qsizetype Cat, qsizetype ID) const {
    if (Cat < 0 || Cat >= LibraryIndex.Contents.size())
        throw TListIndexError(QStringLiteral("category %1 is out of range (%2 categories)")
                                  .arg(Cat)
                                  .arg(LibraryIndex.Contents.size()));
    const QStringList &Names = LibraryIndex.Contents.at(Cat).Identifiers;
    if (ID < 1 || ID > Names.size())
        throw TListIndexError(
            QStringLiteral("name %1 of category %2 is out of range").arg(ID).arg(Cat));
    return Names.at(ID - 1);
}

// ---------------------------------------------------------------- clearing

void TVectorEngine::ClearLibrary() {
    OLibrary.clear();
    OLibrary.squeeze();
    LibObjects.clear();
    ClearLibraryIndex();
    Signs.clear();
    NameIndex.Clear();
    KeyedCount = 0;
}

void TVectorEngine::DeleteAllObjects() {
    Objects.clear();
    Objects.squeeze();
}

// ---------------------------------------------------------------- merging

void TVectorEngine::MergeLibraries() {
    if (!TargetEngine)
        throw TEngineError(QStringLiteral("there is no target library to merge into"));
    MergeLibraries(*TargetEngine);
}

void TVectorEngine::MergeLibraries(TVectorEngine &aTarget) {
    MergeLibraries(aTarget, {});
}

void TVectorEngine::MergeLibraries(TVectorEngine &aTarget, const TLeftOutItem &aLeftOut) {
    TProgressDisplay &Display = Progress();
    const qsizetype Count = Signs.size();
    Display.SetProgressPosition(0);
    Display.SetProgressMax(ClampToInt(Count));
    const QString Status = QStringLiteral("Kivmerge is merging...");
    for (qsizetype I = 0; I < Count; ++I) {
        Display.SetProgressPosition(ClampToInt(I));
        Display.ShowStatus(Status);
        // The target grows as we go, so a name twice in this engine is added once.
        const qsizetype Holder = aTarget.GetLibraryItemIndex(Signs.at(I));
        if (Holder == -1)
            LibraryAddItem(I, aTarget);
        else if (aLeftOut)
            aLeftOut(I, Holder);
        Display.PumpEvents();
    }
}

void TVectorEngine::LibraryAddItem(qsizetype ID) {
    if (!TargetEngine)
        throw TEngineError(QStringLiteral("there is no target library to add to"));
    LibraryAddItem(ID, *TargetEngine);
}

void TVectorEngine::LibraryAddItem(qsizetype ID, TVectorEngine &aTarget) {
    const QByteArray Item = GetLibraryItembyID(ID); // shares the bytes, copies none
    // Signs[ID] is the item's Author text (names never change in place); the
    // category is read again, as it may have been changed in the item's header.
    const QString Name = Signs.at(ID);
    const QString Cat = GetLibraryItemRemarks(Item);
    aTarget.LibraryHeader.ObjectCount += 1;
    aTarget.AppendItem(Item, Name, Cat);
}

// ---------------------------------------------------------------- saving

QList<qsizetype> TVectorEngine::SortedItemOrder() const {
    // Each name becomes a natural-order key, all side by side in one buffer,
    // so the sort compares a few contiguous bytes instead of walking names
    // scattered among the item bytes. Keys order totally, and ties go by item
    // index, so the order is well defined and the same on every run.
    struct TEntry {
        qsizetype Offset;
        qsizetype Length;
        qsizetype Index;
    };
    const qsizetype Count = Signs.size();
    qsizetype Total = 0;
    for (const QString &Name : Signs)
        Total += 3 * Name.size() + 9;
    QByteArray Keys;
    Keys.reserve(Total);
    std::vector<TEntry> Order(Count);
    for (qsizetype I = 0; I < Count; ++I) {
        const QByteArray Key = NaturalSortKey(Signs.at(I));
        Order[I] = TEntry{Keys.size(), Key.size(), I};
        Keys += Key;
    }
    const char *Base = Keys.constData();
    std::sort(Order.begin(), Order.end(), [Base](const TEntry &A, const TEntry &B) {
        const int R =
            std::memcmp(Base + A.Offset, Base + B.Offset, size_t(std::min(A.Length, B.Length)));
        if (R != 0)
            return R < 0;
        if (A.Length != B.Length)
            return A.Length < B.Length;
        return A.Index < B.Index;
    });
    QList<qsizetype> Indices;
    Indices.reserve(Count);
    for (const TEntry &Entry : Order)
        Indices.append(Entry.Index);
    return Indices;
}

void TVectorEngine::WriteLibrary(QIODevice &aStream) {
    const qsizetype Count = Signs.size();
    if (Count > std::numeric_limits<qint32>::max())
        throw TSaveError(QStringLiteral("%1 items are more than a library can hold").arg(Count));
    LibraryHeader.ObjectCount = static_cast<qint32>(Count);
    LibraryHeader.FileVersion = 1;
    std::memcpy(LibraryHeader.Contents.data(), Signature, sizeof Signature);
    LibraryHeader.ThemeCount = ClampToInt(LibraryIndex.Contents.size());
    const QByteArray Head = LibraryHeader.ToBytes();
    WriteExactly(aStream, Head.constData(), Head.size());

    TProgressDisplay &Display = Progress();
    Display.SetProgressMax(ClampToInt(Count));
    Display.SetProgressPosition(0);

    const QList<qsizetype> Order = SortedItemOrder();
    // Small records are gathered into one bounded chunk per write call; large
    // items go from their own bytes straight to the device. Never a second
    // image of the whole library.
    QByteArray Chunk;
    qint64 Bytes = 0;
    for (const QByteArray &Item : OLibrary)
        Bytes += SizeFieldBytes + Item.size();
    Chunk.reserve(std::min<qint64>(WriteChunk, Bytes));
    TWriteBehind WriteBehind(aStream);
    auto Flush = [&] {
        WriteExactly(aStream, Chunk.constData(), Chunk.size());
        WriteBehind.Written(Chunk.size());
        Chunk.resize(0);
    };
    QString Status;
    int LastPercent = 0;
    for (qsizetype K = 0; K < Count; ++K) {
        const QByteArray &Item = OLibrary.at(Order.at(K));
        char SizeBytes[SizeFieldBytes];
        qToLittleEndian<qint64>(Item.size(), SizeBytes);
        if (Chunk.size() + SizeFieldBytes + Item.size() > WriteChunk && !Chunk.isEmpty())
            Flush();
        Chunk.append(SizeBytes, SizeFieldBytes);
        if (Item.size() >= WriteChunk) {
            Flush();
            WriteExactly(aStream, Item.constData(), Item.size());
            WriteBehind.Written(Item.size());
        } else {
            Chunk.append(Item);
        }

        Display.SetProgressPosition(ClampToInt(K));
        const int M = Display.GetProgressMax();
        // The text changes a hundred times per save, not once per item.
        const int Percent = ProgressPercent(ClampToInt(K), M);
        if (Status.isNull() || Percent != LastPercent) {
            Status = QStringLiteral("Progress : %1 %").arg(Percent);
            LastPercent = Percent;
        }
        Display.ShowStatus(Status);
        Display.PumpEvents();
    }
    if (!Chunk.isEmpty())
        Flush();
}

void TVectorEngine::FinishSave() {
    Progress().SetProgressPosition(0);
    Progress().SetStatus(QStringLiteral("Finished..."));
}

void TVectorEngine::SaveLibraryToStream(QIODevice &aStream) {
    WriteLibrary(aStream);
    FinishSave();
}

QByteArray TVectorEngine::SaveLibraryToBytes() {
    QBuffer Buffer;
    Buffer.open(QIODevice::WriteOnly);
    SaveLibraryToStream(Buffer);
    return Buffer.data();
}

void TVectorEngine::SaveLibraryToFile(const QString &aFile) {
    // The new library goes into a temporary file beside aFile and replaces it
    // only when complete, so a failure never costs the user the old file.
    TSafeReplace File(aFile);
    File.Open();
    try {
        WriteLibrary(File.Device());
    } catch (const TEngineError &E) {
        File.Discard();
        throw TSaveError(QStringLiteral("%1: cannot be written: %2").arg(aFile, E.message()));
    } catch (...) {
        File.Discard(); // a cancelled run leaves the old file as it was
        throw;
    }
    File.Commit();
    FinishSave();
}

// ---------------------------------------------------------------- natural order

int CompareNamesNatural(const QStringList &aList, qsizetype Index1, qsizetype Index2) {
    return NaturalCompare(aList.at(Index1), aList.at(Index2), true);
}
