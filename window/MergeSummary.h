// SPDX-License-Identifier: MIT
// What a finished merge tells the user, made from the run's report: one line,
// the details to open, and the folder of the output. Qt Core only, so that it
// is made the same way whoever shows it.
#pragma once

#include <QString>
#include <QStringList>

#include "MergeRun.h"

// How the summary is shown: as news, or as a warning that something was left out.
enum class TSummaryIcon { Information, Warning };

struct TMergeSummary {
    TSummaryIcon Icon = TSummaryIcon::Information;
    QString Text;
    // The line that says where the library went, for a status line.
    QString Headline;
    QString Details;
    QString Folder; // empty when nothing was written
    // What the summary was made from, and per input how its load went, in words.
    TMergeReport Report;
    QStringList InputStatus;
};

// aProblems has a line for each entry that was left out or only partly read.
TMergeSummary Summarize(const TMergeReport &aReport, const QStringList &aProblems);

// Counts and names as the window writes them, in the user's language.
QString CountOfItems(qint64 aCount);
QString CountOfLibraries(qint64 aCount);
QString CountOfCopies(qint64 aCount);
// What became of the copies whose name an earlier library had: "12 copies
// left out: 9 identical, 3 different"; empty when there were none.
QString CopiesLine(qint64 aIdentical, qint64 aDiffering, qint64 aRenamed);
// A copy's state in a word: "identical", "differs", "renamed".
QString CopyStateText(TCopyState aState);
// How a library's load went, in the user's words: "not a library", "damaged:
// 4 of 7 items read (item 5 runs past the end of the file)", "out of memory".
QString DescribeLoad(const TLoadResult &aLoad);
