// SPDX-License-Identifier: MIT
#include "Completion.h"

#include <QList>

#include "BackupOptions.h"
#include "CommandLine.h"
#include "CompareCommand.h"
#include "ListCommand.h"
#include "MergeCommand.h"
#include "format/AnsiCodePage.h"

// Built by a function called on the spot because the flag has to be set after construction, while
// the option itself is const.
const QCommandLineOption CompletionOption = [] {
    QCommandLineOption Option(QStringLiteral("completion"),
                              QStringLiteral("Print the completion script for <shell>."),
                              QStringLiteral("shell"));
    // The same flag is tested by Words() for a list of options, so hidden options are neither in
    // the help nor offered by the scripts.
    Option.setFlags(QCommandLineOption::HiddenFromHelp);
    return Option;
}();

namespace {

// What an option's value is, told by the value's name in the help text.
enum class TValue {
    // A plain flag: the next word is not its value.
    None,
    File,     // a file, or "-"
    List,     // a list of names (--files-from): a file, or "-"; may be given again
    CodePage, // one of LibraryCodePages()
    Text,     // anything (--suffix): nothing to offer
    Control,  // after '=' alone, one of BackupControlWords(); the short name takes none
};

// The one place where an option is sorted by its value; the three script makers take their cases
// from it. It goes by the value's name, so renaming "name", "suffix" or "list" in an option's
// definition silently turns its completion into that of a file.
TValue ValueOf(const QCommandLineOption &aOption) {
    const QString Name = aOption.valueName();
    if (Name.isEmpty())
        return TValue::None;
    // Has to come before the tests of the name: an optional value's name starts with '=', would
    // match none of them and would end up as a file.
    if (TakesOptionalValue(aOption))
        return TValue::Control;
    if (Name == QLatin1String("name"))
        return TValue::CodePage;
    if (Name == QLatin1String("suffix"))
        return TValue::Text;
    // File is what is left over, so a new option with a value of another kind needs a test of its
    // own above.
    return Name == QLatin1String("list") ? TValue::List : TValue::File;
}

// Separated by blanks, as the word lists of bash, zsh and fish expect them.
QString ControlWords() {
    return BackupControlWords().join(u' ');
}

// The names of aOption that take its value: the long ones where it is optional.
QStringList ValueTakers(const QCommandLineOption &aOption) {
    // For an option named b and backup with an optional value this gives "--backup" alone; for one
    // named o and output with a required value it gives "-o" and "--output".
    QStringList Result;
    for (const QString &Name : aOption.names())
        if (ValueOf(aOption) != TValue::Control || Name.size() > 1)
            Result.append((Name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + Name);
    return Result;
}

// One command as the script makers see it: its name, a line for the menu, its options, and how
// many libraries follow.
struct TCommand {
    QString Name; // empty: the program, before a command
    QString Summary;
    QList<QCommandLineOption> Options;
    // When set, Libraries is not looked at.
    bool Repeated; // takes any number of libraries, not one
    // How many it takes when not Repeated.
    int Libraries = 1;
};

// The commands with the very options each one reads.
QList<TCommand> Commands() {
    // The program itself has to stay first: the bash and zsh scripts take the options offered
    // before a command from Table.first(). A command added here gets its completion in all three
    // shells.
    return {
        {QString(), QString(), HelpOptions() + VersionOptions(), false},
        {QStringLiteral("merge"), QStringLiteral("merge libraries into one"),
         HelpOptions() + MergeOptions(), true},
        {QStringLiteral("list"), QStringLiteral("list a library's items"),
         HelpOptions() + ListOptions(), false},
        {QStringLiteral("compare"), QStringLiteral("compare the items of two libraries"),
         HelpOptions() + CompareOptions(), false, 2},
    };
}

// "-o" or "--output".
QStringList Words(const QCommandLineOption &aOption) {
    // Gives every name, also the short one of an optional value. ValueTakers is the list to use
    // where the value matters.
    QStringList Result;
    for (const QString &Name : aOption.names())
        Result.append((Name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + Name);
    return Result;
}

// Unlike the overload for a single option, this one leaves out options hidden from the help.
QStringList Words(const QList<QCommandLineOption> &aOptions) {
    QStringList Result;
    for (const QCommandLineOption &Option : aOptions)
        if (!(Option.flags() & QCommandLineOption::HiddenFromHelp))
            Result += Words(Option);
    return Result;
}

// The help text's first clause, short enough for a menu.
QString Summary(const QCommandLineOption &aOption) {
    QString Text = aOption.description();
    // The stops are tried one after the other on what the previous ones left, so the text ends at
    // whichever comes first. "Print nothing on stdout; the exit code alone says..." has no ". "
    // and is cut at "; ", leaving "Print nothing on stdout".
    for (const char *Stop : {". ", "; ", ": ", " (", ", under"}) {
        const qsizetype At = Text.indexOf(QLatin1String(Stop));
        // A stop at the very start is ignored, as cutting there would leave nothing.
        if (At > 0)
            Text.truncate(At);
    }
    // The full stop of a single sentence has no blank after it, so the loop does not catch it.
    if (Text.endsWith(u'.'))
        Text.chop(1);
    constexpr qsizetype Longest = 60;
    // Cuts at the last blank at or before index 57, so no word is split and the three dots still
    // fit within 60.
    if (Text.size() > Longest)
        Text = Text.left(Text.lastIndexOf(u' ', Longest - 3)) + QStringLiteral("...");
    return Text;
}

// The names are joined by blanks and split there again by the shells, so a name with a blank in it
// would be offered as two.
QString CodePages() {
    return QString::fromLatin1(LibraryCodePages().join(' '));
}

// ---------------------------------------------------------------- bash

QString BashCommand(const TCommand &aCommand) {
    // Makes the branch of one command for the case statement in BashScript. It runs inside the
    // function _kivmerge_cli and uses the variables set there: prev, cur, equals, ended and
    // codepages. The options are sorted by kind of value first, as one kind shares one pattern.
    QStringList Files, Pages, Texts, Controls;
    for (const QCommandLineOption &Option : aCommand.Options) {
        // Without a default label, so a compiler that warns about unhandled enumerators points
        // here when TValue grows.
        switch (ValueOf(Option)) {
        case TValue::None:
            break;
        case TValue::CodePage:
            Pages += Words(Option);
            break;
        case TValue::Text:
            Texts += Words(Option);
            break;
        case TValue::Control:
            // The long names only: after -b the next word is an input, so -b must not appear in
            // this pattern.
            Controls += ValueTakers(Option);
            break;
        case TValue::File:
        case TValue::List:
            Files += Words(Option);
            break;
        }
    }
    // The word before the cursor is looked at only while options are still allowed. After a "--",
    // even a word such as -o is an input and the next one is not its value.
    QString Text =
        QStringLiteral("    %1)\n        if [[ -z $ended ]]; then\n            case $prev in\n")
            .arg(aCommand.Name);
    // Each group is left out when empty, since a case branch without a pattern is a syntax error
    // in bash. Any file may be offered here, not just libraries, and "-" while nothing has been
    // typed.
    if (!Files.isEmpty())
        Text += QStringLiteral("            %1)\n"
                               "                _kivmerge_cli_files '*'\n"
                               "                [[ -z $cur ]] && COMPREPLY+=(-)\n"
                               "                return\n"
                               "                ;;\n")
                    .arg(Files.join(QStringLiteral(" | ")));
    if (!Pages.isEmpty())
        Text +=
            QStringLiteral("            %1)\n"
                           "                COMPREPLY=($(compgen -W \"$codepages\" -- \"$cur\"))\n"
                           "                return\n"
                           "                ;;\n")
                .arg(Pages.join(QStringLiteral(" | ")));
    // Returns with nothing to offer. Without this branch the word would fall through to the
    // libraries below.
    if (!Texts.isEmpty())
        Text += QStringLiteral("            %1)\n"
                               "                return\n"
                               "                ;;\n")
                    .arg(Texts.join(QStringLiteral(" | ")));
    // Its value only after '=': a word of its own is an input.
    if (!Controls.isEmpty())
        Text += QStringLiteral("            %1)\n"
                               "                if [[ -n $equals ]]; then\n"
                               "                    COMPREPLY=($(compgen -W '%2' -- \"$cur\"))\n"
                               "                    return\n"
                               "                fi\n"
                               "                ;;\n")
                    .arg(Controls.join(QStringLiteral(" | ")), ControlWords());
    // Reached when the word is not the value of an option. A word that starts with '-' gets the
    // options unless "--" came before it; everything else is completed as a library, its ending
    // matched in either case.
    Text += QStringLiteral("            esac\n"
                           "            if [[ $cur == -* ]]; then\n"
                           "                COMPREPLY=($(compgen -W '%1' -- \"$cur\"))\n"
                           "                return\n"
                           "            fi\n"
                           "        fi\n"
                           "        _kivmerge_cli_files '*.[kK][vV][lL]'\n"
                           "        ;;\n")
                .arg(Words(aCommand.Options).join(u' '));
    return Text;
}

// Puts the fixed part of the script together with one branch for each command. The fixed part
// finds the command and whether the options have ended, and the branches build on that.
QString BashScript() {
    const QList<TCommand> Table = Commands();
    // Valued and Optional are gathered over all commands, because the loop in the script that
    // looks for "--" is shared by them.
    QStringList Names, Valued, Optional;
    QString Cases;
    for (const TCommand &Command : Table) {
        for (const QCommandLineOption &Option : Command.Options) {
            const TValue Value = ValueOf(Option);
            // The two kinds are skipped differently. After a name in Valued the next word is its
            // value, with or without '='; after one in Optional it is a value only if a '=' stands
            // between.
            QStringList &Into = Value == TValue::Control ? Optional : Valued;
            if (Value != TValue::None)
                for (const QString &Word : ValueTakers(Option))
                    if (!Into.contains(Word))
                        Into.append(Word);
        }
        // The program's own options take part in the lists above but get no branch here: the
        // script has a fixed one for the empty command.
        if (Command.Name.isEmpty())
            continue;
        Names.append(Command.Name);
        Cases += BashCommand(Command);
    }
    // In the script's loop, "--codepage = NAME" advances i by two to reach NAME, while "-o file"
    // advances it by one. So in "-o --" the "--" is a value and does not end the options. All six
    // markers are filled by one arg() call, so a '%' within an inserted text is left alone, but a
    // '%' before a digit in the script itself would be taken for a marker. Cases is added after
    // that call and is not searched. The '' for an empty Optional keeps its pattern valid.
    return QStringLiteral(
               R"(# bash completion for kivmerge-cli, printed by kivmerge-cli --completion=bash
# from the options the program reads. It needs none of bash-completion's
# helpers, so it also works sourced by hand.

_kivmerge_cli_files() {
    # Each name that starts with the word, one word each whatever it holds (a
    # line break too): folders, to walk into, and the files that match $1.
    local word=${cur#[\"\']} name home=''
    word=${word//\\/}
    if [[ $word == '~/'* ]]; then
        home=$HOME
        word=$HOME${word#\~}
    fi
    compopt -o filenames 2>/dev/null
    for name in "$word"*; do
        [[ -e $name || -L $name ]] || continue
        [[ -d $name || $name == $1 ]] || continue
        [[ -n $home ]] && name=\~${name#"$home"}
        COMPREPLY+=("$name")
    done
}

_kivmerge_cli() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
    local codepages='%1' equals=''
    COMPREPLY=()

    # bash splits --codepage=NAME at the '=' into three words.
    if [[ $prev == = && $COMP_CWORD -ge 2 ]]; then
        prev=${COMP_WORDS[COMP_CWORD - 2]}
        equals=1
    elif [[ $cur == = ]]; then
        cur=''
        equals=1
    fi

    # The command, and whether a -- before the word ended the options (one
    # that is an option's value does not).
    local command='' ended='' i
    for ((i = 1; i < COMP_CWORD; i++)); do
        if [[ -z $command ]]; then
            case ${COMP_WORDS[i]} in
            %2)
                command=${COMP_WORDS[i]}
                ;;
            esac
            continue
        fi
        case ${COMP_WORDS[i]} in
        --)
            ended=1
            break
            ;;
        %3)
            [[ ${COMP_WORDS[i + 1]} == = ]] && ((i++))
            ((i++))
            ;;
        %6)
            [[ ${COMP_WORDS[i + 1]} == = ]] && ((i += 2))
            ;;
        esac
    done

    case $command in
    '')
        if [[ $cur == -* ]]; then
            COMPREPLY=($(compgen -W '%4' -- "$cur"))
        else
            COMPREPLY=($(compgen -W '%5' -- "$cur"))
        fi
        ;;
)")
               .arg(CodePages(), Names.join(QStringLiteral(" | ")),
                    Valued.join(QStringLiteral(" | ")), Words(Table.first().Options).join(u' '),
                    Names.join(u' '),
                    Optional.isEmpty() ? QStringLiteral("''")
                                       : Optional.join(QStringLiteral(" | "))) +
           Cases + QStringLiteral("    esac\n}\n\ncomplete -F _kivmerge_cli kivmerge-cli\n");
}

// ---------------------------------------------------------------- zsh

// aText as one single-quoted word of zsh or fish.
QString SingleQuoted(QString aText, bool aFish) {
    if (aFish)
        aText.replace(u'\\', QStringLiteral("\\\\")).replace(u'\'', QStringLiteral("\\'"));
    else
        aText.replace(u'\'', QStringLiteral("'\\''"));
    return u'\'' + aText + u'\'';
}

// The argument descriptions of _arguments for aOptions, one a line.
QString ZshSpecs(const QList<QCommandLineOption> &aOptions) {
    // Each line ends in a backslash, so the result can only stand before further arguments of the
    // same call. Both users put the operands after it.
    QString Text;
    for (const QCommandLineOption &Option : aOptions) {
        const TValue Value = ValueOf(Option);
        const QStringList Names = Words(Option);
        QString Description = Summary(Option);
        // The description stands in brackets in the argument list, and a bare ']' would end it
        // early.
        Description.replace(u'[', QStringLiteral("\\[")).replace(u']', QStringLiteral("\\]"));
        // Empty for a flag. One colon in front makes the value required and two make it optional;
        // the '=' at the start of an optional value's name is cut off before it is shown.
        QString Argument;
        if (Value == TValue::CodePage)
            Argument = QStringLiteral(":code page:(%1)").arg(CodePages());
        else if (Value == TValue::Text)
            Argument = QStringLiteral(":%1: ").arg(Option.valueName());
        else if (Value == TValue::Control)
            Argument = QStringLiteral("::%1:(%2)").arg(Option.valueName().mid(1), ControlWords());
        else if (Value != TValue::None)
            Argument = QStringLiteral(":%1:_files").arg(Option.valueName());
        // One line for each spelling, as the short and the long name may differ in how they take a
        // value.
        for (const QString &Name : Names) {
            // The names in parentheses are no longer offered once this one is given. Quiet becomes
            // '(-q --quiet)-q[Print nothing on stdout]' and the same again for --quiet.
            const QString Exclusive =
                Value == TValue::List ? QString() : u'(' + Names.join(u' ') + u')';
            // False for the short name of an optional value, which is then described as a plain
            // flag.
            const bool Takes = Value != TValue::None && ValueTakers(Option).contains(Name);
            // The suffix tells zsh where the value stands: "=" after an equals sign or in the next
            // word, "+" joined to the short name or in the next word, "=-" after the equals sign
            // and nowhere else.
            QString Form = Name;
            // An optional value goes in the same word, after '='.
            if (Takes)
                Form += Value == TValue::Control               ? QStringLiteral("=-")
                        : Name.startsWith(QLatin1String("--")) ? QStringLiteral("=")
                                                               : QStringLiteral("+");
            Text += QStringLiteral("        ") +
                    SingleQuoted(Exclusive + Form + u'[' + Description + u']' +
                                     (Takes ? Argument : QString()),
                                 false) +
                    QStringLiteral(" \\\n");
        }
    }
    return Text;
}

// Works in two steps: an outer _arguments call completes the program's options and the command
// word, and its state "command" then leads to the branch of that command. The '*::' form narrows
// $words to what follows the program's options, so $words[1] is the command there.
QString ZshScript() {
    const QList<TCommand> Table = Commands();
    QStringList Described;
    QString Cases;
    for (const TCommand &Command : Table) {
        if (Command.Name.isEmpty())
            continue;
        // Gives merge\:"merge libraries into one", an entry of the ((...)) list. The apostrophe in
        // the summary of list is taken care of when SingleQuoted wraps the whole list.
        Described.append(Command.Name + QStringLiteral("\\:\"") + Command.Summary + u'"');
        QStringList Libraries;
        // A repeated operand takes one turn, numbered '*'. For compare there are two turns,
        // '1:library:...' and '2:library:...', so nothing is offered for a third library.
        for (int Position = 1; Position <= (Command.Repeated ? 1 : Command.Libraries); ++Position)
            Libraries.append(
                QStringLiteral("'%1:library:_files -g \"*.(#i)kvl(-.)\"'")
                    .arg(Command.Repeated ? QStringLiteral("*") : QString::number(Position)));
        // -s lets short flags be joined, as in -kq, and -S stops offering options after "--", both
        // as the program reads them.
        Cases += QStringLiteral("    %1)\n        _arguments -s -S \\\n").arg(Command.Name) +
                 ZshSpecs(Command.Options) + QStringLiteral("        ") +
                 Libraries.join(QStringLiteral(" \\\n        ")) +
                 QStringLiteral(" && ret=0\n        ;;\n");
    }
    // Without arg() on the fixed pieces: the marker is in a literal of its own, so the '%' in
    // ${curcontext%:*:*} is never looked at.
    return QStringLiteral(R"(#compdef kivmerge-cli
# zsh completion for kivmerge-cli, printed by kivmerge-cli --completion=zsh
# from the options the program reads.

_kivmerge_cli() {
    local curcontext=$curcontext state line ret=1
    _arguments -C -S \
)") + ZshSpecs(Table.first().Options) +
           QStringLiteral("        %1 \\\n        '*::argument:->command' && ret=0\n")
               .arg(SingleQuoted(QStringLiteral("1:command:((") + Described.join(u' ') +
                                     QStringLiteral("))"),
                                 false)) +
           QStringLiteral(R"(    [[ $state == command ]] || return ret
    curcontext=${curcontext%:*:*}:kivmerge-cli-$words[1]:
    case $words[1] in
)") + Cases +
           QStringLiteral("    esac\n    return ret\n}\n\n_kivmerge_cli \"$@\"\n");
}

// ---------------------------------------------------------------- fish

QString FishScript() {
    // fish needs no branches: the script is a list of independent complete lines, each with a
    // condition. The last line here turns file names off throughout, so options whose value is a
    // file have to turn them on again.
    QString Text = QStringLiteral(
        "# fish completion for kivmerge-cli, printed by kivmerge-cli --completion=fish\n"
        "# from the options the program reads.\n\n"
        "# The libraries (any case of .kvl) and the folders that start with the word.\n"
        "# A name that holds a line break is left out: fish would take it as two.\n"
        "function __kivmerge_cli_libraries\n"
        "    set -l word (commandline -ct | string unescape)\n"
        "    for name in $word*\n"
        "        if test (count (string split \\n -- $name)) -gt 1\n"
        "            continue\n"
        "        else if test -d $name\n"
        "            echo $name/\n"
        "        else if string match -qi -- '*.kvl' $name\n"
        "            echo $name\n"
        "        end\n"
        "    end\n"
        "end\n\n"
        "complete -c kivmerge-cli -f\n");
    for (const TCommand &Command : Commands()) {
        // The condition for all lines of this command. The program's options apply until a command
        // has been typed. For the others the condition is two words and has to reach -n as one,
        // hence the quotes.
        const QString When =
            Command.Name.isEmpty()
                ? QStringLiteral("__fish_use_subcommand")
                : SingleQuoted(QStringLiteral("__fish_seen_subcommand_from ") + Command.Name, true);
        // The program has no command word to offer and takes no libraries before one.
        if (!Command.Name.isEmpty()) {
            Text +=
                QStringLiteral("complete -c kivmerge-cli -n __fish_use_subcommand -a %1 -d %2\n")
                    .arg(Command.Name, SingleQuoted(Command.Summary, true));
            // The call stands in single quotes so that fish runs it at each completion, not once
            // when the script is loaded.
            Text +=
                QStringLiteral("complete -c kivmerge-cli -n %1 -a '(__kivmerge_cli_libraries)'\n")
                    .arg(When);
        }
        for (const QCommandLineOption &Option : Command.Options) {
            const QString Start = QStringLiteral("complete -c kivmerge-cli -n ") + When;
            // Starts one line for the option as a whole: its names are added first, then how its
            // value is completed, then the description.
            QString Line = Start;
            QString Short; // of an optional value: the short names, which take none
            for (const QString &Name : Option.names()) {
                const QString Given =
                    (Name.size() == 1 ? QStringLiteral(" -s ") : QStringLiteral(" -l ")) + Name;
                (ValueOf(Option) == TValue::Control && Name.size() == 1 ? Short : Line) += Given;
            }
            switch (ValueOf(Option)) {
            case TValue::None:
                break;
            case TValue::File:
            case TValue::List:
                // -r makes the value required, and -F brings back the file names that the general
                // -f took away.
                Line += QStringLiteral(" -r -F");
                break;
            case TValue::CodePage:
                // -x is -r and -f in one: a value is required and files are not offered, just the
                // listed names.
                Line += QStringLiteral(" -x -a ") + SingleQuoted(CodePages(), true);
                break;
            case TValue::Text:
                // Requires a value without suggesting any.
                Line += QStringLiteral(" -x");
                break;
            case TValue::Control:
                // fish offers an optional value after '=' alone.
                Line += QStringLiteral(" -a ") + SingleQuoted(ControlWords(), true);
                break;
            }
            const QString Description =
                QStringLiteral(" -d ") + SingleQuoted(Summary(Option), true) + u'\n';
            // A separate line without the -a words, so that fish offers no control words after -b.
            if (!Short.isEmpty())
                Text += Start + Short + Description;
            // For --quiet of compare this gives the names as " -s q -l quiet" followed by -d
            // 'Print nothing on stdout'.
            Text += Line + Description;
        }
    }
    return Text;
}

} // namespace

// Has to name the same shells as the tests in CompletionScript.
QStringList CompletionShells() {
    return {QStringLiteral("bash"), QStringLiteral("zsh"), QStringLiteral("fish")};
}

// The name must match exactly, in lower case. Any other gives a null string, which is how a caller
// can tell an unknown shell, as the three scripts are never empty.
QString CompletionScript(const QString &aShell) {
    if (aShell == QLatin1String("bash"))
        return BashScript();
    if (aShell == QLatin1String("zsh"))
        return ZshScript();
    if (aShell == QLatin1String("fish"))
        return FishScript();
    return QString();
}
