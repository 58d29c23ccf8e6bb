// SPDX-License-Identifier: MIT
// The library files that loaded items stay in, and what each was when loaded.
#pragma once

#include <QFile>
#include <QString>

#include <functional>
#include <list>
#include <memory>

#include "EngineErrors.h"
#include "io/FileIdentity.h"
#include "io/FileStatus.h"
#include "io/InputStream.h"
#include "io/SystemHandle.h"

// A library file that items stay in, from its load until the last item that
// lives in it is gone. What it was when loaded is remembered, so that a save
// can tell whether the file still holds those bytes.
//
// A merge of thousands of libraries would hold thousands of files open, more
// than the system lets a program have: only so many inputs stay open, those
// used last, and the others are closed until their bytes are wanted again.
// An input opened again may be another file under its name (a copy put in
// its place): every byte a save takes from it is checked against the
// checksum its load took.
class TInputFile {
public:
    // Takes over aHandle, an open regular file whose status is aStatus.
    // aUnnamed: a temporary file without a name (a pipe's bytes), which can
    // only stay open.
    TInputFile(TSystemHandle aHandle, const QString &aPath, const TFileStatus &aStatus,
               bool aUnnamed = false);
    ~TInputFile();
    TInputFile(const TInputFile &) = delete;
    TInputFile &operator=(const TInputFile &) = delete;

    const QString &Path() const { return FilePath; }
    qint64 Size() const { return Loaded.Size; }
    // The same size and times as when loaded: the open file's, or those of
    // the file under its name while the input waits closed.
    bool IsUnchanged() const;
    // Whether the file still holds, at aOffset, the document of aSize bytes
    // whose TRecordChecksum is aChecksum, after its size field. aScratch: a
    // buffer to reuse.
    bool HoldsDocument(qint64 aOffset, qint64 aSize, quint64 aChecksum, QByteArray &aScratch) const;
    bool IsFile(const TFileIdentity &aFile) const;
    // Open from now on whatever the number of inputs: the file's name is about
    // to go to another file (a save over its own input). Throws TEngineError
    // if it can no longer be opened as the file loaded.
    void KeepOpen();
    // After this program replaced the file under its name (a save over its own
    // input), the open file is the one that counts.
    void KeepOpenFileOnly();
    // Reads exactly aSize bytes at aOffset; false if fewer are there, or the
    // file is gone. Throws TStreamReadError (SystemError) when the system
    // fails the read: that is no change of the file.
    bool ReadAt(char *aData, qint64 aSize, qint64 aOffset) const;
    // Reads up to aSize bytes at aOffset: fewer only where the file ends,
    // -1 with errno when a read fails.
    qint64 ReadUpTo(char *aData, qint64 aSize, qint64 aOffset) const;

    // An open handle to the file, which stays open until the matching Release;
    // NoSystemHandle, with errno set, if the file cannot be opened again as
    // the one loaded.
    // Any thread may call both.
    TSystemHandle Acquire() const;
    void Release() const;

    // How many inputs may be open at once, from the limit of open files.
    static size_t OpenBudget();

private:
    bool IsAsLoaded(const TFileStatus &aNow) const;
    TSystemHandle Reopen() const;
    void Close() const;
    friend class TOpenInputs;

    mutable TSystemHandle FileHandle;
    QString FilePath;
    TFileStatus Loaded;
    bool Kept = false;     // never closed
    mutable int Users = 0; // Acquire calls not yet released
    mutable std::list<const TInputFile *>::iterator Place{};
};

// The message of a save that found one of its inputs changed.
TEngineFault ChangedWhileMerging(const TInputFile &aInput);
// Throws what a read of aInput that came short says: the system's error
// aErrno where the read failed (it says nothing of the file's bytes), else
// that the input changed while it was being merged.
[[noreturn]] void ThrowShortRead(const TInputFile &aInput, int aErrno);

// A library named by a path, opened for a load: a regular file, whose items
// stay in it, or a pipe or a device, read as a stream.
struct TOpenedInput {
    std::shared_ptr<TInputFile> File;
    std::unique_ptr<TInputStream> Stream;
    QString Error; // why neither could be opened
    // The system failed, not the file (see IsFaultOfTheFile): an error of
    // the system, which says nothing of the file.
    bool SystemError = false;
};
// Never waits. aRegularOnly: what is not a regular file is refused unread.
// Too many open files: the input used longest ago waits closed, and the
// open is tried again.
TOpenedInput OpenInput(const QString &aFile, bool aRegularOnly);

// aStream's bytes (a pipe's, a device's) copied to a temporary file without
// a name, in $TMPDIR or else /tmp, as an input named aPath that stays open:
// its library is then read as a file's is, and its items wait on the disk,
// not in memory. Only the first piece is copied of bytes that do not start
// as a library (a device may never end). aGiveTurn is called between pieces.
// A read of the stream that fails, and a temporary file that cannot be made
// or written, is an error of the system.
TOpenedInput SpoolInput(TInputStream &aStream, const QString &aPath,
                        const std::function<void()> &aGiveTurn);

// The size of aPath if it is a regular file, else 0.
qint64 RegularFileSize(const QString &aPath);
// The first aBytes of aPath if it is a regular file (fewer if it is
// shorter), else nothing.
QByteArray RegularFileStart(const QString &aPath, qint64 aBytes);

// Lets the program open as many files as the system allows it (the soft
// limit up to the hard one): a merge of thousands of libraries keeps many of
// them open. Called once, first thing in main.
void RaiseOpenFileLimit();
