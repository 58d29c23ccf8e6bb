// SPDX-License-Identifier: MIT
// Replacing a file so that a failure at any point leaves the old file as it
// was: the new contents go into a temporary file beside it, reach the disk,
// and only then take the old file's name.
#pragma once

#include <QFileDevice>
#include <QSaveFile>
#include <QString>

class TSafeReplace {
public:
    explicit TSafeReplace(const QString &aTarget);
    // A replacement neither committed nor discarded is discarded.
    ~TSafeReplace();
    TSafeReplace(const TSafeReplace &) = delete;
    TSafeReplace &operator=(const TSafeReplace &) = delete;

    // Creates the temporary file; throws TSaveError ("TARGET: cannot be created: why").
    void Open();
    // Where the new contents go; unbuffered, so every write reaches the system.
    QFileDevice &Device() { return File; }
    int Handle() const { return File.handle(); }
    // Puts the new file on the disk and in place; throws TSaveError
    // ("TARGET: cannot be saved: why"), after which the old file is intact.
    void Commit();
    void Discard();

private:
    QString Target;
    QSaveFile File;
    bool Done = false;
};
