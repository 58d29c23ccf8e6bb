// SPDX-License-Identifier: MIT
#include "MergeCommand.h"

#include <memory>
#include <optional>

#include "BackupOptions.h"
#include "CommandLine.h"
#include "EnginePair.h"
#include "ExitCodes.h"
#include "InputList.h"
#include "LoaderSaver.h"
#include "MergeReportJson.h"
#include "MergeRun.h"
#include "Output.h"
#include "StopSignals.h"
#include "TerminalProgress.h"
#include "io/NativePath.h"
#include "io/StartUpGuard.h"
#include "io/Terminal.h"

namespace {

// Names the library being worked on, "library k of n", on the progress line.
class TTaskLine : public TRunObserver {
public:
    explicit TTaskLine(TTerminalProgress &aTerminal) : Terminal(aTerminal) {}
    void RunProgress(const TRunProgress &aProgress) override {
        if (aProgress.Phase == Phase && aProgress.Library == Library)
            return;
        Phase = aProgress.Phase;
        Library = aProgress.Library;
        const QString Shown = aProgress.Path == StandardInputName
                                  ? QStringLiteral("standard input")
                                  : EscapeForDisplay(aProgress.Path);
        QString Task;
        switch (Phase) {
        case TRunPhase::Reading:
            Task = QStringLiteral("Reading ");
            break;
        case TRunPhase::Merging:
            Task = QStringLiteral("Merging ");
            break;
        case TRunPhase::Writing:
            Terminal.SetTask(aProgress.Path == QLatin1String("-")
                                 ? QStringLiteral("Writing to standard output")
                                 : QStringLiteral("Writing ") + EscapeForDisplay(aProgress.Path));
            return;
        }
        Terminal.SetTask(Task + Shown +
                         QStringLiteral(" (library %1 of %2)")
                             .arg(aProgress.Library + 1)
                             .arg(aProgress.Libraries));
    }

private:
    TTerminalProgress &Terminal;
    TRunPhase Phase = TRunPhase::Writing;
    qsizetype Library = -1;
};

// "1 copy", "3 copies".
QString Counted(qint64 aCount, const char *aOne, const char *aMany) {
    return QString::number(aCount) + u' ' + QLatin1String(aCount == 1 ? aOne : aMany);
}

// An input and, after it, how many of the name's copies it gave and whether
// they differ from the copy kept: "in2.kvl (2 items, differs)".
QString CountedInput(const QString &aPath, qsizetype aItems, bool aDiffers) {
    QStringList Notes;
    if (aItems > 1)
        Notes.append(QStringLiteral("%1 items").arg(aItems));
    if (aDiffers)
        Notes.append(QStringLiteral("differs"));
    const QString Shown = EscapeForDisplay(aPath);
    return Notes.isEmpty() ? Shown : Shown + QStringLiteral(" (") + Notes.join(u", ") + u')';
}

// The inputs of a name's copies left out (aLeftOut) or renamed, a run of
// copies from one input in one state named once.
QString CopiesFrom(const TMergeReport &aReport, const TDuplicateReport &aDuplicate, bool aLeftOut) {
    QStringList Parts;
    const QList<qsizetype> &Dropped = aDuplicate.Dropped;
    auto Wanted = [&](qsizetype aCopy) {
        return (aDuplicate.StateOf(aCopy) != TCopyState::Renamed) == aLeftOut;
    };
    for (qsizetype P = 0; P < Dropped.size();) {
        qsizetype Q = P + 1;
        while (Q < Dropped.size() && Dropped[Q] == Dropped[P] &&
               aDuplicate.StateOf(Q) == aDuplicate.StateOf(P))
            ++Q;
        if (Wanted(P))
            Parts.append(CountedInput(aReport.Inputs.at(Dropped[P]).Path, Q - P,
                                      aDuplicate.StateOf(P) == TCopyState::Differs));
        P = Q;
    }
    return Parts.join(QStringLiteral(", "));
}

// Items written; how many copies were left out and of how many names, and
// how many of them differ from the copy kept; for every such name, which
// input kept it and where the others came from; each copy renamed.
void PrintMergeSummary(const TMergeReport &aReport, bool aDryRun) {
    // Where the file replaced went, as cp -v says it.
    const QString Backup = aReport.Backup.isEmpty() ? QString()
                                                    : QStringLiteral(" (backup: ") +
                                                          EscapeForDisplay(aReport.Backup) + u')';
    PrintOut(Counted(aReport.Items, "item", "items") +
             (aDryRun ? QStringLiteral(" would be written to ") : QStringLiteral(" written to ")) +
             EscapeForDisplay(aReport.Output) + Backup + u'\n');
    const qint64 Identical = aReport.CopiesIn(TCopyState::Identical);
    const qint64 Differing = aReport.CopiesIn(TCopyState::Differs);
    const qint64 Renamed = aReport.CopiesIn(TCopyState::Renamed);
    if (Identical + Differing > 0) {
        qsizetype Names = 0;
        for (const TDuplicateReport &Duplicate : aReport.Duplicates)
            for (qsizetype C = 0; C < Duplicate.Dropped.size(); ++C)
                if (Duplicate.StateOf(C) != TCopyState::Renamed) {
                    ++Names;
                    break;
                }
        PrintOut(Counted(Identical + Differing, "copy", "copies") + QStringLiteral(" of ") +
                 Counted(Names, "name", "names") + QStringLiteral(" left out: ") +
                 QString::number(Identical) + QStringLiteral(" identical, ") +
                 QString::number(Differing) +
                 (Differing == 1 ? QStringLiteral(" differs") : QStringLiteral(" differ")) +
                 QStringLiteral(" from the copy kept\n"));
    }
    if (Renamed > 0)
        PrintOut(Counted(Renamed, "copy that differs", "copies that differ") +
                 QStringLiteral(" from the copy kept, written under a new name\n"));
    if (!aReport.Duplicates.isEmpty())
        PrintOut(QStringLiteral("Names that occur more than once:\n"));
    // A line at a time: the whole text of a large merge would be as large
    // as the report itself.
    for (const TDuplicateReport &Duplicate : aReport.Duplicates) {
        QString Line = QStringLiteral("  ") + EscapeForDisplay(Duplicate.Name) +
                       QStringLiteral(": kept from ") +
                       EscapeForDisplay(aReport.Inputs.at(Duplicate.Kept).Path);
        const QString Dropped = CopiesFrom(aReport, Duplicate, true);
        if (!Dropped.isEmpty())
            Line += QStringLiteral(", dropped from ") + Dropped;
        const QString Renamed = CopiesFrom(aReport, Duplicate, false);
        if (!Renamed.isEmpty())
            Line += QStringLiteral(", renamed from ") + Renamed;
        PrintOut(Line + u'\n');
    }
    if (!aReport.Renamed.isEmpty())
        PrintOut(QStringLiteral("Copies written under a new name:\n"));
    for (const TRenamedCopy &Copy : aReport.Renamed)
        PrintOut(QStringLiteral("  ") + EscapeForDisplay(Copy.Name) + QStringLiteral(" -> ") +
                 EscapeForDisplay(Copy.NewName) + QStringLiteral(", from ") +
                 EscapeForDisplay(aReport.Inputs.at(Copy.Input).Path) + u'\n');
}

// What the command line asks of a merge.
struct TMergeRequest {
    QStringList Inputs;        // as given
    qsizetype StandardIn = -1; // the input that is "-"
    QString Output;
    bool KeepGoing = false;
    bool Quiet = false;
    bool Verbose = false;
    bool DryRun = false;
    bool Json = false;
    bool KeepDiffering = false;
    TBackupRule Backup;
};

const QString MergeCommand = QStringLiteral("merge");

const QCommandLineOption OutputOption({QStringLiteral("o"), QStringLiteral("output")},
                                      QStringLiteral("Write the merged library to <file>; "
                                                     "'-' is standard output."),
                                      QStringLiteral("file"));
const QCommandLineOption
    KeepGoingOption({QStringLiteral("k"), QStringLiteral("keep-going")},
                    QStringLiteral("Merge what can be read; report the rest as warnings."));
const QCommandLineOption QuietOption({QStringLiteral("q"), QStringLiteral("quiet")},
                                     QStringLiteral("Show no progress line."));
const QCommandLineOption VerboseOption(
    {QStringLiteral("v"), QStringLiteral("verbose")},
    QStringLiteral("Print the number of items written, how many copies were left out and "
                   "how many of them differ from the copy kept, and for each name of which "
                   "copies were left out, which input kept it and where the others came from."));
const QCommandLineOption DryRunOption(
    {QStringLiteral("n"), QStringLiteral("dry-run")},
    QStringLiteral("Read and merge everything, write nothing; the exit code is that of a "
                   "real run."));
const QCommandLineOption KeepDifferingOption(
    QStringLiteral("keep-differing"),
    QStringLiteral("Also write each copy of a name that differs from the copy kept, under the "
                   "name with \" (2)\", \" (3)\", ... added (the first number that no other "
                   "item has, the name cut to fit its 50 bytes); identical copies are still "
                   "left out."));
const QCommandLineOption JsonOption(
    QStringLiteral("json"),
    QStringLiteral("Print the report of the merge as one JSON document on stdout: "
                   "{\"version\", \"output\", \"written\", \"backup\", \"items\", "
                   "\"inputs\": [{\"path\", "
                   "\"status\", \"reason\", \"items\", \"added\"}], \"duplicates\": [{\"name\", "
                   "\"kept\", \"dropped\", \"states\"}], \"left_out\", \"renamed\": "
                   "[{\"input\", \"name\", \"new_name\"}], \"error\": null or {\"kind\", \"path\", "
                   "\"message\"}}."));
const QCommandLineOption FilesFromOption(
    QStringLiteral("files-from"),
    QStringLiteral("Read the names of inputs from <list> ('-' is standard input), one a line, "
                   "where the option stands among the inputs."),
    QStringLiteral("list"));
const QCommandLineOption NullOption(
    {QStringLiteral("0"), QStringLiteral("null")},
    QStringLiteral("The names in --files-from lists end with NUL bytes, not line breaks."));

const QString MergeDescription =
    QStringLiteral(
        "Merges the INPUT libraries, in the order given, into OUTPUT. The first library\n"
        "that supplies a name wins; the output holds its items in natural order of\n"
        "their names. The copies of a name that are left out are told apart: identical\n"
        "to the copy kept, or different (--verbose and --json say which); with\n"
        "--keep-differing the different ones are written too, under new names.\n\n"
        "Strict by default: if any input cannot be read, is not a library or is damaged,\n"
        "each such file is reported and nothing is written. With --keep-going, what can\n"
        "be read is merged and written, and the exit code is 3 if anything was skipped\n"
        "or lost. OUTPUT may be one of the inputs: it is replaced only after every input\n"
        "was read and every byte of the new library was written; with --backup the\n"
        "file it replaces is kept beside it, as cp --backup keeps it. An INPUT '-' is\n"
        "standard input (once in a run; a file named '-' is ./-).\n\n") +
    ExitCodesText;

void AddMergeOptions(TCommandLine &aLine) {
    aLine.AddHelp();
    aLine.AddOptions(MergeOptions());
    aLine.AddPositional(QStringLiteral("merge"), QStringLiteral("Merge libraries."));
    aLine.AddPositional(QStringLiteral("inputs"),
                        QStringLiteral("The libraries to merge, first one first."),
                        QStringLiteral("-o OUTPUT INPUT1 INPUT2 [INPUT...]"));
}

// Standard input is read once: as one input "-" or as one list.
void CheckStandardInputReadOnce(const TCommandLine &aLine) {
    qsizetype AsInput = 0, AsList = 0;
    for (const TCommandLine::TArgument &Argument : aLine.Arguments()) {
        if (Argument.Option.isEmpty())
            AsInput += IsStandardInput(Argument.Value);
        else if (Argument.Option == FilesFromOption.names().first())
            AsList += IsStandardInput(Argument.Value);
    }
    if (AsInput > 0 && AsList > 0)
        aLine.Fail(QStringLiteral("the input '-' and --files-from - both read standard input, "
                                  "which can be read once"));
    if (AsInput > 1 || AsList > 1)
        aLine.Fail(QStringLiteral("'-' (standard input) is given more than once; it can be "
                                  "read once"));
    if (AsInput > 0 && IsTerminal(stdin))
        aLine.Fail(QStringLiteral("will not read a library from a terminal"));
}

// The inputs in the order given, each list read where it stands among them.
QStringList MergeInputs(const TCommandLine &aLine) {
    CheckStandardInputReadOnce(aLine);
    QStringList Inputs;
    TInputListReader Lists(aLine.IsSet(NullOption));
    for (const TCommandLine::TArgument &Argument : aLine.Arguments()) {
        if (Argument.Option.isEmpty())
            Inputs.append(Argument.Value);
        else if (Argument.Option == FilesFromOption.names().first())
            Lists.Read(Argument.Value, Inputs);
    }
    return Inputs;
}

// The output's rules, and the options that would print nothing or print
// into each other.
void CheckMergeRequest(const TCommandLine &aLine, const TMergeRequest &aRequest) {
    if (aLine.IsSet(NullOption) && !aLine.IsSet(FilesFromOption))
        aLine.Fail(QStringLiteral("--null is for the lists of --files-from, and none is given"));
    if (aRequest.Output == QLatin1String("-")) {
        // The library is the whole of standard output; a report would corrupt it.
        if (aRequest.Json || aRequest.Verbose)
            aLine.Fail(QStringLiteral("with -o - the library goes to standard output: "
                                      "--json and --verbose cannot be used"));
        if (!aRequest.DryRun && IsTerminal(stdout))
            aLine.Fail(QStringLiteral("will not write a library to a terminal"));
    }
    if (aRequest.Json && aRequest.Verbose)
        aLine.Fail(QStringLiteral("--json and --verbose both print on standard output: "
                                  "give one of them"));
}

// Usage errors are thrown; nullopt when help was asked for and answered.
std::optional<TMergeRequest> ParseMergeCommandLine(const QStringList &aArguments) {
    TCommandLine Line(MergeCommand, MergeDescription);
    AddMergeOptions(Line);
    if (!Line.Read(aArguments))
        return std::nullopt;

    TMergeRequest Request;
    const QStringList Outputs = Line.Values(OutputOption);
    if (Outputs.isEmpty())
        Line.Fail(QStringLiteral("no output given (-o OUTPUT)"));
    if (Outputs.size() > 1)
        Line.Fail(QStringLiteral("more than one output given"));
    Request.Output = Outputs.first();
    if (Request.Output.isEmpty())
        Line.Fail(QStringLiteral("the output name is empty"));
    Request.KeepGoing = Line.IsSet(KeepGoingOption);
    Request.Quiet = Line.IsSet(QuietOption);
    Request.Verbose = Line.IsSet(VerboseOption);
    Request.DryRun = Line.IsSet(DryRunOption);
    Request.Json = Line.IsSet(JsonOption);
    Request.KeepDiffering = Line.IsSet(KeepDifferingOption);
    Request.Backup = BackupRuleOf(Line);
    CheckMergeRequest(Line, Request);
    Line.ApplyCodePage();
    Request.Inputs = MergeInputs(Line);
    Request.StandardIn = Request.Inputs.indexOf(QStringLiteral("-"));
    if (Request.Inputs.size() < 2)
        Line.Fail(
            QStringLiteral("at least two inputs are needed, %1 given").arg(Request.Inputs.size()));
    return Request;
}

// What the exit code says of a run that was not stopped.
int ExitCodeOf(const TMergeReport &aReport) {
    if (aReport.Outcome == TRunOutcome::Failed || aReport.LibrariesMerged() == 0)
        return ExitFailure;
    return aReport.Problems() > 0 ? ExitWarnings : ExitSuccess;
}

// The merge itself, with the progress line on a terminal and stop signals
// cancelling it once it has started.
TMergeReport RunWithProgress(const TMergeRequest &aRequest) {
    std::optional<TTerminalProgress> Terminal;
    if (!aRequest.Quiet && StderrIsTerminal())
        Terminal.emplace();
    std::optional<TTaskLine> TaskLine;

    TEnginePair Engines;
    TMergeRun Run(Engines.Target(), Engines.Source(), Terminal ? &*Terminal : nullptr);
    if (Terminal)
        TaskLine.emplace(*Terminal);
    TStopGate Gate(TaskLine ? &*TaskLine : nullptr);
    Run.SetObserver(&Gate);
    Run.SetStrict(!aRequest.KeepGoing);
    Run.SetKeepDiffering(aRequest.KeepDiffering);
    Run.SetBackup(aRequest.Backup);
    SetStopSignalsBlocked(true);
    ActiveRun.store(&Run);
    QStringList Inputs = aRequest.Inputs;
    if (aRequest.StandardIn >= 0)
        Inputs[aRequest.StandardIn] = StandardInputName;
    TMergeReport Report = Run.Run(Inputs, aRequest.Output, aRequest.DryRun);
    if (Report.Outcome == TRunOutcome::Written) {
        SetLibraryWritten(aRequest.Output);
        EndOnMemoryFailures("kivmerge-cli",
                            "the library was written, but its report could not be printed: out "
                            "of memory",
                            ExitReportLost);
        SetWrittenExitCode(aRequest.Json || aRequest.Verbose ? int(ExitReportLost)
                                                             : ExitCodeOf(Report));
    }
    SetStopSignalsBlocked(false);
    ActiveRun.store(nullptr);
    Engines.LeaveToExit();
    if (Terminal)
        Terminal->Clear();
    // Standard output is named as such in messages, where "-" would read as a file's name.
    if (Report.Error && aRequest.Output == QLatin1String("-") &&
        Report.Error->Path == QLatin1String("-"))
        Report.Error->Path = StandardOutputName;
    // Standard input is named as it was given.
    if (aRequest.StandardIn >= 0) {
        Report.Inputs[aRequest.StandardIn].Path = QStringLiteral("-");
        if (Report.Error && Report.Error->Path == StandardInputName)
            Report.Error->Path = QStringLiteral("-");
    }
    return Report;
}

// Each input that was not read whole, then what made the run fail, then the
// inputs it never came to, on stderr.
void PrintInputProblems(const TMergeReport &aReport) {
    const TEngineFault *Error =
        aReport.Outcome == TRunOutcome::Failed && aReport.Error ? &*aReport.Error : nullptr;
    const TInputReport *FirstNotRead = nullptr;
    qsizetype NotRead = 0;
    for (const TInputReport &Input : aReport.Inputs) {
        if (Input.Load.Kind == TLoadResult::NotRead) {
            if (!FirstNotRead)
                FirstNotRead = &Input;
            ++NotRead;
        } else if (Input.Load.Kind != TLoadResult::Loaded) {
            PrintError(QuotedName(Input.Path) + QStringLiteral(": ") + Input.Load.Describe());
            // Its line has said that memory ran out on it, or that the system
            // failed to read it: the error would say it again.
            if (Error && Input.Load.SaysNothingOfTheFile() && Error->Path == Input.Path &&
                (Error->Kind == TErrorKind::OutOfMemory || Error->Kind == TErrorKind::SystemError))
                Error = nullptr;
        }
    }
    if (Error)
        PrintError(ErrorText(*Error));
    if (NotRead == 1)
        PrintError(QuotedName(FirstNotRead->Path) + QStringLiteral(": ") +
                   FirstNotRead->Load.Describe());
    else if (NotRead > 1)
        PrintError(QuotedName(FirstNotRead->Path) +
                   (NotRead == 2 ? QStringLiteral(" and 1 more input")
                                 : QStringLiteral(" and %1 more inputs").arg(NotRead - 1)) +
                   QStringLiteral(": not read: the run stopped before them"));
}

// Problems on stderr, the report asked for on stdout; the exit code says what is on the disk.
int PresentOutcome(const TMergeReport &aReport, const TMergeRequest &aRequest) {
    // A stop that came once the library was in place came too late to stop
    // it: the run is reported as what it did.
    if (StopSignal != 0 && aReport.Outcome != TRunOutcome::Written) {
        // Standard output takes the library as it is written: part of it may be there.
        const bool ToStdout = aRequest.Output == QLatin1String("-") && !aRequest.DryRun;
        PrintError(ToStdout ? QStringLiteral("stopped by a signal; standard output holds no whole "
                                             "library")
                            : QStringLiteral("stopped by a signal; nothing was written"));
        return StoppedExitCode();
    }
    const bool Merged = aReport.Outcome != TRunOutcome::Failed && aReport.LibrariesMerged() > 0;
    const int Exit = ExitCodeOf(aReport);
    if (StopSignal != 0)
        PrintError(QStringLiteral("a stop signal came after the library was in place; it "
                                  "was written"));
    PrintInputProblems(aReport);
    if (aRequest.Json)
        WriteMergeReportJson(aReport, WriteOut);
    if (aRequest.Verbose && Merged)
        PrintMergeSummary(aReport, aRequest.DryRun);
    return Exit;
}

} // namespace

QList<QCommandLineOption> MergeOptions() {
    return {OutputOption, KeepGoingOption, KeepDifferingOption, BackupOption,
            SuffixOption, CodePageOption,  QuietOption,         VerboseOption,
            DryRunOption, JsonOption,      FilesFromOption,     NullOption};
}

int RunMerge(const QStringList &aArguments) {
    const std::optional<TMergeRequest> Request = ParseMergeCommandLine(aArguments);
    if (!Request)
        return ExitSuccess;
    // Checked before anything is read or written: the library to standard
    // output is copied from its inputs as it is written.
    const bool PrintsOnStdout =
        Request->Output == QLatin1String("-") || Request->Json || Request->Verbose;
    if (PrintsOnStdout && RefuseStandardOutputAmong(Request->Inputs))
        return ExitFailure;
    StopEndingOnMemoryFailures();
    return PresentOutcome(RunWithProgress(*Request), *Request);
}
