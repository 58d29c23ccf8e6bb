// SPDX-License-Identifier: MIT
#include "LoaderSaver.h"

#include <QFile>
#include <QScopeGuard>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "EngineCounts.h"
#include "ErrnoText.h"
#include "format/AnsiCodePage.h"
#include "format/RecordChecksum.h"
#include "io/InputFile.h"
#include "io/ReadAhead.h"
#include "strnatcomp_136.h"

TVectorEngine *TargetEngine = nullptr;
TVectorEngine *SourceEngine = nullptr;

namespace {

void RequireHeader(const QByteArray &aItem) {
    if (aItem.size() < TFileHeader::Size)
        throw TStreamReadError(
            TEngineFault{.Kind = TErrorKind::StreamRead, .Count = TFileHeader::Size});
}

} // namespace

// Each record a load finds becomes an item: one that stays in its file, or
// one whose bytes the reader hands over.
class TVectorEngine::TLoadSink : public TRecordSink {
public:
    TLoadSink(TVectorEngine &aEngine, const std::shared_ptr<TInputFile> &aInput, bool aKeep)
        : Engine(aEngine), Input(aInput), Keep(aKeep) {}

    // An item that stays in its file keeps the checksum of the bytes loaded:
    // a save copies those bytes or none.
    bool TakesChecksums() const override { return Keep && Input; }

    void TakeRecord(qint64 aOffset, qint64 aSize, QByteArrayView aHeader,
                    const QByteArray &aDocument, quint64 aChecksum) override {
        if (!Keep)
            return;
        const QByteArrayView Name = TFileHeader::AuthorText(aHeader);
        // A library has a few dozen categories over many items: each field
        // is decoded once, and met again by its bytes.
        const QByteArrayView Field = TFileHeader::RemarksField(aHeader);
        const quint64 Hash = qHashBits(Field.data(), size_t(Field.size()));
        const size_t First = (Hash ^ (Hash >> 32)) % std::size(Recent);
        size_t Slot = First;
        while (Recent[Slot].Number >= 0 && Recent[Slot].Field != Field)
            Slot = (Slot + 1) % std::size(Recent);
        const bool Hit = Recent[Slot].Number >= 0;
        // Fields are kept until half the slots are taken, then forgotten
        // all at once: a library of more categories than that decodes some
        // again, none waits long for a slot.
        if (!Hit && Remembering == std::size(Recent) / 2) {
            for (TKnownCategory &Known : Recent)
                Known = TKnownCategory{};
            Remembering = 0;
            Slot = First;
        }
        TKnownCategory &Known = Recent[Slot];
        const QString Cat = Hit ? QString() : TFileHeader::Remarks(aHeader);
        const qint32 Number = Hit ? Known.Number : -1;
        // Made before the item is appended: once it is, nothing may fail.
        QByteArray Remembered = Hit ? QByteArray() : Field.toByteArray();
        const auto AppendName = [Name](TNamePool &aPool) { aPool.AppendDecoded(Name); };
        if (Input)
            Engine.AppendItemNamed(TItem{aOffset, aSize, 0, 0, aChecksum}, Input, QByteArray(),
                                   AppendName, Cat, Number);
        else
            Engine.AppendItemNamed(TItem{0, aSize, -1, 0}, nullptr, aDocument, AppendName, Cat,
                                   Number);
        if (!Hit) {
            Known.Field = std::move(Remembered);
            Known.Number = Engine.Items.Category(Engine.Items.size() - 1);
            ++Remembering;
        }
    }

    void PumpEvents(qint64 aBytesRead) override {
        if (aBytesRead >= 0)
            Engine.Progress().ShowBytesRead(aBytesRead);
        Engine.Progress().PumpEvents();
    }

    void GiveTurn() override { Engine.Progress().GiveTurn(); }

private:
    struct TKnownCategory {
        QByteArray Field;
        qint32 Number = -1;
    };
    TVectorEngine &Engine;
    const std::shared_ptr<TInputFile> &Input;
    bool Keep;
    TKnownCategory Recent[256]; // by the field's hash, the next free slot on a collision
    size_t Remembering = 0;
};

// ---------------------------------------------------------------- lifecycle

TVectorEngine::TVectorEngine() = default;
TVectorEngine::~TVectorEngine() = default;

void TVectorEngine::SetProgressDisplay(TProgressDisplay *aProgress) {
    ProgressDisplay = aProgress ? aProgress : &NullProgress;
}

// ---------------------------------------------------------------- loading

void TVectorEngine::LoadLibraryFromFile(const QString &aFile, TLoadOptions aOptions) {
    LoadFile(aFile, true, aOptions);
}

TLoadResult TVectorEngine::InspectLibraryFile(const QString &aFile, TLoadOptions aOptions) {
    TVectorEngine Probe;
    Probe.LoadFile(aFile, false, aOptions);
    return Probe.LoadResult;
}

void TVectorEngine::LoadFile(const QString &aFile, bool aKeepItems, TLoadOptions aOptions) {
    try {
        TOpenedInput Opened = OpenInput(aFile, aOptions.RegularFilesOnly);
        // A pipe or a device has no place to come back to: its bytes are
        // copied to a temporary file, where its items wait as a file's do
        // (held in memory, even those a merge leaves out, they would take as
        // much memory as the library is large).
        if (Opened.Stream)
            Opened = SpoolInput(*Opened.Stream, aFile, [this] { Progress().GiveTurn(); });
        if (!Opened.File) {
            LoadResult = TLoadResult{TLoadResult::Unreadable, Opened.Error, 0, 0};
            LoadResult.SystemError = Opened.SystemError;
            return;
        }
        const std::shared_ptr<TInputFile> &Input = Opened.File;
        char Head[TLibraryHeader::Size];
        // Fewer bytes than the size said: the file shrank, and is as short as it is now.
        const qint64 Got =
            Input->ReadUpTo(Head, std::min<qint64>(Input->Size(), TLibraryHeader::Size), 0);
        if (Got < 0) {
            LoadResult = TLoadResult{TLoadResult::Unreadable, SystemErrorText(errno), 0, 0};
            LoadResult.SystemError = true;
            return;
        }
        if (!AcceptHeader(QByteArrayView(Head, Got), QString()))
            return;
        const qint64 Declared = std::max<qint32>(LibraryHeader.ObjectCount, 0);
        ReadItems([&](TRecordSink &aSink) { ReadFileRecords(*Input, Declared, aSink, LoadResult); },
                  Input->Size(), aKeepItems, Input);
    } catch (const TCancelled &) {
        throw; // the user's stop ends the whole run, not just this load
    } catch (const std::bad_alloc &) {
        // Not the file's fault: its outcome says what ran out.
        LoadResult = TLoadResult{TLoadResult::OutOfMemory, QString(), 0, 0};
    } catch (const std::exception &E) {
        // Loading never fails out loud; the outcome says what happened, and
        // blames the program, not the file.
        LoadResult = TLoadResult{TLoadResult::Unreadable, QString::fromLocal8Bit(E.what()), 0, 0};
        LoadResult.SystemError = true;
    }
}

void TVectorEngine::LoadLibraryFromBytes(const QByteArray &aBytes) {
    if (!AcceptHeader(
            QByteArrayView(aBytes).first(std::min<qsizetype>(aBytes.size(), TLibraryHeader::Size)),
            QString()))
        return;
    const qint64 Declared = std::max<qint32>(LibraryHeader.ObjectCount, 0);
    ReadItems([&](TRecordSink &aSink) { ReadBytesRecords(aBytes, Declared, aSink, LoadResult); },
              aBytes.size(), true, nullptr);
}

void TVectorEngine::LoadLibraryFromStream(QIODevice &aStream) {
    char Head[TLibraryHeader::Size];
    const qint64 Got = ReadFully(aStream, Head, TLibraryHeader::Size);
    const auto *File = qobject_cast<QFileDevice *>(&aStream);
    const QString Error =
        File && File->error() != QFileDevice::NoError ? File->errorString() : QString();
    if (!AcceptHeader(QByteArrayView(Head, Got), Error))
        return;
    const qint64 Declared = std::max<qint32>(LibraryHeader.ObjectCount, 0);
    ReadItems([&](TRecordSink &aSink) { ReadStreamRecords(aStream, Declared, aSink, LoadResult); },
              aStream.isSequential() ? 0 : aStream.size() - aStream.pos(), true, nullptr);
}

bool TVectorEngine::AcceptHeader(QByteArrayView aHead, const QString &aReadError) {
    // The header keeps whatever was read, even from a file that is then rejected.
    LibraryHeader.AssignBytes(aHead);
    if (aHead.size() < TLibraryHeader::Size) {
        LoadResult = aReadError.isEmpty()
                         ? TLoadResult{TLoadResult::NotALibrary,
                                       QStringLiteral("shorter than a library header"), 0, 0}
                         : TLoadResult{TLoadResult::Unreadable, aReadError, 0, 0};
        return false;
    }
    if (!LibraryHeader.IsLibrary()) {
        LoadResult =
            TLoadResult{TLoadResult::NotALibrary, QStringLiteral("no library signature"), 0, 0};
        return false;
    }
    return true;
}

void TVectorEngine::ReadItems(const std::function<void(TRecordSink &)> &aRead, qint64 aDataSize,
                              bool aKeepItems, const std::shared_ptr<TInputFile> &aInput) {
    const qint64 Declared = std::max<qint32>(LibraryHeader.ObjectCount, 0);
    LoadResult = TLoadResult{TLoadResult::Loaded, QString(), 0, Declared};
    try {
        if (aKeepItems) {
            // Only what the bytes at hand can hold: the count comes from the file.
            const qint64 Room = std::min<qint64>(
                Declared, std::max<qint64>(aDataSize, 0) / (RecordSizeField + TFileHeader::Size));
            // The room of the library before is used again when this one needs
            // most of it (the libraries of a merge are often alike): its pages
            // are there, where new ones cost a fault each on first touch.
            Clear(Room <= NamePool.Capacity() && Room >= NamePool.Capacity() / 2);
            Items.reserve(size_t(Room));
            NamePool.Reserve(Room);
        }
        TLoadSink Sink(*this, aInput, aKeepItems);
        aRead(Sink);
    } catch (const std::bad_alloc &) {
        // Appends are all or nothing: the items before this one stay. The
        // file is not to blame, and the outcome does not blame it.
        LoadResult.Kind = TLoadResult::OutOfMemory;
        LoadResult.StoppedAtItem = LoadResult.ItemsRead + 1;
    }
}

void TVectorEngine::AppendItem(TItem aItem, const std::shared_ptr<TInputFile> &aInput,
                               const QByteArray &aHeld, QString aName, const QString &aCat,
                               qint32 aKnownCategory) {
    AppendItemNamed(
        aItem, aInput, aHeld, [&aName](TNamePool &aPool) { aPool.Append(aName); }, aCat,
        aKnownCategory);
}

template <typename TAppendName>
void TVectorEngine::AppendItemNamed(TItem aItem, const std::shared_ptr<TInputFile> &aInput,
                                    const QByteArray &aHeld, const TAppendName &aAppendName,
                                    const QString &aCat, qint32 aKnownCategory) {
    // Each step either completes or is undone, so that running out of memory
    // part-way leaves items, names and catalog as they were.
    bool NewInput = false;
    if (aInput) {
        const auto Found = std::find(Inputs.rbegin(), Inputs.rend(), aInput);
        NewInput = Found == Inputs.rend();
        aItem.Input = qint32(NewInput ? Inputs.size() : size_t(Inputs.rend() - Found - 1));
    } else {
        aItem.Input = -1;
    }
    int Done = 0;
    try {
        if (NewInput)
            Inputs.push_back(aInput);
        Done = 1;
        if (!aInput) {
            aItem.Offset = Held.size();
            Held.append(aHeld);
        }
        Done = 2;
        aAppendName(NamePool);
        Done = 3;
        Items.push_back(aItem);
        Done = 4;
        Items.SetCategory(Items.size() - 1, aKnownCategory >= 0
                                                ? Catalog.FileUnderNumber(aKnownCategory)
                                                : Catalog.FileUnder(aCat, nullptr));
    } catch (...) {
        if (Done >= 4)
            Items.pop_back();
        if (Done >= 3)
            NamePool.RemoveLast();
        if (Done >= 2 && !aInput)
            Held.removeLast();
        if (Done >= 1 && NewInput)
            Inputs.pop_back();
        throw;
    }
}

// ---------------------------------------------------------------- items

TVectorEngine::TItem TVectorEngine::ItemAt(qsizetype ID) const {
    if (ID < 0 || ID >= GetLibraryItemCount())
        throw TListIndexError(TEngineFault{
            .Kind = TErrorKind::ItemIndex, .Item = ID, .Count = GetLibraryItemCount()});
    return Items[size_t(ID)];
}

QByteArray TVectorEngine::ReadFromInput(qsizetype ID) const {
    const TItem &Item = ItemAt(ID);
    const TInputFile &Input = *Inputs[size_t(Item.Input)];
    // Read with its size field: both, with the document's checksum, prove
    // that the file still holds the item that was loaded.
    QByteArray Record(static_cast<qsizetype>(Item.Size + RecordSizeField), Qt::Uninitialized);
    if (!Input.ReadAt(Record.data(), Record.size(), Item.Offset - RecordSizeField) ||
        qFromLittleEndian<qint64>(Record.constData()) != Item.Size ||
        TRecordChecksum::Of(Record.constData() + RecordSizeField, Item.Size) != Item.Checksum)
        throw TStreamReadError(
            TEngineFault{.Kind = TErrorKind::ChangedInput, .Path = Input.Path()});
    Record.remove(0, RecordSizeField);
    return Record;
}

QByteArray &TVectorEngine::GetLibraryItembyID(qsizetype ID) {
    TItem Item = ItemAt(ID);
    if (Item.Input >= 0) {
        Held.append(ReadFromInput(ID));
        Item.Input = -1;
        Item.Offset = Held.size() - 1;
        Items.Set(size_t(ID), Item);
    }
    return Held[Items[size_t(ID)].Offset];
}

QByteArray TVectorEngine::ReadLibraryItem(qsizetype ID) const {
    const TItem &Item = ItemAt(ID);
    return Item.Input < 0 ? Held.at(Item.Offset) : ReadFromInput(ID);
}

quint64 TVectorEngine::GetLibraryItemChecksum(qsizetype ID) const {
    const TItem &Item = ItemAt(ID);
    if (Item.Input < 0) {
        const QByteArray &Bytes = Held.at(Item.Offset);
        return TRecordChecksum::Of(Bytes.constData(), Bytes.size());
    }
    return Item.Checksum;
}

qint64 TVectorEngine::GetLibraryItemSize(qsizetype ID) const {
    const TItem &Item = ItemAt(ID);
    return Item.Input < 0 ? Held.at(Item.Offset).size() : Item.Size;
}

QString TVectorEngine::GetLibraryItemCategory(qsizetype ID) const {
    const TItem &Item = ItemAt(ID);
    return Item.Input < 0 ? GetLibraryItemRemarks(Held.at(Item.Offset))
                          : Catalog.Category(Item.Category);
}

void TVectorEngine::ReadItemPiece(qsizetype ID, qint64 aFrom, char *aData, qint64 aSize) const {
    const TItem Item = ItemAt(ID);
    if (Item.Input < 0) {
        std::memcpy(aData, Held.at(Item.Offset).constData() + aFrom, size_t(aSize));
        return;
    }
    const TInputFile &Input = *Inputs[size_t(Item.Input)];
    if (!Input.ReadAt(aData, aSize, Item.Offset + aFrom))
        throw TStreamReadError(
            TEngineFault{.Kind = TErrorKind::ChangedInput, .Path = Input.Path()});
}

bool TVectorEngine::SameLibraryItem(qsizetype ID, const TVectorEngine &aOther,
                                    qsizetype aOtherID) const {
    const TItem Mine = ItemAt(ID);
    const TItem Theirs = aOther.ItemAt(aOtherID);
    const qint64 Size = DocumentSize(Mine);
    if (Size != aOther.DocumentSize(Theirs))
        return false;
    // Copies in files carry the checksums their loads took: where those
    // differ, so do the bytes, and neither file is read. Equal ones prove
    // nothing until the bytes agree. Two held copies compare in memory.
    if ((Mine.Input >= 0 || Theirs.Input >= 0) &&
        GetLibraryItemChecksum(ID) != aOther.GetLibraryItemChecksum(aOtherID))
        return false;
    // Pieces on the stack: most items fit one, and no compare allocates.
    constexpr qint64 Piece = 16 * 1024;
    char MyPiece[Piece];
    char TheirPiece[Piece];
    for (qint64 From = 0; From < Size; From += Piece) {
        const qint64 Length = std::min(Piece, Size - From);
        ReadItemPiece(ID, From, MyPiece, Length);
        aOther.ReadItemPiece(aOtherID, From, TheirPiece, Length);
        if (std::memcmp(MyPiece, TheirPiece, size_t(Length)) != 0)
            return false;
    }
    return true;
}

qint64 TVectorEngine::DocumentSize(const TItem &aItem) const {
    return aItem.Input < 0 ? Held.at(aItem.Offset).size() : aItem.Size;
}

bool TVectorEngine::IsLibraryItemHeld(qsizetype ID) const {
    return ItemAt(ID).Input < 0;
}

QString TVectorEngine::GetLibraryItemAuthor(const QByteArray &aStream) {
    RequireHeader(aStream);
    return TFileHeader::Author(aStream);
}

QString TVectorEngine::GetLibraryItemRemarks(const QByteArray &aStream) {
    RequireHeader(aStream);
    return TFileHeader::Remarks(aStream);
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

void TVectorEngine::SetLibraryItemAuthor(QByteArray &aStream, const QString &aName) {
    RequireHeader(aStream);
    TFileHeader::SetAuthorText(aStream.data(), EncodeAnsiStart(aName, TFileHeader::AuthorCapacity));
}

void TVectorEngine::CatchUpNameIndex() const {
    NameLookup.CatchUp([this] { Progress().GiveTurn(); });
}

qsizetype TVectorEngine::GetLibraryItemIndex(const QString &aName) const {
    NameLookup.Admit(aName);
    CatchUpNameIndex();
    return NameLookup.Find(aName);
}

// ---------------------------------------------------------------- catalog

void TVectorEngine::AddLibraryIndexItem(const QString &ValueCat, const QString &ValueName) {
    Catalog.Add(ValueCat, ValueName);
}

void TVectorEngine::ClearLibraryIndex() {
    Catalog.ClearIndex();
}

QString TVectorEngine::GetLibraryIndexItem(qsizetype ID) const {
    return Catalog.CategoryText(ID);
}

QString TVectorEngine::GetLibraryItemByID(qsizetype Cat, qsizetype ID) const {
    return Catalog.Name(Cat, ID);
}

// ---------------------------------------------------------------- clearing

void TVectorEngine::ClearLibrary() {
    Clear(false);
}

void TVectorEngine::ClearLibraryKeepingRoom() {
    Clear(true);
}

void TVectorEngine::Clear(bool aKeepRoom) {
    Items.clear();
    NamePool.Clear(aKeepRoom);
    if (!aKeepRoom)
        Items.shrink_to_fit();
    Held.clear();
    Held.squeeze();
    Inputs.clear();
    Inputs.shrink_to_fit();
    LibObjects.clear();
    Catalog.Clear();
    NameLookup.Clear();
}

void TVectorEngine::DeleteAllObjects() {
    Objects.clear();
    Objects.squeeze();
}

// ---------------------------------------------------------------- merging

void TVectorEngine::MergeLibraries() {
    if (!TargetEngine)
        throw TEngineError(TEngineFault{.Kind = TErrorKind::NoMergeTarget});
    MergeLibraries(*TargetEngine);
}

void TVectorEngine::MergeLibraries(TVectorEngine &aTarget) {
    MergeLibraries(aTarget, {});
}

void TVectorEngine::MergeLibraries(TVectorEngine &aTarget, const TLeftOutItem &aLeftOut) {
    MergeInto(aTarget, aLeftOut, false);
}

void TVectorEngine::MergeLibrariesEmptying(TVectorEngine &aTarget, const TLeftOutItem &aLeftOut) {
    if (&aTarget == this) {
        MergeInto(aTarget, aLeftOut, false);
        return;
    }
    const auto Emptied = qScopeGuard([this] { Clear(true); });
    MergeInto(aTarget, aLeftOut, true);
}

void TVectorEngine::MergeInto(TVectorEngine &aTarget, const TLeftOutItem &aLeftOut,
                              bool aEmptying) {
    TProgressDisplay &Display = Progress();
    const qsizetype Count = NamePool.Size();
    Display.SetProgressPosition(0);
    Display.SetProgressMax(ClampToInt(Count));
    const TEngineStatus Status{TEngineStatus::Merging, 0, QStringLiteral("Kivmerge is merging...")};
    // The target's lists grow as items are added, by realloc: a large list's
    // pages are remapped, not copied, and room set aside is never touched.
    if (Count > 0) {
        const auto GiveTurn = [&Display] { Display.GiveTurn(); };
        aTarget.NameLookup.Admit(NamePool, Count, GiveTurn);
        aTarget.CatchUpNameIndex();
        aTarget.NameLookup.Reserve(aTarget.NamePool.Size() + Count, GiveTurn);
    }
    // This engine's category numbers and the target's, as they are met.
    std::vector<qint32> CategoryMap(size_t(Catalog.CategoryCount()), -1);
    TLookAhead Keys(NamePool, Count, aTarget.NameLookup.Keys(), aTarget.NameLookup.IsPlain());
    for (qsizetype I = 0; I < Count; ++I) {
        Display.SetProgressPosition(ClampToInt(I));
        Display.ShowStatus(Status);
        // The target grows as we go, so a name twice in this engine is added
        // once. One probe finds the name or the place for it; the index learns
        // the new item only once it is appended, so a failed append leaves the
        // index as it was.
        const auto [Key, Hash] = Keys.Next();
        const TNameIndex::TSpot Spot = aTarget.NameLookup.Locate(Key, Hash);
        if (Spot.Found == -1) {
            AddItemTo(I, aTarget, &CategoryMap);
            aTarget.NameLookup.RecordAppended(Spot);
        } else if (aLeftOut) {
            aLeftOut(I, Spot.Found);
        }
        // The items merged are not needed again: the target grows by
        // about as much as this engine gives back.
        if (aEmptying && I % (qsizetype(1) << 16) == 0) {
            Items.ReleaseBefore(size_t(I));
            NamePool.ReleaseBefore(I);
        }
        Display.PumpEvents();
    }
}

void TVectorEngine::LibraryAddItem(qsizetype ID) {
    if (!TargetEngine)
        throw TEngineError(TEngineFault{.Kind = TErrorKind::NoAddTarget});
    LibraryAddItem(ID, *TargetEngine);
}

void TVectorEngine::LibraryAddItem(qsizetype ID, TVectorEngine &aTarget) {
    AddItemTo(ID, aTarget, nullptr);
}

void TVectorEngine::AddItemTo(qsizetype ID, TVectorEngine &aTarget,
                              std::vector<qint32> *aCategoryMap) {
    // Copies, not references: the target may be this engine, which grows.
    const TItem Item = ItemAt(ID);
    // The item's Author text, as it was loaded (names never change in place).
    const auto AppendName = [this, ID](TNamePool &aPool) { aPool.AppendFrom(NamePool, ID); };
    if (Item.Input < 0) {
        // Held bytes are shared, not copied; their category is read again, as
        // it may have been changed in the item's header.
        const QByteArray Bytes = Held.at(Item.Offset);
        aTarget.AppendItemNamed(TItem{0, Bytes.size(), -1, 0}, nullptr, Bytes, AppendName,
                                GetLibraryItemRemarks(Bytes), -1);
    } else {
        const std::shared_ptr<TInputFile> Input = Inputs[size_t(Item.Input)];
        const bool Mapped = aCategoryMap && size_t(Item.Category) < aCategoryMap->size();
        aTarget.AppendItemNamed(Item, Input, QByteArray(), AppendName,
                                Catalog.Category(Item.Category),
                                Mapped ? (*aCategoryMap)[size_t(Item.Category)] : -1);
        if (Mapped)
            (*aCategoryMap)[size_t(Item.Category)] =
                aTarget.Items.Category(aTarget.Items.size() - 1);
    }
    // The count came from a file and may already be the largest there is: it
    // wraps as a 32-bit count does, never overflows (the save writes the true count).
    aTarget.LibraryHeader.ObjectCount = qint32(quint32(aTarget.LibraryHeader.ObjectCount) + 1u);
}

qsizetype TVectorEngine::AddLibraryItem(const QByteArray &aDocument) {
    AppendItem(TItem{0, aDocument.size(), -1, 0}, nullptr, aDocument,
               GetLibraryItemAuthor(aDocument), GetLibraryItemRemarks(aDocument));
    LibraryHeader.ObjectCount = qint32(quint32(LibraryHeader.ObjectCount) + 1u);
    return GetLibraryItemCount() - 1;
}

void TVectorEngine::ReplaceLibraryItem(qsizetype ID, const TVectorEngine &aSource,
                                       qsizetype aSourceID) {
    ItemAt(ID);
    TItem Item = aSource.ItemAt(aSourceID);
    QString Name = aSource.Signs.at(aSourceID);
    // What may fail comes first; an input or held bytes taken on for nothing
    // only wait for the next clear.
    if (Item.Input < 0) {
        const QByteArray Bytes = aSource.Held.at(Item.Offset);
        const QString Cat = GetLibraryItemRemarks(Bytes);
        Held.append(Bytes);
        Item.Offset = Held.size() - 1;
        Item.Category = Catalog.FileUnder(Cat, nullptr);
    } else {
        const std::shared_ptr<TInputFile> &Input = aSource.Inputs[size_t(Item.Input)];
        const size_t Known =
            size_t(std::find(Inputs.cbegin(), Inputs.cend(), Input) - Inputs.cbegin());
        if (Known == Inputs.size())
            Inputs.push_back(Input);
        Item.Input = qint32(Known);
        Item.Category = Catalog.FileUnder(aSource.Catalog.Category(Item.Category), nullptr);
    }
    Catalog.MarkStale();
    // The name first: should the item's place not fit, the name is put back,
    // which cannot fail once it has been replaced.
    QString Before = NamePool.At(ID);
    NameLookup.Admit(Name);
    NamePool.Replace(ID, std::move(Name));
    try {
        Items.Set(size_t(ID), Item);
    } catch (...) {
        NamePool.Replace(ID, std::move(Before));
        throw;
    }
}

// ---------------------------------------------------------------- natural order

int CompareNamesNatural(const QStringList &aList, qsizetype Index1, qsizetype Index2) {
    return NaturalCompare(aList.at(Index1), aList.at(Index2), true);
}
