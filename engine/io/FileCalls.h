// SPDX-License-Identifier: MIT
// The calls io/ makes on open files and on names, in terms of its own
// (TSystemHandle, TScatterPart, TFileStatus): the portable units of io/ (the
// input files, the read helpers, the writer, the placer, the write-behind,
// the save, the backup's name) call these and no system header. The bodies are the system's:
// io/posix/ (FileCalls.cpp), io/windows/.
//
// Errors are errno values on every system (ENOENT, EACCES, EIO, ENOSPC...;
// the Windows code maps GetLastError to them, as its C runtime does), so
// that TEngineFault and SystemErrorText take them as they are. Unless a
// function says otherwise, a failure returns -1, false or NoSystemHandle and
// leaves its code in errno; a call that a signal interrupts (EINTR) is made
// again, never returned as a failure.
#pragma once

#include <QByteArrayView>
#include <QString>
#include <QtGlobal>

#include <functional>

#include "io/FileStatus.h"
#include "io/ScatterPart.h"
#include "io/SystemHandle.h"

class QFileDevice;

// ---------------------------------------------------------------- reading and writing

// Reads up to aSize bytes at aOffset, calling again after a short read;
// fewer only where the file ends, -1 on an error. The handle's own position
// is not used, nor moved.
qint64 ReadSome(TSystemHandle aHandle, char *aData, qint64 aSize, qint64 aOffset);
// One read at aOffset scattered over aCount parts in order (at most 1024, the
// system's limit for one call): the bytes read, which may be fewer than the
// parts hold (0 at the end of the file), or -1. Every part has a buffer.
qint64 ReadScatterAt(TSystemHandle aHandle, const TScatterPart *aParts, int aCount, qint64 aOffset);
// One write of aSize bytes at aOffset: the bytes written, which may be fewer
// (a full disk says so on the next write), or -1.
qint64 WriteSomeAt(TSystemHandle aHandle, const char *aData, qint64 aSize, qint64 aOffset);
// One write at aOffset gathered from aCount parts in order (at most 1024):
// the bytes written, which may be fewer, or -1.
qint64 WriteGatherAt(TSystemHandle aHandle, const TScatterPart *aParts, int aCount, qint64 aOffset);
// Writes all aSize bytes where the handle's position stands; false with
// errno when a write fails (ENOSPC when one takes nothing).
bool WriteWhole(TSystemHandle aHandle, const char *aData, qint64 aSize);

// The file's data on the disk (POSIX fdatasync; Windows FlushFileBuffers).
// Returns 0 or the errno, not -1: the callers run it on a thread of its own.
int SyncFileData(TSystemHandle aHandle);
// Hints for a file being written, which change nothing of its content and
// report no error (POSIX: Linux's sync_file_range; elsewhere nothing). Start
// writing the aBytes from aFrom to the disk:
void StartWriteOut(TSystemHandle aHandle, qint64 aFrom, qint64 aBytes);
// and wait until those bytes have been written out, starting what is not yet.
void WaitWrittenOut(TSystemHandle aHandle, qint64 aFrom, qint64 aBytes);

// ---------------------------------------------------------------- opening and closing

// Opens aPath (the exact bytes NativePath.h gives it) for reading, without
// waiting (a FIFO or a device would wait for a partner), without becoming
// the program's terminal, and not inherited by a child process.
TSystemHandle OpenToRead(const QString &aPath);
// As OpenToRead, for a file that must be a regular one (an input opened again
// by its name): anything else is closed again, and the call fails with ESTALE
// (on Windows, where that is no errno, an error of the Windows code's choice).
TSystemHandle OpenRegularToRead(const QString &aPath);
// Reads of aHandle, opened by OpenToRead, wait for their bytes from now on.
void MakeReadsWait(TSystemHandle aHandle);
// A new file for a pipe's bytes, open for reading and writing, that no one
// else can open and that is gone once closed: in $TMPDIR or else /tmp (on
// Windows, the user's temporary folder).
TSystemHandle OpenSpoolFile();
// Closes aHandle; never fails in a way the caller could act on.
void CloseSystemHandle(TSystemHandle aHandle);
// The handle of an open QFileDevice; NoSystemHandle where it has none. (On
// Windows QFileDevice::handle() is a C runtime descriptor: the HANDLE is
// the one behind it.)
TSystemHandle HandleOfDevice(const QFileDevice &aFile);

// ---------------------------------------------------------------- looking at files

// What aHandle's file is now.
bool StatusOfHandle(TSystemHandle aHandle, TFileStatus &aStatus);
// What aPath names (its exact bytes), following symbolic links.
bool StatusOfPath(const QString &aPath, TFileStatus &aStatus);
// What aPath names, a symbolic link itself rather than what it points to.
bool StatusOfLink(const QString &aPath, TFileStatus &aStatus);
// Whether aHandle is a regular file open for reading and writing, not for
// appending: a write then goes to the offset it is given, and the bytes can
// be read back. False also when it cannot be looked at.
bool ReadsAndWritesAnywhere(TSystemHandle aHandle);

// ---------------------------------------------------------------- folders

// Calls aEntry with the name of each entry of the folder aDir (an open handle
// to it), as bytes, "." and ".." among them where the system lists them; false
// when the folder cannot be listed. Every name is a new look: an entry that
// comes or goes meanwhile may be missed.
bool ListFolder(TSystemHandle aDir, const std::function<void(QByteArrayView)> &aEntry);
// The longest name, in bytes, that an entry of the folder aDir may have.
qint64 LongestNameIn(TSystemHandle aDir);

// ---------------------------------------------------------------- limits

// How many files the program may have open at once (POSIX: the soft limit of
// RLIMIT_NOFILE); -1 when there is no such limit or it cannot be known.
qint64 OpenFileLimit();
