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

// Both engines for one run, made and released in the window's order: target first.
class TEngines {
public:
    TEngines() {
        TargetEngine = new TVectorEngine;
        SourceEngine = new TVectorEngine;
    }
    ~TEngines() {
#ifdef KIVMERGE_SANITIZE
        delete TargetEngine;
        TargetEngine = nullptr;
        delete SourceEngine;
        SourceEngine = nullptr;
#else
        // The process ends right after its one command, and the system takes
        // the memory back at once; freeing hundreds of thousands of items one
        // by one would cost a large merge a tenth of its time. Sanitizer builds
        // free them, so that leak checking still sees everything.
#endif
    }
    TEngines(const TEngines &) = delete;
    TEngines &operator=(const TEngines &) = delete;
};

// What one input brought to the merge, for the --verbose summary.
struct TMergedInput {
    QString Path;
    QStringList Names;        // every item's name, as read
    qsizetype FirstAdded = 0; // TargetEngine items [FirstAdded, EndAdded) came from here
    qsizetype EndAdded = 0;
};

QString CountedInput(const QString &aPath, qsizetype aItems) {
    return aItems > 1 ? QStringLiteral("%1 (%2 items)").arg(aPath).arg(aItems) : aPath;
}

// Items written, and for every name that occurs more than once across the
// inputs, which input kept it. Names are "the same" exactly when the engine
// finds one for the other, so this agrees with what the merge did.
void PrintMergeSummary(const QString &aOutput, const QList<TMergedInput> &aInputs) {
    const TVectorEngine &Target = *TargetEngine;
    const qsizetype Count = Target.Signs.size();
    PrintOut(QStringLiteral("%1 items written to %2\n").arg(Count).arg(aOutput));

    QList<qsizetype> Origin(Count, -1);
    for (qsizetype K = 0; K < aInputs.size(); ++K)
        for (qsizetype I = aInputs[K].FirstAdded; I < aInputs[K].EndAdded; ++I)
            Origin[I] = K;

    // First target item of a name -> the input of each item that carried it.
    QHash<qsizetype, QList<qsizetype>> Carriers;
    for (qsizetype K = 0; K < aInputs.size(); ++K)
        for (const QString &Name : aInputs[K].Names)
            Carriers[Target.GetLibraryItemIndex(Name)].append(K);
    // Only the first library can bring several items of one name, and all are written.
    QHash<qsizetype, qsizetype> Kept;
    for (qsizetype I = 0; I < Count; ++I)
        ++Kept[Target.GetLibraryItemIndex(Target.Signs[I])];

    QStringList Lines;
    QSet<qsizetype> Reported;
    for (const qsizetype I : Target.SortedItemOrder()) {
        const qsizetype First = Target.GetLibraryItemIndex(Target.Signs[I]);
        const QList<qsizetype> &From = Carriers.value(First);
        if (From.size() < 2 || Reported.contains(First))
            continue;
        Reported.insert(First);
        const qsizetype Keeper = Origin.value(First, -1);
        QString Line = QStringLiteral("  %1: kept from %2")
                           .arg(Target.Signs[First],
                                CountedInput(aInputs.value(Keeper).Path, Kept.value(First)));
        // The items left out: every carrier beyond those kept, by input in order.
        QList<qsizetype> Dropped = From;
        for (qsizetype N = 0; N < Kept.value(First); ++N)
            Dropped.removeOne(Keeper);
        QStringList DroppedFrom;
        for (qsizetype P = 0; P < Dropped.size();) {
            qsizetype Q = P;
            while (Q < Dropped.size() && Dropped[Q] == Dropped[P])
                ++Q;
            DroppedFrom.append(CountedInput(aInputs[Dropped[P]].Path, Q - P));
            P = Q;
        }
        if (!DroppedFrom.isEmpty())
            Line += QStringLiteral(", dropped from %1").arg(DroppedFrom.join(QStringLiteral(", ")));
        Lines.append(Line);
    }
    if (!Lines.isEmpty())
        PrintOut(QStringLiteral("Names that occur more than once:\n%1\n").arg(Lines.join(u'\n')));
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
        QStringLiteral("Print the number of items written and, for each name found more than "
                       "once, which input kept it."));
    Parser.addOptions({OutputOption, KeepGoingOption, CodePageOption, QuietOption, VerboseOption});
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
    const bool KeepGoing = Parser.isSet(KeepGoingOption);
    const bool Verbose = Parser.isSet(VerboseOption);

    std::optional<TTerminalProgress> Terminal;
    if (!Parser.isSet(QuietOption) && StderrIsTerminal())
        Terminal.emplace();
    auto ShowTask = [&](const QString &aTask) {
        if (Terminal)
            Terminal->SetTask(aTask);
    };
    auto Report = [&](const QString &aLine) {
        if (Terminal)
            Terminal->Clear();
        PrintError(aLine);
    };

    TEngines Engines;
    if (Terminal) {
        TargetEngine->SetProgressDisplay(&*Terminal);
        SourceEngine->SetProgressDisplay(&*Terminal);
    }

    // The window's path: TargetEngine takes the first library, every further
    // one goes through SourceEngine and is merged into it. With --keep-going
    // the first library that loads plays the first one's part, so the result
    // is what the window writes for the list without the files that failed.
    QList<TMergedInput> Merged;
    bool HaveTarget = false;
    int Problems = 0;
    for (const QString &Path : Inputs) {
        try {
            TVectorEngine &Engine = HaveTarget ? *SourceEngine : *TargetEngine;
            ShowTask(QStringLiteral("Reading %1").arg(Path));
            // A failed load must not leave the previous library behind to be merged again.
            Engine.ClearLibrary();
            Engine.LoadLibraryFromFile(Path);
            const TLoadResult &Result = Engine.LastLoadResult();
            if (Result.Kind != TLoadResult::Loaded) {
                ++Problems;
                Report(QStringLiteral("%1: %2").arg(Path, Result.Describe()));
            }
            // Strict and already failed: only look for more files to report.
            if (!Result.IsLibrary() || (Problems > 0 && !KeepGoing))
                continue;
            TMergedInput Input{Path, Verbose ? Engine.Signs : QStringList(),
                               TargetEngine->Signs.size(), 0};
            if (HaveTarget) {
                ShowTask(QStringLiteral("Merging %1").arg(Path));
                SourceEngine->MergeLibraries();
            } else {
                Input.FirstAdded = 0;
                HaveTarget = true;
            }
            Input.EndAdded = TargetEngine->Signs.size();
            Merged.append(std::move(Input));
        } catch (const std::bad_alloc &) {
            throw TEngineError(QStringLiteral("%1: out of memory").arg(Path));
        }
    }
    if (Problems > 0 && !KeepGoing)
        return ExitFailure;
    if (!HaveTarget)
        return ExitFailure;

    ShowTask(QStringLiteral("Writing %1").arg(Output));
    TargetEngine->SaveLibraryToFile(Output);
    if (Terminal)
        Terminal->Clear();
    if (Verbose)
        PrintMergeSummary(Output, Merged);
    return Problems > 0 ? ExitWarnings : ExitSuccess;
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
