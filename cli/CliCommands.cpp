// SPDX-License-Identifier: MIT
#include "CliCommands.h"

#include <QCommandLineParser>

#include "CommandLine.h"
#include "ListCommand.h"
#include "MergeCommand.h"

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
