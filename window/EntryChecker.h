// SPDX-License-Identifier: MIT
// The check of the list's entries: each entry's file is looked at and loaded,
// to tell whether it is a library, how many items and categories it holds, or
// why it is not one. The list's model only shows what a check found.
#pragma once

#include <QString>

#include "LibraryListModel.h"

class TEntryChecker {
public:
    explicit TEntryChecker(TLibraryListModel &aEntries) : Entries(aEntries) {}

    // What a look at the file aPath names and a load of it find. Only
    // regular files are opened (a FIFO would wait for a writer).
    static TEntryCheck Check(const QString &aPath);

    // Checks the first entry that waits for its check; false when none waits.
    bool CheckNext();
    // The entries naming aPath, which a merge has just written: each is
    // checked again and says so.
    void CheckWritten(const QString &aPath);

private:
    // Checks the entry at aRow now; its text follows at the next Refresh.
    void CheckRow(int aRow);

    TLibraryListModel &Entries;
};
