// SPDX-License-Identifier: MIT
#include "EntryChecker.h"

#include <QFileInfo>

#include "LoaderSaver.h"
#include "MergeSummary.h"

// Loads a listed file into a throwaway engine and hands the findings to the list's model by row.
// Check itself changes no entry; CheckRow stores its result, and its callers refresh the model
// afterwards.
TEntryCheck TEntryChecker::Check(const QString &aPath) {
    TEntryCheck Found;
    // Qt gives an empty string here when the file does not exist.
    Found.Key = QFileInfo(aPath).canonicalFilePath();
    // The facts first: a change between the look and the load shows at the next look.
    Found.Facts = FactsOfPath(aPath);
    TVectorEngine Probe;
    Probe.LoadLibraryFromFile(aPath, TLoadOptions{true});
    const TLoadResult &Result = Probe.LastLoadResult();
    // -1 keeps a file that is no library apart from an empty library's 0.
    Found.Items = Result.IsLibrary() ? Result.ItemsRead : -1;
    Found.Categories = Result.IsLibrary() ? Probe.GetLibraryIndexCount() : -1;
    Found.Warned = Result.Kind != TLoadResult::Loaded;
    Found.Problem = Found.Warned ? DescribeLoad(Result) : QString();
    return Found;
}

bool TEntryChecker::CheckNext() {
    const int Row = Entries.NextPending();
    if (Row < 0)
        return false;
    CheckRow(Row);
    Entries.Refresh();
    return true;
}

void TEntryChecker::CheckWritten(const QString &aPath) {
    const QList<int> Rows = Entries.RowsNaming(aPath);
    for (const int Row : Rows) {
        CheckRow(Row);
        Entries.NoteWritten(Row);
    }
    // One Refresh after the loop serves every row checked.
    if (!Rows.isEmpty())
        Entries.Refresh();
}

void TEntryChecker::CheckRow(int aRow) {
    Entries.SetCheck(aRow, Check(Entries.PathAt(aRow)));
}
