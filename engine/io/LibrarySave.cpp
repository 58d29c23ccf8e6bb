// SPDX-License-Identifier: MIT
#include "LibrarySave.h"

#include <algorithm>

#include "EngineErrors.h"
#include "io/FileCalls.h"
#include "io/InputFile.h"
#include "io/LibraryWriter.h"
#include "io/SafeReplace.h"

void TWritePlan::Lay(size_t aFirst, size_t aCount, TPlacedRecord *aOut) const {
    for (size_t K = 0; K < aCount; ++K) {
        const size_t Item = Order[aFirst + K];
        aOut[K] = TPlacedRecord{Record(Item), Item};
    }
}

TRecordTotals TWritePlan::Totals() const {
    TRecordTotals Sizes;
    for (const quint32 Item : Order) {
        const qint64 Length = Record(Item).Length();
        Sizes.Bytes += Length;
        Sizes.Longest = std::max(Sizes.Longest, Length);
    }
    return Sizes;
}

void WriteLibraryPlan(QIODevice &aDevice, TWritePlan &aPlan, TScratchMemory &aMemory,
                      const std::function<void()> &aGiveTurn, bool aSyncAsItGoes) {
    TLibraryWriter Writer(aDevice, aPlan, aMemory);
    Writer.SetGiveTurn(aGiveTurn);
    if (aSyncAsItGoes)
        Writer.SyncAsItGoes();
    Writer.WriteAll();
}

QString SaveReplacing(const QString &aFile, const TBackupRule &aBackup,
                      const std::vector<std::shared_ptr<TInputFile>> &aInputs,
                      const std::function<void(QIODevice &, bool)> &aWrite,
                      const std::function<void()> &aGiveTurn) {
    // The new library replaces aFile only when complete and on the disk, so a
    // failure never costs the user the old file.
    TSafeReplace Output(aFile, aBackup);
    Output.Open();
    // A simple backup replaces the file of its name, which may be an input.
    TFileStatus Backup;
    const bool BackupReplaces =
        !Output.BackupPath().isEmpty() && StatusOfLink(Output.BackupPath(), Backup);
    try {
        Output.ReleaseOldCache(
            [&aInputs](const TFileIdentity &aOld) {
                return std::any_of(aInputs.begin(), aInputs.end(),
                                   [&](const auto &aInput) { return aInput->IsFile(aOld); });
            },
            aGiveTurn);
        aWrite(Output.Device(), Output.Syncs());
        // An input the new library replaces is reached through its open file
        // alone once the name is the new file's: it must not wait closed.
        TFileStatus Named;
        if (StatusOfPath(aFile, Named))
            for (const std::shared_ptr<TInputFile> &Input : aInputs)
                if (Input->IsFile(Named.Identity))
                    Input->KeepOpen();
        if (BackupReplaces)
            for (const std::shared_ptr<TInputFile> &Input : aInputs)
                if (Input->IsFile(Backup.Identity))
                    Input->KeepOpen();
    } catch (const TEngineError &E) {
        Output.Discard();
        throw TSaveError(TEngineFault{.Kind = TErrorKind::Save,
                                      .Path = aFile,
                                      .Step = TSaveStep::Written,
                                      .Cause = std::make_shared<TEngineFault>(E.Fault())});
    } catch (...) {
        Output.Discard(); // a cancelled run leaves the old file as it was
        throw;
    }
    TFileStatus Old;
    const bool Replacing = StatusOfPath(aFile, Old);
    // A large file takes a while to reach the disk: the window keeps turning.
    Output.Commit(aGiveTurn);
    // A save over one of its own inputs: that input's items are still in the
    // old file, which stays open though its name now belongs to the new one.
    for (const std::shared_ptr<TInputFile> &Input : aInputs)
        if ((Replacing && Input->IsFile(Old.Identity)) ||
            (BackupReplaces && Input->IsFile(Backup.Identity)))
            Input->KeepOpenFileOnly();
    return Output.BackupPath();
}
