// SPDX-License-Identifier: MIT
#include "CommandLine.h"

#include <QCoreApplication>

#include "ExitCodes.h"
#include "KivmergeVersion.h"
#include "Output.h"
#include "format/AnsiCodePage.h"

// Parses the arguments of the program and of its commands by its own rules and uses Qt's parser
// just to lay out the help text. Options must be added before Read, which looks each one up and
// records what it finds in Given, in the order of the line. IsSet, Values and Positionals then
// only filter that record, and ApplyCodePage acts on it. Errors go through Fail, which throws a
// TUsageError carrying the usage line from HelpText.
const QCommandLineOption CodePageOption(
    QStringLiteral("codepage"),
    QStringLiteral(
        "Read and compare names and categories in the ANSI code page <name> "
        "(windows-874, windows-932, windows-936, windows-949, windows-950, "
        "windows-1250 to windows-1258, iso-8859-1 to iso-8859-15 (not 12), koi8-r, koi8-u) "
        "instead of the system's."),
    QStringLiteral("name"));

const QString ExitCodesText =
    QStringLiteral("Exit codes: 0 success, 1 failure (nothing written), 2 usage error,\n"
                   "3 done with warnings (inputs skipped or items lost), 4 written, but the\n"
                   "report could not be printed (standard output failed, or memory ran out).\n"
                   "Stopped by SIGINT, SIGTERM, SIGHUP or SIGQUIT, it cleans up and ends by that\n"
                   "signal (nothing written; a shell reports 130, 143, 129 or 131 and a script\n"
                   "stops).");

QCommandLineOption OptionalValueOption(const QStringList &aNames, const QString &aDescription,
                                       const QString &aValueName) {
    // The leading '=' in the value name is the only mark of an optional value: "control" is stored
    // as "=control". TakesOptionalValue and HelpText both rely on it, so an ordinary option's
    // value name must not start with '='.
    return QCommandLineOption(aNames, aDescription, u'=' + aValueName);
}

bool TakesOptionalValue(const QCommandLineOption &aOption) {
    return aOption.valueName().startsWith(u'=');
}

namespace {

const QCommandLineOption HelpOption({QStringLiteral("h"), QStringLiteral("help")},
                                    QStringLiteral("Displays help on commandline options."));
const QCommandLineOption HelpAllOption(QStringLiteral("help-all"),
                                       QStringLiteral("The same as --help."));
const QCommandLineOption VersionOption({QStringLiteral("V"), QStringLiteral("version")},
                                       QStringLiteral("Displays version information."));

} // namespace

TCommandLine::TCommandLine(const QString &aCommand, const QString &aDescription)
    : Command(aCommand) {
    Parser.setApplicationDescription(aDescription);
}

void TCommandLine::AddOptions(const QList<QCommandLineOption> &aOptions) {
    // Kept twice: Options is what FindOption searches, Parser is what the help text is made from.
    // An option added to one alone would be either undocumented or unknown.
    Options += aOptions;
    Parser.addOptions(aOptions);
}

void TCommandLine::AddPositional(const QString &aName, const QString &aDescription,
                                 const QString &aSyntax) {
    Parser.addPositionalArgument(aName, aDescription, aSyntax);
}

QList<QCommandLineOption> HelpOptions() {
    return {HelpOption, HelpAllOption};
}

QList<QCommandLineOption> VersionOptions() {
    return {VersionOption};
}

void TCommandLine::AddHelp() {
    // Qt's own help option would also answer "-?" and "--h".
    AddOptions(HelpOptions());
}

void TCommandLine::AddVersion() {
    AddOptions(VersionOptions());
}

const QCommandLineOption *TCommandLine::FindOption(QStringView aName) const {
    // Names must match whole and in case; abbreviations are not found. The pointer returned points
    // into Options, so it holds only until options are added.
    for (const QCommandLineOption &Option : Options)
        if (Option.names().contains(aName))
            return &Option;
    return nullptr;
}

// Reads the option at aIndex and its value; returns the index of the last
// argument it took.
qsizetype TCommandLine::ReadOption(const QStringList &aArguments, qsizetype aIndex) {
    const QString &Argument = aArguments.at(aIndex);
    if (Argument.startsWith(QLatin1String("--"))) {
        // For "--backup=t" Equals is 8, so the name is the 6 characters from index 2, "backup",
        // and the value starts at index 9, "t".
        const qsizetype Equals = Argument.indexOf(u'=');
        const QString Name = Argument.mid(2, Equals < 0 ? -1 : Equals - 2);
        // A one-letter name is refused after two dashes, or "--h" would find the short option h.
        const QCommandLineOption *Option = Name.size() > 1 ? FindOption(Name) : nullptr;
        if (!Option)
            Fail(QStringLiteral("unknown option '--%1'").arg(Name));
        if (Option->valueName().isEmpty() || (TakesOptionalValue(*Option) && Equals < 0)) {
            if (Equals >= 0)
                Fail(QStringLiteral("option '--%1' takes no value").arg(Name));
            // A null value says that none was given, while "--backup=" records an empty one
            // further down; BackupRuleOf tells the two apart. The first of the option's names is
            // stored whichever was typed, so lookups need to compare only that one.
            Given.append({Option->names().first(), QString()});
            return aIndex;
        }
        if (Equals >= 0) {
            Given.append({Option->names().first(), Argument.mid(Equals + 1)});
            return aIndex;
        }
        if (aIndex + 1 >= aArguments.size())
            Fail(QStringLiteral("option '--%1' needs a value").arg(Name));
        // The next argument is taken as it is, even when it starts with a dash or is "--".
        Given.append({Option->names().first(), aArguments.at(aIndex + 1)});
        return aIndex + 1;
    }
    // Short options, possibly joined: "-kq", "-ofile", "-ko file".
    for (qsizetype Letter = 1; Letter < Argument.size(); ++Letter) {
        const QString Name = Argument.mid(Letter, 1);
        const QCommandLineOption *Option = FindOption(Name);
        if (!Option)
            Fail(QStringLiteral("unknown option '-%1'").arg(Name));
        // An optional value cannot be joined to a short option, so the letters after it are read
        // as more options: "-bS.old" gives b without a value, then S with ".old".
        if (Option->valueName().isEmpty() || TakesOptionalValue(*Option)) {
            Given.append({Option->names().first(), QString()});
            continue;
        }
        if (Letter + 1 < Argument.size()) {
            // All the rest of the argument is the value, an '=' included: "-S=.old" gives the
            // suffix "=.old".
            Given.append({Option->names().first(), Argument.mid(Letter + 1)});
            return aIndex;
        }
        if (aIndex + 1 >= aArguments.size())
            Fail(QStringLiteral("option '-%1' needs a value").arg(Name));
        Given.append({Option->names().first(), aArguments.at(aIndex + 1)});
        return aIndex + 1;
    }
    return aIndex;
}

bool TCommandLine::Read(const QStringList &aArguments) {
    Given.clear();
    // The command word is the first positional argument of a command's line.
    bool CommandSeen = Command.isEmpty();
    bool OptionsEnded = false;
    for (qsizetype I = 1; I < aArguments.size(); ++I) {
        const QString &Argument = aArguments.at(I);
        if (!OptionsEnded && Argument == QLatin1String("--")) {
            OptionsEnded = true;
        } else if (OptionsEnded || Argument.size() < 2 || !Argument.startsWith(u'-')) {
            // Besides plain words, this branch takes an empty argument, a lone "-" and everything
            // after "--".
            if (!CommandSeen) {
                CommandSeen = true;
                continue;
            }
            // The program's options end where the command begins.
            if (Command.isEmpty()) {
                // Stopping here leaves the command's own options unread, so "list --help" is
                // answered by the command and not by the program.
                CommandAt = I;
                break;
            }
            // An empty option name marks a positional argument; Positionals picks them out by it.
            Given.append({QString(), Argument});
        } else {
            // ReadOption returns the last index it used, and the loop's increment then steps past
            // a value taken from the next argument.
            I = ReadOption(aArguments, I);
        }
    }
    // Checked only after the whole line was read, so an unknown option beside --help is still an
    // error. Help wins when version is asked for too.
    if (IsSet(HelpOption) || IsSet(HelpAllOption)) {
        PrintOut(HelpText());
        return false;
    }
    if (IsSet(VersionOption)) {
        PrintOut(QStringLiteral("%1 %2\n").arg(QCoreApplication::applicationName(),
                                               QCoreApplication::applicationVersion()) +
                 QStringLiteral(KIVMERGE_VERSION_NOTICE));
        return false;
    }
    return true;
}

bool TCommandLine::IsSet(const QCommandLineOption &aOption) const {
    for (const TArgument &Argument : Given)
        if (Argument.Option == aOption.names().first())
            return true;
    return false;
}

QStringList TCommandLine::Values(const QCommandLineOption &aOption) const {
    // One entry for each time the option was given, in order, so the caller decides whether the
    // last one counts or a second one is an error. An option given without a value adds a null
    // string.
    QStringList Result;
    for (const TArgument &Argument : Given)
        if (Argument.Option == aOption.names().first())
            Result.append(Argument.Value);
    return Result;
}

QStringList TCommandLine::Positionals() const {
    QStringList Result;
    for (const TArgument &Argument : Given)
        if (Argument.Option.isEmpty())
            Result.append(Argument.Value);
    return Result;
}

// Qt names the program in the usage line as it was started; people and
// scripts know it by its name.
QString TCommandLine::HelpText() const {
    QString Text = Parser.helpText();
    // The name is replaced only where the text really starts with it; otherwise Qt's line stays as
    // it is.
    const QString Started = QStringLiteral("Usage: ") + QCoreApplication::arguments().value(0);
    if (Text.startsWith(Started))
        Text.replace(0, Started.size(),
                     QStringLiteral("Usage: ") + QCoreApplication::applicationName());
    // Qt knows no optional values: " <=control>" becomes "[=control] ", as wide.
    for (const QCommandLineOption &Option : Options)
        if (TakesOptionalValue(Option))
            Text.replace(QStringLiteral(" <") + Option.valueName() + u'>',
                         u'[' + Option.valueName() + QStringLiteral("] "));
    return Text;
}

void TCommandLine::Fail(const QString &aMessage) const {
    // Throws in every case, so callers need no return after it. The first line of the help text
    // serves as the usage line, and the hint names the command if there is one, as in "Run
    // 'kivmerge-cli list --help' for more."
    const QString Program = QCoreApplication::applicationName();
    throw TUsageError(aMessage, QStringLiteral("%1\nRun '%2 --help' for more.\n")
                                    .arg(HelpText().section(u'\n', 0, 0),
                                         Command.isEmpty() ? Program : Program + u' ' + Command));
}

void TCommandLine::ApplyCodePage() const {
    const QStringList Names = Values(CodePageOption);
    if (Names.isEmpty())
        return;
    // A second code page is refused even if it repeats the first, rather than letting the last one
    // win.
    if (Names.size() > 1)
        Fail(QStringLiteral("more than one code page given"));
    // Only a code page a library can be written in: one that keeps ASCII and
    // gives a character one or two bytes, without shifts or byte order.
    const QByteArray Name = LibraryCodePageNamed(Names.first().toUtf8());
    // An empty name means the word given was not recognised, and SetAnsiCodePage is then not
    // called. Its own refusal ends in the same error.
    if (Name.isEmpty() || !SetAnsiCodePage(Name))
        Fail(QStringLiteral("'%1' is not a code page a library can be written in; one of: %2")
                 .arg(Names.first(), QString::fromLatin1(LibraryCodePages().join(", "))));
}
