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

#include <cstdio>
#include <memory>
#include <new>
#include <optional>

#include "AnsiCodePage.h"
#include "LoaderSaver.h"
#include "MergeRun.h"
#include "TerminalProgress.h"

namespace {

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
            Terminal.SetTask(QStringLiteral("Writing ") + aProgress.Path);
            return;
        }
        Terminal.SetTask(Task + aProgress.Path +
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
    return aItems > 1 ? aPath + QStringLiteral(" (%1 items)").arg(aItems) : aPath;
}

// Items written and, for every name of which items were left out, which
// input kept it and where the items left out came from.
void PrintMergeSummary(const TMergeReport &aReport, bool aDryRun) {
    PrintOut(QString::number(aReport.Items) +
             (aDryRun ? QStringLiteral(" items would be written to ")
                      : QStringLiteral(" items written to ")) +
             aReport.Output + u'\n');
    if (!aReport.Duplicates.isEmpty())
        PrintOut(QStringLiteral("Names that occur more than once:\n"));
    // A line at a time: the whole text of a large merge would be as large
    // as the report itself.
    for (const TDuplicateReport &Duplicate : aReport.Duplicates) {
        QString Line = QStringLiteral("  ") + Duplicate.Name + QStringLiteral(": kept from ") +
                       aReport.Inputs.at(Duplicate.Kept).Path + QStringLiteral(", dropped from ");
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

    std::optional<TTerminalProgress> Terminal;
    if (!Parser.isSet(QuietOption) && StderrIsTerminal())
        Terminal.emplace();
    std::optional<TTaskLine> TaskLine;

    TEngines Engines;
    TMergeRun Run(*TargetEngine, *SourceEngine, Terminal ? &*Terminal : nullptr);
    if (Terminal) {
        TaskLine.emplace(*Terminal);
        Run.SetObserver(&*TaskLine);
    }
    Run.SetStrict(!Parser.isSet(KeepGoingOption));
    const TMergeReport &Report = Run.Run(Inputs, Output, DryRun);
    if (Terminal)
        Terminal->Clear();

    for (const TInputReport &Input : Report.Inputs)
        if (Input.Load.Kind != TLoadResult::Loaded)
            PrintError(Input.Path + QStringLiteral(": ") + Input.Load.Describe());
    if (!Report.Failure.isEmpty())
        PrintError(Report.Failure);
    if (Parser.isSet(JsonOption)) {
        const QByteArray Json = MergeReportJson(Report);
        std::fwrite(Json.constData(), 1, size_t(Json.size()), stdout);
    }
    const bool Merged = Report.Failure.isEmpty() && Report.LibrariesMerged() > 0;
    if (Parser.isSet(VerboseOption) && Merged)
        PrintMergeSummary(Report, DryRun);
    if (!Merged)
        return ExitFailure;
    return Report.Problems() > 0 ? ExitWarnings : ExitSuccess;
}

// Tabs and line breaks in a name would break the columns; a backslash is
// escaped too so that the text can be read back unambiguously.
QString EscapeField(const QString &aText) {
    QString Escaped;
    Escaped.reserve(aText.size());
    for (const QChar C : aText) {
        switch (C.unicode()) {
        case u'\\':
            Escaped += QStringLiteral("\\\\");
            break;
        case u'\t':
            Escaped += QStringLiteral("\\t");
            break;
        case u'\n':
            Escaped += QStringLiteral("\\n");
            break;
        case u'\r':
            Escaped += QStringLiteral("\\r");
            break;
        default:
            Escaped += C;
        }
    }
    return Escaped;
}

int RunList(const QStringList &aArguments) {
    const QString Command = QStringLiteral("list");
    QCommandLineParser Parser;
    Parser.setApplicationDescription(
        QStringLiteral(
            "Lists the items of LIBRARY in file order, one line each: number (from 1), name,\n"
            "category and size in bytes, separated by tabs (a tab, line break or backslash\n"
            "in a text is written as \\t, \\n, \\r or \\\\). After an empty line follow the\n"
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
        std::fputs(QJsonDocument(Root).toJson(QJsonDocument::Compact).constData(), stdout);
        std::fputs("\n", stdout);
    } else {
        QString Text;
        for (qsizetype I = 0; I < Count; ++I) {
            Text += QStringLiteral("%1\t%2\t%3\t%4\n")
                        .arg(I + 1)
                        .arg(EscapeField(Engine.Signs.at(I)),
                             EscapeField(Engine.GetLibraryItemCategory(I)))
                        .arg(Engine.GetLibraryItemSize(I));
        }
        if (!Engine.LibraryIndex.Contents.isEmpty())
            Text += u'\n';
        for (const TLibraryIndex &Category : Engine.LibraryIndex.Contents)
            Text += QStringLiteral("%1\t%2\n")
                        .arg(EscapeField(Category.Cat))
                        .arg(Category.Identifiers.size());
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

void PrintOut(const QString &aText) {
    std::fputs(aText.toLocal8Bit().constData(), stdout);
}

void PrintError(const QString &aLine) {
    std::fflush(stdout);
    std::fputs(QStringLiteral("%1: %2\n")
                   .arg(QCoreApplication::applicationName(), aLine)
                   .toLocal8Bit()
                   .constData(),
               stderr);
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
