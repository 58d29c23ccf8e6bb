// SPDX-License-Identifier: MIT
#include "CliCommands.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QSet>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <optional>

#include <unistd.h>

#include "LoaderSaver.h"
#include "MergeRun.h"
#include "TerminalProgress.h"
#include "format/AnsiCodePage.h"
#include "io/NativePath.h"
#include "io/SafeReplace.h"

namespace {

// A stop signal during a merge cancels it: the run stops at its next turn,
// and the output's temporary file is removed at once, wherever the save is.
// Outside a merge the program just ends.
std::atomic<TMergeRun *> ActiveRun = nullptr;
volatile std::sig_atomic_t StopSignal = 0;
static_assert(std::atomic<TMergeRun *>::is_always_lock_free);

extern "C" void OnStopSignal(int aSignal) {
    if (StopSignal == 0)
        StopSignal = aSignal;
    TMergeRun *Run = ActiveRun.load();
    if (!Run)
        _exit(128 + aSignal);
    Run->Cancel();
    TSafeReplace::DiscardOnSignal();
}

void SetStopSignalsBlocked(bool aBlocked) {
    sigset_t Signals;
    sigemptyset(&Signals);
    sigaddset(&Signals, SIGINT);
    sigaddset(&Signals, SIGTERM);
    sigprocmask(aBlocked ? SIG_BLOCK : SIG_UNBLOCK, &Signals, nullptr);
}

// A run forgets a cancel that comes before it starts; stop signals wait
// until it has started (its first progress report) and then cancel it.
class TStopGate : public TRunObserver {
public:
    explicit TStopGate(TRunObserver *aNext) : Next(aNext) {}
    void RunProgress(const TRunProgress &aProgress) override {
        if (!Opened) {
            Opened = true;
            SetStopSignalsBlocked(false);
        }
        if (Next)
            Next->RunProgress(aProgress);
    }

private:
    TRunObserver *Next;
    bool Opened = false;
};

int OutputError = 0; // errno of the first failed write to standard output

const QString ExitCodesText =
    QStringLiteral("Exit codes: 0 success, 1 failure (nothing written), 2 usage error,\n"
                   "3 done with warnings (inputs skipped or items lost).");

// Qt names the program in the usage line as it was started; people and
// scripts know it by its name.
QString HelpText(const QCommandLineParser &aParser) {
    QString Text = aParser.helpText();
    const QString Started = QStringLiteral("Usage: ") + QCoreApplication::arguments().value(0);
    if (Text.startsWith(Started))
        Text.replace(0, Started.size(),
                     QStringLiteral("Usage: ") + QCoreApplication::applicationName());
    return Text;
}

// aCommand is empty for the program itself.
[[noreturn]] void ThrowUsage(const QString &aMessage, const QCommandLineParser &aParser,
                             const QString &aCommand) {
    const QString Help = HelpText(aParser);
    const QString Program = QCoreApplication::applicationName();
    throw TUsageError(aMessage, QStringLiteral("%1\nRun '%2 --help' for more.\n")
                                    .arg(Help.section(u'\n', 0, 0),
                                         aCommand.isEmpty() ? Program : Program + u' ' + aCommand));
}

// Help and version are answered here; anything the parser rejects is a usage error.
// Returns false when the command has been answered and there is nothing left to do.
bool ParseCommandLine(QCommandLineParser &aParser, const QStringList &aArguments,
                      const QString &aCommand) {
    if (!aParser.parse(aArguments))
        ThrowUsage(aParser.errorText(), aParser, aCommand);
    if (aParser.isSet(QStringLiteral("help")) || aParser.isSet(QStringLiteral("help-all"))) {
        PrintOut(HelpText(aParser));
        return false;
    }
    if (aParser.isSet(QStringLiteral("version"))) {
        PrintOut(QStringLiteral("%1 %2\n").arg(QCoreApplication::applicationName(),
                                               QCoreApplication::applicationVersion()));
        return false;
    }
    return true;
}

const QCommandLineOption CodePageOption(
    QStringLiteral("codepage"),
    QStringLiteral("Read and compare names and categories in the ANSI code page <name> "
                   "(e.g. windows-1251) instead of the system's."),
    QStringLiteral("name"));

void ApplyCodePage(const QCommandLineParser &aParser, const QString &aCommand) {
    if (!aParser.isSet(CodePageOption))
        return;
    const QString Name = aParser.value(CodePageOption);
    if (!SetAnsiCodePage(Name.toLatin1()))
        ThrowUsage(QStringLiteral("unknown code page '%1'").arg(Name), aParser, aCommand);
}

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KIVMERGE_HAS_ASAN 1
#endif
#endif
#ifndef KIVMERGE_HAS_ASAN
#define KIVMERGE_HAS_ASAN 0
#endif

// Both engines for one command, made and released in the window's order:
// target first. The globals point at them while they live.
class TEngines {
public:
    TEngines()
        : Target(std::make_unique<TVectorEngine>()), Source(std::make_unique<TVectorEngine>()) {
        TargetEngine = Target.get();
        SourceEngine = Source.get();
    }
    ~TEngines() {
        TargetEngine = nullptr;
        Target.reset();
        SourceEngine = nullptr;
        Source.reset();
    }
    TEngines(const TEngines &) = delete;
    TEngines &operator=(const TEngines &) = delete;

    // The command is over and the process ends with it: freeing hundreds of
    // thousands of names one by one would only keep the user waiting, as the
    // system takes the memory back at once. A leak checker gets them freed.
    void LeaveToExit() {
#if !defined(__SANITIZE_ADDRESS__) && !KIVMERGE_HAS_ASAN
        (void)Target.release();
        (void)Source.release();
#endif
    }

private:
    std::unique_ptr<TVectorEngine> Target;
    std::unique_ptr<TVectorEngine> Source;
};

// Names the library being worked on, "library k of n", on the progress line.
class TTaskLine : public TRunObserver {
public:
    explicit TTaskLine(TTerminalProgress &aTerminal) : Terminal(aTerminal) {}
    void RunProgress(const TRunProgress &aProgress) override {
        if (aProgress.Phase == Phase && aProgress.Library == Library)
            return;
        Phase = aProgress.Phase;
        Library = aProgress.Library;
        QString Task;
        switch (Phase) {
        case TRunPhase::Reading:
            Task = QStringLiteral("Reading ");
            break;
        case TRunPhase::Merging:
            Task = QStringLiteral("Merging ");
            break;
        case TRunPhase::Writing:
            Terminal.SetTask(QStringLiteral("Writing ") + EscapeForDisplay(aProgress.Path));
            return;
        }
        Terminal.SetTask(Task + EscapeForDisplay(aProgress.Path) +
                         QStringLiteral(" (library %1 of %2)")
                             .arg(aProgress.Library + 1)
                             .arg(aProgress.Libraries));
    }

private:
    TTerminalProgress &Terminal;
    TRunPhase Phase = TRunPhase::Writing;
    qsizetype Library = -1;
};

QString CountedInput(const QString &aPath, qsizetype aItems) {
    const QString Shown = EscapeForDisplay(aPath);
    return aItems > 1 ? Shown + QStringLiteral(" (%1 items)").arg(aItems) : Shown;
}

// Items written and, for every name of which items were left out, which
// input kept it and where the items left out came from.
void PrintMergeSummary(const TMergeReport &aReport, bool aDryRun) {
    PrintOut(QString::number(aReport.Items) +
             (aDryRun ? QStringLiteral(" items would be written to ")
                      : QStringLiteral(" items written to ")) +
             EscapeForDisplay(aReport.Output) + u'\n');
    if (!aReport.Duplicates.isEmpty())
        PrintOut(QStringLiteral("Names that occur more than once:\n"));
    // A line at a time: the whole text of a large merge would be as large
    // as the report itself.
    for (const TDuplicateReport &Duplicate : aReport.Duplicates) {
        QString Line = QStringLiteral("  ") + EscapeForDisplay(Duplicate.Name) +
                       QStringLiteral(": kept from ") +
                       EscapeForDisplay(aReport.Inputs.at(Duplicate.Kept).Path) +
                       QStringLiteral(", dropped from ");
        const QList<qsizetype> &Dropped = Duplicate.Dropped;
        for (qsizetype P = 0; P < Dropped.size();) {
            qsizetype Q = P;
            while (Q < Dropped.size() && Dropped[Q] == Dropped[P])
                ++Q;
            if (P > 0)
                Line += QStringLiteral(", ");
            Line += CountedInput(aReport.Inputs.at(Dropped[P]).Path, Q - P);
            P = Q;
        }
        PrintOut(Line + u'\n');
    }
}

// The report as one JSON document, its keys in a fixed order so that people
// can read it and scripts can compare it.
QByteArray MergeReportJson(const TMergeReport &aReport) {
    QByteArray Json;
    auto String = [&Json](const QString &aText) {
        Json += QJsonDocument(QJsonArray{aText}).toJson(QJsonDocument::Compact).chopped(1).mid(1);
    };
    Json += "{\"output\": ";
    String(aReport.Output);
    Json += ", \"written\": ";
    Json += aReport.Written ? "true" : "false";
    Json += ", \"items\": " + QByteArray::number(aReport.Items);
    Json += ",\n \"inputs\": [";
    for (qsizetype I = 0; I < aReport.Inputs.size(); ++I) {
        const TInputReport &Input = aReport.Inputs.at(I);
        Json += I == 0 ? "\n  {\"path\": " : ",\n  {\"path\": ";
        String(Input.Path);
        Json += ", \"status\": ";
        String(Input.Status());
        Json += ", \"reason\": ";
        String(Input.Load.Kind == TLoadResult::Loaded ? QString() : Input.Load.Describe());
        Json += ", \"items\": " + QByteArray::number(Input.ItemsRead());
        Json += ", \"added\": " + QByteArray::number(Input.ItemsAdded) + '}';
    }
    Json += "],\n \"duplicates\": [";
    for (qsizetype I = 0; I < aReport.Duplicates.size(); ++I) {
        const TDuplicateReport &Duplicate = aReport.Duplicates.at(I);
        Json += I == 0 ? "{\"name\": " : ", {\"name\": ";
        String(Duplicate.Name);
        Json += ", \"kept\": " + QByteArray::number(Duplicate.Kept) + ", \"dropped\": [";
        for (qsizetype D = 0; D < Duplicate.Dropped.size(); ++D) {
            if (D > 0)
                Json += ", ";
            Json += QByteArray::number(Duplicate.Dropped.at(D));
        }
        Json += "]}";
    }
    Json += "]}\n";
    return Json;
}

int RunMerge(const QStringList &aArguments) {
    const QString Command = QStringLiteral("merge");
    QCommandLineParser Parser;
    Parser.setApplicationDescription(
        QStringLiteral(
            "Merges the INPUT libraries, in the order given, into OUTPUT. The first library\n"
            "that supplies a name wins; the output holds its items in natural order of\n"
            "their names.\n\n"
            "Strict by default: if any input cannot be read, is not a library or is damaged,\n"
            "each such file is reported and nothing is written. With --keep-going, what can\n"
            "be read is merged and written, and the exit code is 3 if anything was skipped\n"
            "or lost. OUTPUT may be one of the inputs: it is replaced only after every input\n"
            "was read and every byte of the new library was written.\n\n") +
        ExitCodesText);
    Parser.addHelpOption();
    Parser.addVersionOption();
    const QCommandLineOption OutputOption({QStringLiteral("o"), QStringLiteral("output")},
                                          QStringLiteral("Write the merged library to <file>."),
                                          QStringLiteral("file"));
    const QCommandLineOption KeepGoingOption(
        {QStringLiteral("k"), QStringLiteral("keep-going")},
        QStringLiteral("Merge what can be read; report the rest as warnings."));
    const QCommandLineOption QuietOption({QStringLiteral("q"), QStringLiteral("quiet")},
                                         QStringLiteral("Show no progress line."));
    const QCommandLineOption VerboseOption(
        QStringLiteral("verbose"),
        QStringLiteral("Print the number of items written and, for each name of which items "
                       "were left out, which input kept it and which lost it."));
    const QCommandLineOption DryRunOption(
        {QStringLiteral("n"), QStringLiteral("dry-run")},
        QStringLiteral("Read and merge everything, write nothing; the exit code is that of a "
                       "real run."));
    const QCommandLineOption JsonOption(
        QStringLiteral("json"),
        QStringLiteral("Print the report of the merge as one JSON document on stdout: "
                       "{\"output\", \"written\", \"items\", \"inputs\": [{\"path\", \"status\", "
                       "\"reason\", \"items\", \"added\"}], \"duplicates\": [{\"name\", "
                       "\"kept\", \"dropped\"}]}."));
    Parser.addOptions({OutputOption, KeepGoingOption, CodePageOption, QuietOption, VerboseOption,
                       DryRunOption, JsonOption});
    Parser.addPositionalArgument(QStringLiteral("merge"), QStringLiteral("Merge libraries."));
    Parser.addPositionalArgument(QStringLiteral("inputs"),
                                 QStringLiteral("The libraries to merge, first one first."),
                                 QStringLiteral("-o OUTPUT INPUT1 INPUT2 [INPUT...]"));
    if (!ParseCommandLine(Parser, aArguments, Command))
        return ExitSuccess;

    const QStringList Inputs = Parser.positionalArguments().mid(1);
    const QStringList Outputs = Parser.values(OutputOption);
    if (Outputs.isEmpty())
        ThrowUsage(QStringLiteral("no output given (-o OUTPUT)"), Parser, Command);
    if (Outputs.size() > 1)
        ThrowUsage(QStringLiteral("more than one output given"), Parser, Command);
    const QString Output = Outputs.first();
    if (Output.isEmpty())
        ThrowUsage(QStringLiteral("the output name is empty"), Parser, Command);
    if (Inputs.size() < 2)
        ThrowUsage(QStringLiteral("at least two inputs are needed, %1 given").arg(Inputs.size()),
                   Parser, Command);
    ApplyCodePage(Parser, Command);
    const bool DryRun = Parser.isSet(DryRunOption);
    if (Output == QLatin1String("-")) {
        // The library is the whole of standard output; a report would corrupt it.
        if (Parser.isSet(JsonOption) || Parser.isSet(VerboseOption))
            ThrowUsage(QStringLiteral("with -o - the library goes to standard output: "
                                      "--json and --verbose cannot be used"),
                       Parser, Command);
        if (!DryRun && isatty(STDOUT_FILENO))
            ThrowUsage(QStringLiteral("will not write a library to a terminal"), Parser, Command);
    }

    std::optional<TTerminalProgress> Terminal;
    if (!Parser.isSet(QuietOption) && StderrIsTerminal())
        Terminal.emplace();
    std::optional<TTaskLine> TaskLine;

    TEngines Engines;
    TMergeRun Run(*TargetEngine, *SourceEngine, Terminal ? &*Terminal : nullptr);
    if (Terminal)
        TaskLine.emplace(*Terminal);
    TStopGate Gate(TaskLine ? &*TaskLine : nullptr);
    Run.SetObserver(&Gate);
    Run.SetStrict(!Parser.isSet(KeepGoingOption));
    SetStopSignalsBlocked(true);
    ActiveRun.store(&Run);
    const TMergeReport &Report = Run.Run(Inputs, Output, DryRun);
    SetStopSignalsBlocked(false);
    ActiveRun.store(nullptr);
    Engines.LeaveToExit();
    if (Terminal)
        Terminal->Clear();
    if (StopSignal != 0) {
        if (!Report.Written)
            PrintError(QStringLiteral("stopped by a signal; nothing was written"));
        return 128 + StopSignal;
    }

    for (const TInputReport &Input : Report.Inputs)
        if (Input.Load.Kind != TLoadResult::Loaded)
            PrintError(Input.Path + QStringLiteral(": ") + Input.Load.Describe());
    if (!Report.Failure.isEmpty())
        PrintError(Report.Failure);
    if (Parser.isSet(JsonOption))
        WriteOut(MergeReportJson(Report));
    const bool Merged = Report.Failure.isEmpty() && Report.LibrariesMerged() > 0;
    if (Parser.isSet(VerboseOption) && Merged)
        PrintMergeSummary(Report, DryRun);
    if (!Merged)
        return ExitFailure;
    return Report.Problems() > 0 ? ExitWarnings : ExitSuccess;
}

int RunList(const QStringList &aArguments) {
    const QString Command = QStringLiteral("list");
    QCommandLineParser Parser;
    Parser.setApplicationDescription(
        QStringLiteral(
            "Lists the items of LIBRARY in file order, one line each: number (from 1), name,\n"
            "category and size in bytes, separated by tabs. Control codes in a text are\n"
            "escaped: \\t, \\n, \\r, \\\\ for a backslash, \\xHH for other control codes\n"
            "and \\u{HHHH} for C1 and bidirectional controls. After an empty line follow the\n"
            "categories in order of first appearance, each with its number of items.\n"
            "A damaged library is listed as far as it can be read, with a warning.\n\n") +
        ExitCodesText);
    Parser.addHelpOption();
    Parser.addVersionOption();
    const QCommandLineOption JsonOption(
        QStringLiteral("json"),
        QStringLiteral("Print one JSON object: {\"items\":[{\"name\",\"category\",\"size\"}], "
                       "\"categories\":[{\"name\",\"items\":[names]}]}."));
    Parser.addOptions({JsonOption, CodePageOption});
    Parser.addPositionalArgument(QStringLiteral("list"),
                                 QStringLiteral("List the contents of a library."));
    Parser.addPositionalArgument(QStringLiteral("library"), QStringLiteral("The library to list."),
                                 QStringLiteral("LIBRARY"));
    if (!ParseCommandLine(Parser, aArguments, Command))
        return ExitSuccess;
    const QStringList Libraries = Parser.positionalArguments().mid(1);
    if (Libraries.size() != 1)
        ThrowUsage(Libraries.isEmpty()
                       ? QStringLiteral("no library given")
                       : QStringLiteral("list takes one library, %1 given").arg(Libraries.size()),
                   Parser, Command);
    ApplyCodePage(Parser, Command);
    const QString Path = Libraries.first();

    TVectorEngine Engine;
    try {
        Engine.LoadLibraryFromFile(Path);
    } catch (const std::bad_alloc &) {
        throw TEngineError(QStringLiteral("%1: out of memory").arg(Path));
    }
    const TLoadResult &Result = Engine.LastLoadResult();
    if (!Result.IsLibrary()) {
        PrintError(QStringLiteral("%1: %2").arg(Path, Result.Describe()));
        return ExitFailure;
    }

    const qsizetype Count = Engine.GetLibraryItemCount();
    if (Parser.isSet(JsonOption)) {
        QJsonArray Items;
        for (qsizetype I = 0; I < Count; ++I) {
            Items.append(QJsonObject{{QStringLiteral("name"), Engine.Signs.at(I)},
                                     {QStringLiteral("category"), Engine.GetLibraryItemCategory(I)},
                                     {QStringLiteral("size"), Engine.GetLibraryItemSize(I)}});
        }
        QJsonArray Categories;
        for (const TLibraryIndex &Category : Engine.LibraryIndex.Contents)
            Categories.append(QJsonObject{
                {QStringLiteral("name"), Category.Cat},
                {QStringLiteral("items"), QJsonArray::fromStringList(Category.Identifiers)}});
        const QJsonObject Root{{QStringLiteral("items"), Items},
                               {QStringLiteral("categories"), Categories}};
        WriteOut(QJsonDocument(Root).toJson(QJsonDocument::Compact) + '\n');
    } else {
        QString Text;
        for (qsizetype I = 0; I < Count; ++I) {
            // Joined, not formatted: a name may hold "%1".
            Text += QString::number(I + 1) + u'\t' + EscapeForDisplay(Engine.Signs.at(I)) + u'\t' +
                    EscapeForDisplay(Engine.GetLibraryItemCategory(I)) + u'\t' +
                    QString::number(Engine.GetLibraryItemSize(I)) + u'\n';
        }
        if (!Engine.LibraryIndex.Contents.isEmpty())
            Text += u'\n';
        for (const TLibraryIndex &Category : Engine.LibraryIndex.Contents)
            Text += EscapeForDisplay(Category.Cat) + u'\t' +
                    QString::number(Category.Identifiers.size()) + u'\n';
        PrintOut(Text);
    }
    if (Result.Kind == TLoadResult::Damaged) {
        std::fflush(stdout);
        PrintError(QStringLiteral("%1: %2").arg(Path, Result.Describe()));
        return ExitWarnings;
    }
    return ExitSuccess;
}

} // namespace

void WriteOut(const QByteArray &aBytes) {
    if (std::fwrite(aBytes.constData(), 1, size_t(aBytes.size()), stdout) !=
            size_t(aBytes.size()) &&
        OutputError == 0)
        OutputError = errno ? errno : EIO;
}

void PrintOut(const QString &aText) {
    WriteOut(aText.toLocal8Bit());
}

void PrintError(const QString &aLine) {
    std::fflush(stdout);
    const QByteArray Line = (QCoreApplication::applicationName() + QStringLiteral(": ") +
                             EscapeForDisplay(aLine) + u'\n')
                                .toLocal8Bit();
    std::fwrite(Line.constData(), 1, size_t(Line.size()), stderr);
}

int FinishStandardOutput(int aExitCode) {
    errno = 0;
    if (std::fflush(stdout) != 0 && OutputError == 0)
        OutputError = errno ? errno : EIO;
    if (OutputError == 0)
        return aExitCode;
    // A reader that went away is not worth a message, as with other tools.
    if (OutputError != EPIPE)
        PrintError(QStringLiteral("standard output: ") +
                   QString::fromLocal8Bit(std::strerror(OutputError)));
    return ExitFailure;
}

void InstallSignalHandlers() {
    // Past a file size limit a write must fail with "File too large", not end the process.
    std::signal(SIGXFSZ, SIG_IGN);
    struct sigaction Action {};
    Action.sa_handler = OnStopSignal;
    sigemptyset(&Action.sa_mask);
    Action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &Action, nullptr);
    sigaction(SIGTERM, &Action, nullptr);
}

int RunCli(const QStringList &aArguments) {
    const QString Command = aArguments.value(1);
    if (Command == QLatin1String("merge"))
        return RunMerge(aArguments);
    if (Command == QLatin1String("list"))
        return RunList(aArguments);

    QCommandLineParser Parser;
    Parser.setApplicationDescription(
        QStringLiteral("Merges Kivara .kvl libraries into one and shows what a library holds.\n\n"
                       "Commands:\n"
                       "  merge -o OUTPUT INPUT1 INPUT2 [INPUT...]   merge libraries into one\n"
                       "  list [--json] LIBRARY                       list a library's items\n\n"
                       "'kivmerge-cli COMMAND --help' describes a command.\n\n") +
        ExitCodesText);
    Parser.addHelpOption();
    Parser.addVersionOption();
    Parser.addPositionalArgument(QStringLiteral("command"), QStringLiteral("merge or list."),
                                 QStringLiteral("COMMAND"));
    if (!ParseCommandLine(Parser, aArguments, QString()))
        return ExitSuccess;
    if (Parser.positionalArguments().isEmpty())
        ThrowUsage(QStringLiteral("no command given"), Parser, QString());
    ThrowUsage(QStringLiteral("unknown command '%1'").arg(Parser.positionalArguments().first()),
               Parser, QString());
}
