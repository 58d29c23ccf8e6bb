// SPDX-License-Identifier: MIT
// The output's bytes on their way to the disk while a save still writes.
#pragma once

#include <QIODevice>

#include <functional>
#include <future>

#include "EngineErrors.h"
#include "io/SystemHandle.h"

// A write that failed: the system's error number, or 0 when it gave none.
TEngineFault WriteFailure(int aErrno);

// Writes a library's bytes to its device in slices, a turn between them. On a
// file, the disk starts on what is written while the rest follows, the
// writing never runs far ahead of the disk, and with SyncAsItGoes the file is
// synced a stretch at a time beside the writing.
class TWriteBehind {
public:
    // aGiveTurn is called between slices and while a sync is waited for; it
    // may be set after this.
    TWriteBehind(QIODevice &aDevice, const std::function<void()> &aGiveTurn);
    // The file's handle, or NoSystemHandle where the device has none.
    TSystemHandle FileHandle() const { return Handle; }
    // The file will be synced once complete: sync it a stretch at a time
    // while it is written.
    void SyncAsItGoes() { Syncing = Handle != NoSystemHandle; }
    // From here on stretches of the file are written twice (placed, then in
    // order): a sync beside the writing would send the disk the first.
    void HoldEarlySyncs() { SyncsHeld = true; }
    // Writes aSize bytes where the device stands.
    void Write(const char *aData, qint64 aSize);
    // aBytes more of the file, written where the writing stands by other means.
    void Wrote(qint64 aBytes) {
        Pending += aBytes;
        Push();
    }
    // Waits for the sync that runs beside the writing, if any: its failure is
    // the save's.
    void EndEarlySync();

private:
    void Push();
    void StartEarlySync();
    void TakeEarlySync();

    QIODevice &Device;
    const std::function<void()> &GiveTurn;
    TSystemHandle Handle = NoSystemHandle;
    bool WaitsForRoom = false; // Handle takes bytes when its reader does (WriteWaiting)
    qint64 SyncedTo = 0;       // asked to be written up to here
    qint64 WaitedTo = 0;       // on the disk up to here
    qint64 Pending = 0;
    // Syncs beside the writing (SyncAsItGoes), one at a time: each fdatasync
    // waits for all the file's data the system holds.
    bool Syncing = false;
    bool SyncsHeld = false;
    qint64 SyncAskedAt = 0;     // the write-behind had reached here at the last sync
    std::future<int> EarlySync; // the errno of a sync that ran, or 0
};
