// SPDX-License-Identifier: MIT
// The command line of the program and of each command. Arguments are read
// here, in order and by one rule (a short option, "-o file" or "-ofile",
// short flags joined as "-kq", "--long" or "--long=value", "--" ends the
// options); QCommandLineParser makes the help text from the same options.
#pragma once

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QList>
#include <QString>
#include <QStringList>

extern const QString ExitCodesText;
extern const QCommandLineOption CodePageOption;
// An option whose value may be left out, as GNU's --backup[=CONTROL]: given
// only after '=' (--backup=t), never to a one-letter name (-b takes none),
// and shown so by --help. Its value name is aValueName after a '='.
QCommandLineOption OptionalValueOption(const QStringList &aNames, const QString &aDescription,
                                       const QString &aValueName);
bool TakesOptionalValue(const QCommandLineOption &aOption);
// What AddHelp and AddVersion add.
QList<QCommandLineOption> HelpOptions();
QList<QCommandLineOption> VersionOptions();

class TCommandLine {
public:
    // aCommand is empty for the program itself, whose options come before a command.
    TCommandLine(const QString &aCommand, const QString &aDescription);

    void AddOptions(const QList<QCommandLineOption> &aOptions);
    void AddPositional(const QString &aName, const QString &aDescription,
                       const QString &aSyntax = QString());
    // -h, --help and --help-all; -V and --version on the program alone.
    void AddHelp();
    void AddVersion();

    // Reads aArguments (the program first, then the command if there is one).
    // Help and version are answered here and give false; anything that is
    // not an option of this command is a usage error.
    bool Read(const QStringList &aArguments);

    // What was given, in the order given: an option under its first name,
    // or a positional argument (the command word left out) with an empty
    // Option. An option given no value has a null Value ("--backup"), one
    // given an empty one an empty Value ("--backup=").
    struct TArgument {
        QString Option;
        QString Value;
    };
    const QList<TArgument> &Arguments() const { return Given; }
    bool IsSet(const QCommandLineOption &aOption) const;
    QStringList Values(const QCommandLineOption &aOption) const;
    QStringList Positionals() const;
    // Where the program's own options end: the index of the command word.
    qsizetype CommandIndex() const { return CommandAt; }

    [[noreturn]] void Fail(const QString &aMessage) const;
    // --codepage, when given; an unknown name is a usage error.
    void ApplyCodePage() const;
    QString HelpText() const;

private:
    const QCommandLineOption *FindOption(QStringView aName) const;
    qsizetype ReadOption(const QStringList &aArguments, qsizetype aIndex);

    QString Command;
    QCommandLineParser Parser;
    QList<QCommandLineOption> Options;
    QList<TArgument> Given;
    qsizetype CommandAt = -1;
};
