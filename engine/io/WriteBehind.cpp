// SPDX-License-Identifier: MIT
#include "WriteBehind.h"

#include <QFileDevice>

#include <algorithm>
#include <cerrno>
#include <new>
#include <system_error>

#include "io/FileCalls.h"
#include "io/SystemCalls.h"

TEngineFault WriteFailure(int aErrno) {
    return TEngineFault{.Kind = TErrorKind::Write, .Errno = aErrno};
}

TWriteBehind::TWriteBehind(QIODevice &aDevice, const std::function<void()> &aGiveTurn)
    : Device(aDevice), GiveTurn(aGiveTurn) {
    if (auto *File = qobject_cast<QFileDevice *>(&aDevice)) {
        Handle = HandleOfDevice(*File);
        SyncedTo = aDevice.pos();
        WaitedTo = SyncedTo;
        // A pipe, a terminal or a socket takes its bytes when its reader
        // does, which may be never: a stop must end that wait too.
        TFileStatus Info;
        WaitsForRoom = Handle != NoSystemHandle && StatusOfHandle(Handle, Info) &&
                       !Info.IsRegular() && Info.Kind != TFileKind::BlockDevice;
    }
}

void TWriteBehind::Write(const char *aData, qint64 aSize) {
    // A file takes what fits and returns short without an error; only the next
    // write fails with the system's reason (disk full, file too large).
    // In slices, with a turn between them: once the system holds much unwritten
    // data, a write waits for the disk.
    constexpr qint64 Slice = qint64(256) << 10;
    while (aSize > 0) {
        if (GiveTurn && Pending > 0 && Pending % Slice == 0)
            GiveTurn();
        const qint64 Piece = std::min(aSize, Slice);
        const qint64 Written =
            WaitsForRoom ? WriteWaiting(Handle, aData, Piece) : Device.write(aData, Piece);
        if (Written <= 0 && WaitsForRoom && errno == ECANCELED)
            throw TCancelled();
        if (Written <= 0 && WaitsForRoom)
            throw TSaveError(WriteFailure(errno));
        if (Written <= 0)
            throw TSaveError(
                TEngineFault{.Kind = TErrorKind::Write, .Reason = Device.errorString()});
        aData += Written;
        aSize -= Written;
        Pending += Written;
    }
    Push();
}

void TWriteBehind::Push() {
#ifdef Q_OS_LINUX
    // The save ends by waiting until the file is on the disk; let the disk
    // start on what is written while the rest follows. These writes are only
    // a hint: a failure changes nothing, the final sync decides.
    constexpr qint64 Step = qint64(8) << 20;
    constexpr qint64 Lead = qint64(32) << 20;
    if (Handle != NoSystemHandle && Pending >= Step) {
        StartWriteOut(Handle, SyncedTo, Pending);
        SyncedTo += Pending;
        Pending = 0;
        // What is written is not yet durable: a disk with a cache of its own
        // (a virtual one above all) keeps it there until a sync, which then
        // waits for all of it. Synced a stretch at a time, the last sync is
        // short. The syncs also keep the writing near the disk: never more
        // than a few stretches unsynced, and the wait for a sync takes turns.
        if (Syncing && !SyncsHeld) {
            if (SyncedTo - SyncAskedAt > 2 * Lead)
                EndEarlySync();
            if (SyncedTo - SyncAskedAt >= Lead)
                StartEarlySync();
            if (EarlySync.valid())
                return;
        }
        // Never far ahead of the disk: waiting for what went out some steps
        // ago takes a few milliseconds, where the system, once much is
        // unwritten, holds a write back for up to a fifth of a second
        // between two turns of the event loop.
        if (SyncedTo - WaitedTo > Lead) {
            const qint64 Until = SyncedTo - Lead;
            WaitWrittenOut(Handle, WaitedTo, Until - WaitedTo);
            WaitedTo = Until;
        }
    }
#endif
}

void TWriteBehind::StartEarlySync() {
    if (EarlySync.valid()) {
        if (EarlySync.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
            return; // the disk is still on the last one
        TakeEarlySync();
    }
    try {
        EarlySync = std::async(std::launch::async, [H = Handle] { return SyncFileData(H); });
        SyncAskedAt = SyncedTo;
    } catch (const std::system_error &) {
        // No thread to spare: the final sync does it all.
    } catch (const std::bad_alloc &) {
        // Nor memory for one: the same.
    }
}

void TWriteBehind::EndEarlySync() {
    if (!EarlySync.valid())
        return;
    WaitGivingTurns(
        [this](auto aStep) { return EarlySync.wait_for(aStep) == std::future_status::ready; },
        std::chrono::milliseconds(10), GiveTurn);
    TakeEarlySync();
}

void TWriteBehind::TakeEarlySync() {
    // A failed write-back is reported once to the file: by this sync, not by
    // the final one. So it fails the save here.
    const int Error = EarlySync.get();
    if (Error != 0)
        throw TSaveError(WriteFailure(Error));
}
