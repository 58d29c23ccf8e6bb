// SPDX-License-Identifier: MIT
#include "MergeSummary.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>
#include <initializer_list>
#include <new>

#include "EngineTexts.h"

namespace {

// The summary's texts are the window's, and keep its context in the catalogue.
struct TTexts {
    // The macro gives this struct a static tr() that looks texts up under TMainform, so the free
    // functions below can translate without an object. Another context name here would no longer
    // find the existing translations.
    Q_DECLARE_TR_FUNCTIONS(TMainform)
};

// A translated text whose %1, %2, ... are filled in one pass: the summary of
// a large merge has a line for each of tens of thousands of names, and
// QString::arg would read the text again for every line. As with arg, what
// is filled in is not searched for markers itself.
class TFilledText {
public:
    // Cuts the text at its markers, so that Texts always holds one piece more than Markers. "%1 of
    // %2" becomes the pieces "", " of " and "" with the markers 0 and 1. A marker has a single
    // digit: "%12" is marker 1 followed by a plain "2".
    explicit TFilledText(const QString &aText) {
        qsizetype From = 0;
        // The loop ends one character early because a marker needs two; a "%" at the very end
        // stays plain text.
        for (qsizetype At = 0; At + 1 < aText.size(); ++At) {
            const char16_t Digit = aText.at(At + 1).unicode();
            if (aText.at(At) == u'%' && Digit >= u'1' && Digit <= u'9') {
                Texts.append(aText.mid(From, At - From));
                Markers.append(int(Digit - u'1'));
                From = At + 2;
                // Together with the loop's own step this passes the digit, so the scan goes on at
                // From.
                ++At;
            }
        }
        // Appended even when empty: FillInto ends with constLast(), which needs at least one
        // piece.
        Texts.append(aText.mid(From));
    }

    // Appends the text, filled with aValues, to aOut.
    void FillInto(QString &aOut, std::initializer_list<QStringView> aValues) const {
        // Each piece is followed by the value its marker names, so a translation may reorder or
        // repeat markers. A marker without a value is written back as it stood: with one value,
        // "%2" stays "%2". The values are views, so none may point into aOut, whose buffer can
        // move as it grows.
        for (qsizetype I = 0; I < Markers.size(); ++I) {
            aOut += Texts.at(I);
            const int Marker = Markers.at(I);
            if (size_t(Marker) < aValues.size())
                aOut += aValues.begin()[Marker];
            else
                aOut += u'%' + QString::number(Marker + 1);
        }
        aOut += Texts.constLast();
    }

private:
    QStringList Texts; // around the markers
    QList<int> Markers;
};

QString Headline(const TMergeReport &aReport) {
    // One arg() call with all the values replaces them in a single pass; in a chain of calls, a
    // file name containing "%1" could itself be filled in.
    return TTexts::tr("%1 from %2 written to %3")
        .arg(CountOfItems(aReport.Items), CountOfLibraries(aReport.LibrariesMerged()),
             ShownName(aReport.Output));
}

QString SummaryText(const TMergeReport &aReport, const QStringList &aProblems) {
    QString Text = Headline(aReport);
    // The problems go before the headline, parted from it by a blank line, so that libraries left
    // out or partly read are what is seen first.
    if (!aProblems.isEmpty())
        Text = TTexts::tr("The merged library was written to %1, but these libraries were left "
                          "out or only partly read:\n\n%2")
                   .arg(ShownName(aReport.Output), aProblems.join(QLatin1Char('\n'))) +
               QStringLiteral("\n\n") + Text;
    const TMergeReport::TCopyCounts Counts = aReport.CopyCounts();
    const QString Copies =
        CopiesLine(Counts.In(TCopyState::Identical), Counts.In(TCopyState::Differs),
                   Counts.In(TCopyState::Renamed));
    // CopiesLine is empty when there were no copies; the test keeps the text from ending in an
    // empty line.
    if (!Copies.isEmpty())
        Text += u'\n' + Copies;
    return Text;
}

// A line for each library, in merge order: what it gave, or why it gave nothing.
QStringList InputLines(const TMergeReport &aReport) {
    QStringList Lines{TTexts::tr("Libraries, in merge order:")};
    for (qsizetype K = 0; K < aReport.Inputs.size(); ++K) {
        const TInputReport &Input = aReport.Inputs.at(K);
        QString Outcome = Input.Merged ? TTexts::tr("%1 read, %2 added")
                                             .arg(CountOfItems(Input.ItemsRead()))
                                             .arg(QLocale().toString(Input.ItemsAdded))
                                       : TTexts::tr("left out");
        // How the loading went and whether the library was merged are looked at separately, so
        // both can appear: a damaged library that was still merged shows its damage first, then ";
        // " and what it gave.
        if (Input.Load.Kind != TLoadResult::Loaded)
            Outcome = DescribeLoad(Input.Load) + QStringLiteral("; ") + Outcome;
        Lines.append(
            QStringLiteral("%1. %2: %3")
                .arg(QLocale().toString(qlonglong(K + 1)), ShownName(Input.Path), Outcome));
    }
    return Lines;
}

// A line for each name of which items were left out, appended to aText.
void AppendDuplicates(QString &aText, const TMergeReport &aReport) {
    // Each library's label made once: a large merge leaves out tens of
    // thousands of names, and the summary comes before the window is free.
    QStringList Labels;
    // The numbers count from 1 as in InputLines, so a label here can be matched with the full line
    // there, and two libraries with the same file name stay apart.
    for (qsizetype K = 0; K < aReport.Inputs.size(); ++K)
        Labels.append(
            QStringLiteral("%1. %2").arg(QLocale().toString(qlonglong(K + 1)),
                                         ShownName(FileNameOf(aReport.Inputs.at(K).Path))));
    // An index outside the inputs still gives a label, its number with no name, instead of reading
    // past the list: index 5 with three inputs becomes "6. ".
    auto Name = [&](qsizetype aInput) {
        return aInput >= 0 && aInput < Labels.size()
                   ? Labels.at(aInput)
                   : QStringLiteral("%1. %2").arg(aInput + 1).arg(QString());
    };
    // " (identical)" and the like, made once.
    QStringList States;
    // States is indexed with int(State) below, so this order has to follow the numeric values of
    // TCopyState, and a new state needs its entry here.
    for (const TCopyState State : {TCopyState::Identical, TCopyState::Differs, TCopyState::Renamed})
        States.append(QStringLiteral(" (") + CopyStateText(State) + u')');
    // The names' lines go straight into the text, in room taken once: a list
    // of lines joined afterwards would take their memory twice.
    const TFilledText Line(TTexts::tr("\"%1\": kept from %2, left out of %3"));
    // An estimate, not a limit: a name of 10 characters dropped from two libraries adds 10 + 64 +
    // 32 = 106. If the lines turn out longer, the string just grows again.
    qsizetype Room = aText.size();
    for (const TDuplicateReport &Duplicate : aReport.Duplicates)
        Room += Duplicate.Name.size() + 64 + 16 * Duplicate.Dropped.size();
    aText.reserve(Room);
    const TFilledText KeptAs(TTexts::tr(" (kept as \"%1\")"));
    // Moves on only when a renamed copy is met, across all names: if the first name has two
    // renamed copies and the second has one, they take entries 0, 1 and 2. Skipping a renamed copy
    // or changing the order of this walk would put new names on the wrong copies.
    qsizetype NextRenamed = 0; // the report lists renamed copies in the same order
    QString Dropped;           // reused: its room stays from one name to the next
    for (const TDuplicateReport &Duplicate : aReport.Duplicates) {
        // resize(0) keeps the buffer, while clear() would give it back and cost an allocation for
        // each name.
        Dropped.resize(0);
        for (qsizetype I = 0; I < Duplicate.Dropped.size(); ++I) {
            if (I > 0)
                Dropped += QStringLiteral(", ");
            Dropped += Name(Duplicate.Dropped.at(I));
            const TCopyState State = Duplicate.StateOf(I);
            // Should the list of renamed copies run out, the copy gets the plain state text
            // instead of a read past the end.
            if (State == TCopyState::Renamed && NextRenamed < aReport.Renamed.size())
                KeptAs.FillInto(Dropped, {ShownName(aReport.Renamed.at(NextRenamed++).NewName)});
            else
                Dropped += States.at(int(State));
        }
        // The line break comes before each line, so the text passed in must not end with one, and
        // the finished text does not either.
        aText += u'\n';
        Line.FillInto(aText, {ShownName(Duplicate.Name), Name(Duplicate.Kept), Dropped});
    }
}

QString DetailsOf(const TMergeReport &aReport) {
    QStringList Lines = InputLines(aReport);
    Lines.append(QString());
    // Without duplicates the details end here, with a sentence in place of a heading over an empty
    // list.
    if (aReport.Duplicates.isEmpty()) {
        Lines.append(TTexts::tr("No name was left out as a duplicate."));
        return Lines.join(QLatin1Char('\n'));
    }
    // The list below names the renamed copies too.
    const TMergeReport::TCopyCounts Counts = aReport.CopyCounts();
    const qint64 Renamed = Counts.In(TCopyState::Renamed);
    // Copies are counted here, not names. With 4 identical, 2 differing and 1 renamed, the heading
    // speaks of 7 items; with none renamed it would speak of 6 and not mention new names.
    const qint64 LeftOut = Counts.In(TCopyState::Identical) + Counts.In(TCopyState::Differs);
    if (Renamed == 0)
        Lines.append(TTexts::tr("Left out as duplicates (%1), with the library that gave the item "
                                "written:")
                         .arg(CountOfItems(LeftOut)));
    else
        Lines.append(TTexts::tr("Left out as duplicates or kept under new names (%1), with the "
                                "library that gave the item written under the name:")
                         .arg(CountOfItems(LeftOut + Renamed)));
    QString Text = Lines.join(QLatin1Char('\n'));
    AppendDuplicates(Text, aReport);
    return Text;
}

} // namespace

// The long list is built only when asked for, from the report kept in the summary, so a large
// merge does not pay for it up front.
QString TMergeSummary::Details() const {
    return DetailsOf(Report);
}

TMergeSummary Summarize(const TMergeReport &aReport, const QStringList &aProblems) {
    TMergeSummary Summary;
    Summary.Text = SummaryText(aReport, aProblems);
    Summary.Headline = Headline(aReport);
    if (!aProblems.isEmpty())
        Summary.Icon = TSummaryIcon::Warning;
    // Only a written library has a folder to offer; after any other outcome Folder is left unset.
    if (aReport.Outcome == TRunOutcome::Written)
        Summary.Folder = QFileInfo(aReport.Output).absolutePath();
    // The summary keeps its own copy, so Details() still describes this merge after a later run
    // has changed the caller's report.
    Summary.Report = aReport;
    // One text for each input, in the order of the report's inputs, so the same index fits both
    // lists.
    for (const TInputReport &Input : aReport.Inputs)
        Summary.InputStatus.append(Input.Load.Kind == TLoadResult::Loaded
                                       ? TTexts::tr("loaded")
                                       : DescribeLoad(Input.Load));
    return Summary;
}

// Turns a finished run into what the window shows. The outcomes that wrote nothing fill in their
// texts and return from the switch; only Written goes on to the summary. aSummarize is passed in,
// so a caller can replace it, for instance with one that throws.
TOutcomeText PresentOutcome(const TMergeReport &aReport, const QStringList &aProblems,
                            const TSummarize &aSummarize) {
    const QString &Output = aReport.Output;
    TOutcomeText Outcome;
    switch (aReport.Outcome) {
    case TRunOutcome::Cancelled:
        Outcome.ClearProgress = true;
        Outcome.Label = NothingWritten();
        Outcome.Status = TTexts::tr("The merge was cancelled; nothing was written.");
        return Outcome;
    case TRunOutcome::NothingToWrite:
        Outcome.Label = NothingWritten();
        Outcome.Status = TTexts::tr("Nothing was written: none of the libraries could be loaded.");
        Outcome.Tell = TOutcomeText::Warning;
        Outcome.Message = TTexts::tr("Nothing was written to %1: none of the libraries could be "
                                     "loaded.\n\n%2")
                              .arg(ShownName(Output), aProblems.join(QLatin1Char('\n')));
        return Outcome;
    case TRunOutcome::Failed:
        // The old file is untouched; the status line must not claim otherwise.
        Outcome.Message = aReport.Error ? TranslatedError(*aReport.Error, Output) : QString();
        Outcome.ClearProgress = true;
        Outcome.Label = NothingWritten();
        Outcome.Status = NothingWritten() + QStringLiteral(": ") + Outcome.Message;
        Outcome.Tell = TOutcomeText::Failure;
        return Outcome;
    case TRunOutcome::Written:
        break;
    }
    TMergeSummary &Summary = Outcome.Written;
    // Only running out of memory is handled here; any other exception from aSummarize passes to
    // the caller.
    try {
        Summary = aSummarize(aReport, aProblems);
    } catch (const std::bad_alloc &) {
        // The library is written and in place: only the list of what the
        // merge did ran short of memory.
        Summary = TMergeSummary();
        Summary.Text = TTexts::tr("The merged library was written to %1; there was not enough "
                                  "memory to list what the merge did.")
                           .arg(ShownName(Output));
        Summary.Folder = QFileInfo(Output).absolutePath();
    }
    // The summary made after a shortage of memory has no headline. Its text is a single line, so
    // taking the last line puts that whole sentence into the status.
    Outcome.Status =
        Summary.Headline.isEmpty() ? Summary.Text.section(QLatin1Char('\n'), -1) : Summary.Headline;
    Outcome.Tell = TOutcomeText::Summary;
    return Outcome;
}

QString PreviewStatus(const TMergeReport &aReport) {
    switch (aReport.Outcome) {
    case TRunOutcome::Cancelled:
        return TTexts::tr("The preview was cancelled.");
    case TRunOutcome::Failed:
        return TTexts::tr("No preview: %1")
            .arg(aReport.Error ? TranslatedError(*aReport.Error, aReport.Output) : QString());
    // A preview writes nothing under either outcome, so the item count below decides whether there
    // is something to show.
    case TRunOutcome::NothingToWrite:
    case TRunOutcome::Written:
        break;
    }
    if (aReport.Items == 0)
        return TTexts::tr("No preview: none of the libraries could be loaded.");
    return TTexts::tr("Preview: %1 from %2; nothing was written.")
        .arg(CountOfItems(aReport.Items), CountOfLibraries(aReport.LibrariesMerged()));
}

QString NothingWritten() {
    return TTexts::tr("Nothing was written");
}

TProgressText ProgressText(const TRunProgress &aProgress, const QLocale &aLocale) {
    // Multiplied before dividing, as whole numbers would otherwise give 0 until the end: 5 of 8 is
    // 500 / 8 = 62. A total of 0 counts as 0 %, and a Done beyond Total stays at 100.
    const int Percent =
        aProgress.Total > 0
            ? int(std::clamp<qint64>(aProgress.Done * 100 / aProgress.Total, 0, 100))
            : 0;
    // One figure for the title and the status line, in the user's digits.
    const QString Shown = aLocale.toString(Percent);
    // Library counts from 0 and is shown from 1: index 0 of 3 libraries reads "1 of 3".
    const QString Library = aLocale.toString(qlonglong(aProgress.Library + 1));
    const QString Libraries = aLocale.toString(qlonglong(aProgress.Libraries));
    const QString Name = ShownName(FileNameOf(aProgress.Path));
    QString Doing;
    switch (aProgress.Phase) {
    case TRunPhase::Reading:
        Doing = TTexts::tr("Reading library %1 of %2: %3").arg(Library, Libraries, Name);
        break;
    case TRunPhase::Merging:
        Doing = TTexts::tr("Merging library %1 of %2: %3").arg(Library, Libraries, Name);
        break;
    case TRunPhase::Writing:
        Doing = TTexts::tr("Writing %1").arg(Name);
        break;
    }
    // The status line comes first, then the title. While writing, the title leaves out the library
    // number, since no single library is being worked on.
    return {TTexts::tr("%1 % of the merge done. %2").arg(Shown, Doing),
            aProgress.Phase == TRunPhase::Writing
                ? TTexts::tr("%1 %, writing - Kivmerge").arg(Shown)
                : TTexts::tr("%1 %, library %2 of %3 - Kivmerge").arg(Shown, Library, Libraries)};
}

// Exactly 1 has its own text; 0 takes the plural, "0 items". Larger numbers are written with the
// default locale's digits and separators.
QString CountOfItems(qint64 aCount) {
    return aCount == 1 ? TTexts::tr("1 item")
                       : TTexts::tr("%1 items").arg(QLocale().toString(aCount));
}

QString CountOfLibraries(qint64 aCount) {
    return aCount == 1 ? TTexts::tr("1 library")
                       : TTexts::tr("%1 libraries").arg(QLocale().toString(aCount));
}

QString CountOfCopies(qint64 aCount) {
    return aCount == 1 ? TTexts::tr("1 copy")
                       : TTexts::tr("%1 copies").arg(QLocale().toString(aCount));
}

// With 3 identical, 1 differing and 2 renamed this gives "4 copies left out: 3 identical, 1
// different; 2 different copies kept under new names". Renamed copies are not counted as left out.
// All zeros give an empty string, which SummaryText tests for.
QString CopiesLine(qint64 aIdentical, qint64 aDiffering, qint64 aRenamed) {
    QStringList Parts;
    if (aIdentical + aDiffering > 0)
        Parts.append(TTexts::tr("%1 left out: %2 identical, %3 different")
                         .arg(CountOfCopies(aIdentical + aDiffering),
                              QLocale().toString(aIdentical), QLocale().toString(aDiffering)));
    if (aRenamed == 1)
        Parts.append(TTexts::tr("1 different copy kept under a new name"));
    else if (aRenamed > 1)
        Parts.append(TTexts::tr("%1 different copies kept under new names")
                         .arg(QLocale().toString(aRenamed)));
    return Parts.join(QStringLiteral("; "));
}

QString CopyStateText(TCopyState aState) {
    switch (aState) {
    case TCopyState::Identical:
        return TTexts::tr("identical");
    case TCopyState::Differs:
        return TTexts::tr("differs");
    case TCopyState::Renamed:
        return TTexts::tr("renamed");
    }
    // Reached only by a value outside the three states; without a default in the switch, compilers
    // can warn when a new state is not handled.
    return QString();
}

// Gives the reason as a phrase without a capital or full stop, because callers set it inside
// longer lines, such as before "; left out" in InputLines.
QString DescribeLoad(const TLoadResult &aLoad) {
    const QLocale Locale;
    switch (aLoad.Kind) {
    case TLoadResult::Loaded:
        break;
    case TLoadResult::Unreadable:
        // The system failed part-way through: how far the read came.
        if (aLoad.StoppedAtItem > 0)
            return TTexts::tr("cannot be read: %1 (after %2 of %3 items)")
                .arg(aLoad.Reason, Locale.toString(aLoad.ItemsRead),
                     Locale.toString(aLoad.ItemsDeclared));
        return TTexts::tr("cannot be read: %1").arg(aLoad.Reason);
    case TLoadResult::NotALibrary:
        return TTexts::tr("not a library");
    case TLoadResult::Damaged:
        return TTexts::tr("damaged: %1 of %2 items read (%3)")
            .arg(Locale.toString(aLoad.ItemsRead), Locale.toString(aLoad.ItemsDeclared),
                 TranslatedDamage(aLoad));
    case TLoadResult::OutOfMemory:
        // Before its header was read, a library has no count to give.
        if (aLoad.ItemsDeclared <= 0)
            return TTexts::tr("out of memory");
        return TTexts::tr("out of memory after %1 of %2 items read")
            .arg(Locale.toString(aLoad.ItemsRead), Locale.toString(aLoad.ItemsDeclared));
    case TLoadResult::NotRead:
        return TTexts::tr("not read: the run stopped before it");
    }
    return TTexts::tr("loaded");
}
