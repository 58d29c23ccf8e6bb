// SPDX-License-Identifier: MIT
// TVectorEngine's saving: the plan of what a save writes, the save's order
// and the writing itself. The rest of the engine is in LoaderSaver.cpp.
#include "LoaderSaver.h"

#include <QBuffer>
#include <QFile>

#include <algorithm>
#include <limits>
#include <new>

#include "EngineCounts.h"
#include "io/HeapTuning.h"
#include "io/InputFile.h"
#include "io/LibrarySave.h"

// What a save writes: each item's bytes, where they are, and the progress
// as they are written.
class TVectorEngine::TSavePlan : public TWritePlan {
public:
    TSavePlan(const TVectorEngine &aEngine, const TItemOrder &aOrder)
        : TWritePlan(aEngine.LibraryHeader.ToBytes(), aOrder), Engine(aEngine),
          Display(aEngine.Progress()) {}

    TRecordBytes Record(size_t aItem) const override {
        const TItem &Item = Engine.Items[aItem];
        if (Item.Input < 0)
            return TRecordBytes{nullptr, 0, 0, &Engine.Held.at(Item.Offset), 0};
        return TRecordBytes{Engine.Inputs[size_t(Item.Input)].get(), Item.Offset, Item.Size,
                            nullptr, Item.Checksum};
    }

    void Lay(size_t aFirst, size_t aCount, TPlacedRecord *aOut) const override {
        // The items' places are read in output order, from all over the item
        // table: each is asked for a few records before it is read.
        constexpr size_t Ahead = 16;
        for (size_t K = 0; K < std::min(Ahead, aCount); ++K)
            Engine.Items.Prefetch(Order[aFirst + K]);
        for (size_t K = 0; K < aCount; ++K) {
            if (K + Ahead < aCount)
                Engine.Items.Prefetch(Order[aFirst + K + Ahead]);
            const size_t Item = Order[aFirst + K];
            aOut[K] = TPlacedRecord{Record(Item), Item};
        }
    }

    TRecordTotals Totals() const override {
        TRecordTotals Sizes;
        for (size_t ID = 0; ID < Engine.Items.size(); ++ID) {
            const qint64 Length = RecordSizeField + Engine.DocumentSize(Engine.Items[ID]);
            Sizes.Bytes += Length;
            Sizes.Longest = std::max(Sizes.Longest, Length);
        }
        return Sizes;
    }

    QString Name(size_t aItem) const override { return Engine.NamePool.At(qsizetype(aItem)); }

    void Written(qint64 aPlace) override {
        const qsizetype K = aPlace;
        Display.SetProgressPosition(ClampToInt(K));
        const int M = Display.GetProgressMax();
        // The text changes a hundred times per save, not once per item.
        const int Percent = Steps.At(ClampToInt(K), M);
        if (Status.Text.isNull() || Percent != LastPercent) {
            Status.Percent = Percent;
            Status.Text = QStringLiteral("Progress : %1 %").arg(Percent);
            LastPercent = Percent;
        }
        Display.ShowStatus(Status);
        Display.PumpEvents();
    }

private:
    const TVectorEngine &Engine;
    TProgressDisplay &Display;
    TEngineStatus Status{TEngineStatus::Progress, 0, QString()};
    int LastPercent = 0;
    TPercentSteps Steps;
};

// ---------------------------------------------------------------- saving

TItemOrder TVectorEngine::ItemsInSaveOrder() {
    NameLookup.Clear();
    TScratchMemory Memory;
    return SaveOrder(Memory);
}

QList<qsizetype> TVectorEngine::SortedItemOrder() const {
    TScratchMemory Memory;
    const TItemOrder Order = SaveOrder(Memory);
    return QList<qsizetype>(Order.begin(), Order.end());
}

TItemOrder TVectorEngine::SaveOrder(TScratchMemory &aMemory) const {
    const size_t Count = size_t(NamePool.Size());
    if (quint64(Count) >= std::numeric_limits<quint32>::max())
        throw TSaveError(TEngineFault{.Kind = TErrorKind::TooManyItems, .Count = qint64(Count)});
    return SortNamesNaturally(NamePool, aMemory, [this] { Progress().GiveTurn(); });
}

void TVectorEngine::CheckInputs() const {
    // Every byte the save copied was checked, as it was copied, against the
    // checksum its load took; what changed in an input after its items were
    // copied is found here. An input whose size or times changed is read
    // again, item by item: a touch, a change of mode or a copy of the file put
    // in its place leaves every item as it was. (A write that leaves the
    // times as they were came after the copy, which took the bytes loaded.)
    std::vector<bool> Changed(Inputs.size(), false);
    for (size_t ID = 0; ID < Items.size(); ++ID)
        if (const qint32 Input = Items[ID].Input; Input >= 0)
            Changed[size_t(Input)] = true;
    bool Any = false;
    for (size_t I = 0; I < Inputs.size(); ++I) {
        Changed[I] = Changed[I] && !Inputs[I]->IsUnchanged();
        Any = Any || Changed[I];
    }
    if (!Any)
        return;
    QByteArray Scratch;
    for (size_t ID = 0; ID < Items.size(); ++ID) {
        const TItem Item = Items[ID];
        if (Item.Input >= 0 && Changed[size_t(Item.Input)] &&
            !Inputs[size_t(Item.Input)]->HoldsDocument(Item.Offset, Item.Size, Item.Checksum,
                                                       Scratch))
            throw TSaveError(ChangedWhileMerging(*Inputs[size_t(Item.Input)]));
        if ((ID + 1) % 1024 == 0)
            Progress().GiveTurn();
    }
}

void TVectorEngine::WriteLibrary(QIODevice &aStream, bool aSynced, const TItemOrder *aOrder) {
    const qsizetype Count = NamePool.Size();
    if (Count > std::numeric_limits<qint32>::max())
        throw TSaveError(TEngineFault{.Kind = TErrorKind::TooManyItems, .Count = qint64(Count)});
    LibraryHeader.ObjectCount = static_cast<qint32>(Count);
    LibraryHeader.SetSignature();
    LibraryHeader.ThemeCount = ClampToInt(LibraryIndex.Contents.size());
    TProgressDisplay &Display = Progress();
    Display.SetProgressMax(ClampToInt(Count));
    Display.SetProgressPosition(0);

    // The name index is not needed to write; its memory is better spent on
    // the sort, and the sort's on the writer's buffers, which come after it.
    // The index is built again if a lookup asks for it.
    NameLookup.Clear();
    ReturnFreeHeap();
    TScratchMemory Memory;
    if (aOrder && aOrder->size() != size_t(Count))
        throw TSaveError(TEngineFault{.Kind = TErrorKind::Unexpected,
                                      .Reason = QStringLiteral("the save's order is out of date")});
    TItemOrder Made;
    if (!aOrder)
        Made = SaveOrder(Memory);
    TSavePlan Plan(*this, aOrder ? *aOrder : Made);
    WriteLibraryPlan(
        aStream, Plan, Memory, [&Display] { Display.GiveTurn(); }, aSynced);
    // Items that stay in their files were copied from them, each checked to
    // be the bytes loaded; the files must still hold them.
    CheckInputs();
}

void TVectorEngine::FinishSave() {
    Progress().SetProgressPosition(0);
    Progress().SetStatus(TEngineStatus{TEngineStatus::Finished, 0, QStringLiteral("Finished...")});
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
    SaveLibraryToFile(aFile, TItemOrder());
}

QString TVectorEngine::SaveLibraryToFile(const QString &aFile, const TItemOrder &aOrder,
                                         const TBackupRule &aBackup) {
    // An empty order stands for none given, unless there is nothing to order.
    const TItemOrder *Given = aOrder.empty() && GetLibraryItemCount() > 0 ? nullptr : &aOrder;
    const QString Kept = SaveReplacing(
        aFile, aBackup, Inputs,
        [this, Given](QIODevice &aOutput, bool aSynced) { WriteLibrary(aOutput, aSynced, Given); },
        [this] { Progress().GiveTurn(); });
    try {
        FinishSave();
    } catch (const std::bad_alloc &) {
        // The library is saved; only the display of it ran short of memory.
    }
    return Kept;
}
