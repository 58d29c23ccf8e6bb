// SPDX-License-Identifier: MIT
#include "io/SafeReplaceShared.h"
#include "io/BackupName.h"
#include "io/SafeReplace.h"

#include <QRandomGenerator>

#include <chrono>
#include <future>
#include <system_error>

#include "EngineErrors.h"
#include "io/SystemCalls.h"

namespace SafeReplaceSteps {

// Short, so that it fits beside a target whose name is 255 bytes long.
QByteArray NewTempName() {
    static constexpr char Letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray Name = ".kivmerge-";
    for (int I = 0; I < 6; ++I)
        Name += Letters[QRandomGenerator::global()->bounded(int(sizeof Letters - 1))];
    return Name;
}

// Runs aSync (which returns 0 or an errno) on a thread of its own and calls
// aGiveTurn while it runs. If aGiveTurn throws, the sync is still waited for before
// the exception goes on: the file must not be closed under it. Once the file
// is in place (aMayStop false) a cancel comes too late and is let pass.
int SyncBeside(const std::function<int()> &aSync, const std::function<void()> &aGiveTurn,
               bool aMayStop) {
    if (!aGiveTurn)
        return aSync();
    std::future<int> Done;
    try {
        Done = std::async(std::launch::async, aSync);
    } catch (const std::system_error &) {
        // No thread to spare (a limit on processes): the sync runs here,
        // without turns meanwhile.
        return aSync();
    }
    try {
        // A turn at once, then one every few milliseconds: a cancel can come
        // at any step, however quick the disk.
        aGiveTurn();
        WaitGivingTurns(
            [&Done](auto aStep) { return Done.wait_for(aStep) == std::future_status::ready; },
            std::chrono::milliseconds(10), aGiveTurn);
    } catch (const TCancelled &) {
        Done.wait();
        if (aMayStop)
            throw;
    } catch (...) {
        Done.wait();
        throw;
    }
    return Done.get();
}

} // namespace SafeReplaceSteps

TSafeReplace::TSafeReplace(const QString &aTarget, const TBackupRule &aBackup)
    : Target(aTarget), ToStdout(aTarget == QLatin1String("-")), Backup(aBackup) {}

TSafeReplace::~TSafeReplace() {
    if (!Committed)
        Discard();
}

void TSafeReplace::Fail(TSaveStep aStep, int aError) {
    Discard();
    throw TSaveError(
        TEngineFault{.Kind = TErrorKind::Save, .Path = Target, .Errno = aError, .Step = aStep});
}

TSaveError TSafeReplace::Refusal(TSaveStep aStep, TSaveProblem aProblem,
                                 const QString &aReason) const {
    return TSaveError(TEngineFault{.Kind = TErrorKind::Save,
                                   .Path = Target,
                                   .Step = aStep,
                                   .Problem = aProblem,
                                   .Reason = aReason});
}

void TSafeReplace::TakeNextBackupName() {
    const TBackupName Next = BackupNameFor(DirHandle, FinalName, Backup, BackupNumber);
    BackupName = Next.Name;
    BackupNumber = Next.Number;
    BackupNumbered = Next.Numbered;
    BackupExtended = Next.Extended;
    BackupAt = PathInDirectory(BackupName);
}
