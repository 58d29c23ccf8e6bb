// SPDX-License-Identifier: MIT
#include "CommandLine.h"

#include <QCoreApplication>

#include "CliCommands.h"
#include "Output.h"
#include "format/AnsiCodePage.h"

const QCommandLineOption CodePageOption(
    QStringLiteral("codepage"),
    QStringLiteral("Read and compare names and categories in the ANSI code page <name> "
                   "(e.g. windows-1251) instead of the system's."),
    QStringLiteral("name"));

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

[[noreturn]] void ThrowUsage(const QString &aMessage, const QCommandLineParser &aParser,
                             const QString &aCommand) {
    const QString Help = HelpText(aParser);
    const QString Program = QCoreApplication::applicationName();
    throw TUsageError(aMessage, QStringLiteral("%1\nRun '%2 --help' for more.\n")
                                    .arg(Help.section(u'\n', 0, 0),
                                         aCommand.isEmpty() ? Program : Program + u' ' + aCommand));
}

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

void ApplyCodePage(const QCommandLineParser &aParser, const QString &aCommand) {
    if (!aParser.isSet(CodePageOption))
        return;
    const QString Name = aParser.value(CodePageOption);
    if (!SetAnsiCodePage(Name.toLatin1()))
        ThrowUsage(QStringLiteral("unknown code page '%1'").arg(Name), aParser, aCommand);
}
