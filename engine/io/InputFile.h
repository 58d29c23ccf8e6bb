// SPDX-License-Identifier: MIT
// The library files that loaded items stay in, and what each was when loaded.
#pragma once

#include <QFile>
#include <QString>

#include <memory>

#include "EngineErrors.h"

#include <sys/stat.h>

#include "io/FileIdentity.h"

// A library file that items stay in, open from its load until the last item
// that lives in it is gone. What it was when loaded is remembered, so that a
// save can tell whether the file still holds those bytes.
class TInputFile {
public:
    // Takes over aHandle, an open regular file.
    TInputFile(int aHandle, const QString &aPath);
    ~TInputFile();
    TInputFile(const TInputFile &) = delete;
    TInputFile &operator=(const TInputFile &) = delete;

    int Handle() const { return FileHandle; }
    const QString &Path() const { return FilePath; }
    qint64 Size() const { return Loaded.st_size; }
    // Still the same file under the same name, with the same size and times.
    bool IsUnchanged() const;
    bool IsFile(const TFileIdentity &aFile) const;
    // After this program replaced the file under its name (a save over its own
    // input), the open file is the one that counts.
    void KeepOpenFileOnly();
    // Reads exactly aSize bytes at aOffset; false if fewer are there.
    bool ReadAt(char *aData, qint64 aSize, qint64 aOffset) const;

private:
    int FileHandle;
    QString FilePath;
    struct stat Loaded {};
    bool CheckPath = true;
};

// The message of a save that found one of its inputs changed.
TEngineFault ChangedWhileMerging(const TInputFile &aInput);

// Reads up to aSize bytes at aOffset; fewer only at the end of the file, -1 on an error.
qint64 ReadSome(int aHandle, char *aData, qint64 aSize, qint64 aOffset);

// A library named by a path, opened for a load: a regular file, whose items
// stay in it, or a pipe or a device, read as a stream.
struct TOpenedInput {
    std::shared_ptr<TInputFile> File;
    std::unique_ptr<QFile> Stream;
    QString Error; // why neither could be opened
};
// aRegularOnly: what is not a regular file is refused without being opened.
TOpenedInput OpenInput(const QString &aFile, bool aRegularOnly);

// The size of aPath if it is a regular file, else 0.
qint64 RegularFileSize(const QString &aPath);
