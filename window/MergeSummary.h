// SPDX-License-Identifier: MIT
// What a finished merge tells the user, made from the run's report: one line,
// the details to open, and the folder of the output. Qt Core only, so that it
// is made the same way whoever shows it.
#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>

#include <functional>

#include "MergeRun.h"

// How the summary is shown: as news, or as a warning that something was left out.
enum class TSummaryIcon { Information, Warning };

struct TMergeSummary {
    TSummaryIcon Icon = TSummaryIcon::Information;
    QString Text;
    // The line that says where the library went, for a status line.
    QString Headline;
    QString Folder; // empty when nothing was written
    // What the summary was made from, and per input how its load went, in words.
    TMergeReport Report;
    QStringList InputStatus;

    // A line for every library and every name left out: made when asked for
    // (to be copied), not with the summary, which opens as the merge ends; a
    // merge can leave out a million names.
    QString Details() const;
};

// aProblems has a line for each entry that was left out or only partly read.
TMergeSummary Summarize(const TMergeReport &aReport, const QStringList &aProblems);

// How the window tells how a run ended: what its progress label and status
// line say at once, and what it tells in a box once it is back to normal.
struct TOutcomeText {
    enum TTell { Nothing, Warning, Failure, Summary };
    bool ClearProgress = false; // the bar goes back to its start
    QString Label;              // empty: the engine's last status stays
    QString Status;
    TTell Tell = Nothing;
    QString Message; // for Warning and Failure
    TMergeSummary Written;
};
using TSummarize = std::function<TMergeSummary(const TMergeReport &, const QStringList &)>;
// A merge's outcome; aProblems as for Summarize, with which aSummarize makes
// the summary of a library written.
TOutcomeText PresentOutcome(const TMergeReport &aReport, const QStringList &aProblems,
                            const TSummarize &aSummarize = &Summarize);
// What the status line says of a preview's run.
QString PreviewStatus(const TMergeReport &aReport);
// What the progress label says once a run has written nothing.
QString NothingWritten();

// How far the whole job is, in the user's words and digits (aLocale): for the
// status line, and for the window's title.
struct TProgressText {
    QString Status;
    QString Title;
};
TProgressText ProgressText(const TRunProgress &aProgress, const QLocale &aLocale);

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
