// SPDX-License-Identifier: MIT
#include "ListCommand.h"

#include <QCommandLineParser>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>
#include <new>

#include "CliCommands.h"
#include "CommandLine.h"
#include "EngineErrors.h"
#include "LoaderSaver.h"
#include "Output.h"
#include "io/NativePath.h"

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
