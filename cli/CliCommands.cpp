// SPDX-License-Identifier: MIT
#include "CliCommands.h"

#include "CommandLine.h"
#include "CompareCommand.h"
#include "Completion.h"
#include "ExitCodes.h"
#include "ListCommand.h"
#include "MergeCommand.h"
#include "Output.h"

// Runs one command of the program and returns its exit code. A TCommandLine with an empty command
// name reads only the options before the first positional argument, so whatever follows the
// command word is left for that command to parse. Read itself answers help and version, a
// completion script is printed here, and otherwise the command word picks RunMerge, RunList or
// RunCompare. Usage errors leave through Fail, which throws.
int RunCli(const QStringList &aArguments) {
    TCommandLine Line(
        QString(),
        QStringLiteral("Merges Kivara .kvl libraries into one and shows what a library holds.\n\n"
                       "Commands:\n"
                       "  merge -o OUTPUT INPUT1 INPUT2 [INPUT...]   merge libraries into one\n"
                       "  list [--json] LIBRARY                       list a library's items\n"
                       "  compare [--json | -q] A B                   compare two libraries\n\n"
                       "'kivmerge-cli COMMAND --help' describes a command.\n\n") +
            ExitCodesText);
    Line.AddHelp();
    Line.AddVersion();
    Line.AddOptions({CompletionOption});
    Line.AddPositional(QStringLiteral("command"), QStringLiteral("merge, list or compare."),
                       QStringLiteral("COMMAND"));
    // Only help and version come before a command, and they answer instead of it.
    if (!Line.Read(aArguments))
        return ExitSuccess;
    if (Line.IsSet(CompletionOption)) {
        const QString Shell = Line.Values(CompletionOption).constLast();
        const QString Script = CompletionScript(Shell);
        if (Script.isEmpty())
            Line.Fail(QStringLiteral("no completion for '%1'; one of: %2")
                          .arg(Shell, CompletionShells().join(QStringLiteral(", "))));
        PrintOut(Script);
        return ExitSuccess;
    }
    if (Line.CommandIndex() < 0)
        Line.Fail(QStringLiteral("no command given"));
    const QString Command = aArguments.at(Line.CommandIndex());
    // The program name is put back in front, as a TCommandLine starts reading at index 1. With
    // {"kivmerge-cli", "--", "list", "a.kvl"} the command index is 2, and the command gets
    // {"kivmerge-cli", "list", "a.kvl"}.
    const QStringList CommandArguments =
        QStringList{aArguments.first()} + aArguments.mid(Line.CommandIndex());
    if (Command == QLatin1String("merge"))
        return RunMerge(CommandArguments);
    if (Command == QLatin1String("list"))
        return RunList(CommandArguments);
    if (Command == QLatin1String("compare"))
        return RunCompare(CommandArguments);
    Line.Fail(QStringLiteral("unknown command '%1'").arg(Command));
}
