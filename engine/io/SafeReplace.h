// SPDX-License-Identifier: MIT
// Replaces an output file only once the new content is complete and on the
// disk: the content goes into a temporary file beside the target (unnamed
// where the file system allows), which is synced and renamed over the target.
// Until then the old file stays as it was, and a failure or a cancel leaves
// no temporary file behind. The new file keeps the old one's permissions, and
// its group and owner where the system allows; it cannot keep the old file's
// other hard links, which go on naming the old content.
//
// With a backup rule the old file is kept beside the file it was (a
// symbolic link's target) under the backup's name, and only once the new
// file is in place: until then it has a hidden second name, which a failure
// or a cancel removes; so a save that fails leaves the old file and no
// backup, one that succeeds the new file and the old one's bytes as the
// backup.
#pragma once

#include <QFile>
#include <QString>

#include <functional>

#include "EngineErrors.h"
#include "io/BackupRule.h"
#include "io/FileIdentity.h"
#include "io/SystemHandle.h"

class TSafeReplace {
public:
    // "-" is standard output: written directly, no temporary file, no backup.
    explicit TSafeReplace(const QString &aTarget, const TBackupRule &aBackup = {});
    ~TSafeReplace(); // discards unless committed
    TSafeReplace(const TSafeReplace &) = delete;
    TSafeReplace &operator=(const TSafeReplace &) = delete;

    // Throws TSaveError ("<file>: cannot be created: <reason>"). An existing
    // target that is not a regular file (or a symbolic link to one), or that
    // the user may not write, is refused, and nothing is touched; so is a
    // backup's name held by what is neither a file nor a symbolic link, or
    // too long (TSaveError of the backup's path).
    void Open();
    // Where the old file goes (after Open) or went (after Commit): the
    // target's folder as the target names it, and the backup's name there;
    // empty when no backup is made (none asked for, no old file, standard
    // output, or none made after all).
    const QString &BackupPath() const { return BackupAt; }
    // The refusals Open makes, for a run that writes nothing but must fail
    // where the real one would: the same TSaveError. The temporary file is
    // made and discarded at once; the target is not touched. Returns the
    // backup the real run would make, as BackupPath.
    static QString CheckTarget(const QString &aTarget, const TBackupRule &aBackup = {});
    TSystemHandle Handle() const { return Descriptor; }
    // The same file, for writers that take a QIODevice; unbuffered.
    QFileDevice &Device() { return File; }
    // Whether Commit syncs the file (standard output is only flushed).
    bool Syncs() const { return !ToStdout; }
    // The file replaced has no use for its cached pages: given back before
    // the new content is written, they are what the system fills with it.
    // Only for a file with no other name, and not while aStillRead says its
    // content is read (a save over one of its inputs). A hint: failures are
    // ignored, and the file's content is not touched. aGiveTurn is called
    // between steps, as a large file takes a while.
    void ReleaseOldCache(const std::function<bool(const TFileIdentity &)> &aStillRead,
                         const std::function<void()> &aGiveTurn);
    // Syncs and puts the file in place (standard output: only flushes), then
    // the backup. Throws TSaveError with the system's reason, or TCancelled
    // when a stop signal arrived meanwhile; either way the old file stays,
    // and there is no backup. Where the file system has no hard links the
    // old file's bytes are copied to the backup before the new file goes in
    // place (aGiveTurn is called between pieces); should the backup's name
    // then be refused, the old file is put back in place. Whatever took
    // the target's place meanwhile is looked at again just before: what is
    // not a regular file is refused, and where no file was, none that came
    // since is replaced. The sync, which
    // can take a while for a large file, runs beside aGiveTurn, called
    // every few milliseconds until it ends; should that throw (a cancel), the
    // file is discarded once the sync has returned.
    void Commit(const std::function<void()> &aGiveTurn = {});
    void Discard() noexcept;

    // For a stop signal's handler: removes the named temporary file of the
    // save in progress, if there is one, and the old file's hidden second
    // name unless the new file is already in place, and makes the commit
    // fail unless the file is already in place. Async-signal-safe.
    static void DiscardOnSignal() noexcept;
    // Test use: named temporary files only, as on file systems without
    // unnamed ones.
    static void SetUnnamedAllowed(bool aAllowed);

private:
    [[noreturn]] void Fail(TSaveStep aStep, int aError);
    // A save refused for a reason of its own, or for the words of a device.
    TSaveError Refusal(TSaveStep aStep, TSaveProblem aProblem,
                       const QString &aReason = QString()) const;
    void OpenDirectory();
    void OpenUnnamed();
    void OpenNamed();
    void KeepOwnerAndMode();
    void LinkUnnamed();
    void PutInPlace(const std::function<void()> &aGiveTurn);
    void SyncDirectory(const std::function<void()> &aGiveTurn) noexcept;
    void PublishName(const QByteArray &aName);
    void ForgetName() noexcept;
    [[noreturn]] void FailBackup(TSaveStep aStep, int aError);
    QString PathInDirectory(const QByteArray &aName) const;
    // The new file's content on the disk, its mode as the old file's.
    void SyncContent(const std::function<void()> &aGiveTurn);
    void PlanBackup();
    bool KeepOldFile(const std::function<void()> &aGiveTurn);
    // A new file beside the target for the old file's copy, under a
    // published name: its handle.
    TSystemHandle CreateBackupCopy();
    bool CopyOldFile(const std::function<void()> &aGiveTurn);
    void PublishBackupName(const QByteArray &aName);
    void ForgetBackupName() noexcept;
    void PutBackupInPlace();
    // The backup's name after the numbered one another backup took meanwhile.
    void TakeNextBackupName();

    QString Target;
    bool ToStdout = false;
    QByteArray FinalPath; // the bytes of the file replaced: a symbolic link's target
    QByteArray Directory;
    QByteArray FinalName; // in Directory
    QByteArray TempName;  // in Directory; empty while the temporary file has no name
    TSystemHandle DirHandle = NoSystemHandle; // every name is looked at and changed through it
    bool DirReadable = false;
    bool Unnamed = false;
    bool ReplacesExisting = false;
    unsigned ExistingMode = 0; // permission bits
    unsigned ExistingOwner = 0;
    unsigned ExistingGroup = 0;
    TSystemHandle Descriptor = NoSystemHandle;
    QFile File;
    bool Committed = false;

    TBackupRule Backup;
    QByteArray BackupName;       // in Directory; empty while no backup is to be made
    QByteArray BackupNumber;     // N of a numbered one
    bool BackupNumbered = false; // made without replacing what has the name
    bool BackupExtended = true;  // false: cut to fit the folder, not looked for again
    QByteArray BackupTemp;       // in Directory: the old file's second name until the commit
    QString BackupAt;
};
