// SPDX-License-Identifier: MIT
#include "ListCommand.h"

#include <QHash>

#include <cstdio>
#include <new>
#include <optional>
#include <vector>

#include "CliCommands.h"
#include "CommandLine.h"
#include "EngineErrors.h"
#include "JsonWriter.h"
#include "LoaderSaver.h"
#include "Output.h"
#include "io/NativePath.h"

namespace {

const QString ListCommand = QStringLiteral("list");

struct TListRequest {
    QString Path;
    bool Json = false;
};

const QCommandLineOption JsonOption(
    QStringLiteral("json"),
    QStringLiteral("Print one JSON object: {\"version\", \"path\", \"status\", \"reason\", "
                   "\"items\": [{\"name\", \"category\", \"size\"}], \"categories\": [{\"name\", "
                   "\"items\": [names]}]}."));

// Usage errors are thrown; nullopt when help was asked for and answered.
std::optional<TListRequest> ParseListCommandLine(const QStringList &aArguments) {
    TCommandLine Line(
        ListCommand,
        QStringLiteral(
            "Lists the items of LIBRARY in file order, one line each: number (from 1), name,\n"
            "category and size in bytes, separated by tabs. Control codes in a text are\n"
            "escaped: \\t, \\n, \\r, \\\\ for a backslash, \\xHH for other control codes\n"
            "and \\u{HHHH} for C1 and bidirectional controls. After an empty line follow the\n"
            "categories in order of first appearance, each with its number of items.\n"
            "A damaged library is listed as far as it can be read, with a warning.\n\n") +
            ExitCodesText);
    Line.AddHelp();
    Line.AddOptions({JsonOption, CodePageOption});
    Line.AddPositional(QStringLiteral("list"), QStringLiteral("List the contents of a library."));
    Line.AddPositional(QStringLiteral("library"), QStringLiteral("The library to list."),
                       QStringLiteral("LIBRARY"));
    if (!Line.Read(aArguments))
        return std::nullopt;
    const QStringList Libraries = Line.Positionals();
    if (Libraries.size() != 1)
        Line.Fail(Libraries.isEmpty()
                      ? QStringLiteral("no library given")
                      : QStringLiteral("list takes one library, %1 given").arg(Libraries.size()));
    Line.ApplyCodePage();
    return TListRequest{Libraries.first(), Line.IsSet(JsonOption)};
}

// Each item's category as its number in order of first appearance, and the
// categories' names in that order. Four bytes an item, where the engine's
// catalog would hold a list of every category's names beside the items'.
struct TCategoryNumbers {
    std::vector<qint32> OfItem;
    QStringList Names;
};

TCategoryNumbers NumberCategories(const TVectorEngine &aEngine) {
    TCategoryNumbers Numbers;
    Numbers.OfItem.reserve(size_t(aEngine.GetLibraryItemCount()));
    QHash<QString, qint32> Known;
    for (qsizetype I = 0; I < aEngine.GetLibraryItemCount(); ++I) {
        const QString Category = aEngine.GetLibraryItemCategory(I);
        auto Found = Known.constFind(Category);
        if (Found == Known.constEnd()) {
            Found = Known.insert(Category, qint32(Numbers.Names.size()));
            Numbers.Names.append(Category);
        }
        Numbers.OfItem.push_back(*Found);
    }
    return Numbers;
}

// Items in file order, then the categories in order of first appearance.
// The library's status and reason as the merge report gives an input's.
// Written as it is made: a library of a million items is never held as text.
void WriteListJson(const QString &aPath, const TVectorEngine &aEngine) {
    const TLoadResult &Load = aEngine.LastLoadResult();
    const TCategoryNumbers Categories = NumberCategories(aEngine);
    TJsonWriter Json(WriteOut);
    Json.BeginObject();
    Json.Member(QLatin1StringView("version"), ReportFormatVersion);
    Json.Member(QLatin1StringView("path"), aPath);
    Json.Member(QLatin1StringView("status"), Load.Status());
    Json.Member(QLatin1StringView("reason"),
                Load.Kind == TLoadResult::Loaded ? QString() : Load.Describe());
    Json.BreakLine();
    Json.Key(QLatin1StringView("items"));
    Json.BeginArray();
    for (qsizetype I = 0; I < aEngine.GetLibraryItemCount(); ++I) {
        Json.BreakLine();
        Json.BeginObject();
        Json.Member(QLatin1StringView("name"), aEngine.Signs.at(I));
        Json.Member(QLatin1StringView("category"),
                    Categories.Names.at(Categories.OfItem[size_t(I)]));
        Json.Member(QLatin1StringView("size"), qint64(aEngine.GetLibraryItemSize(I)));
        Json.EndObject();
    }
    Json.EndArray();
    Json.BreakLine();
    Json.Key(QLatin1StringView("categories"));
    Json.BeginArray();
    // The items by category, each category's in file order (a counting sort:
    // a library may have as many categories as items).
    std::vector<size_t> Start(size_t(Categories.Names.size()) + 1, 0);
    for (const qint32 Category : Categories.OfItem)
        ++Start[size_t(Category) + 1];
    for (size_t C = 1; C < Start.size(); ++C)
        Start[C] += Start[C - 1];
    std::vector<qint32> ByCategory(Categories.OfItem.size());
    {
        std::vector<size_t> Next(Start.begin(), Start.end() - 1);
        for (size_t I = 0; I < Categories.OfItem.size(); ++I)
            ByCategory[Next[size_t(Categories.OfItem[I])]++] = qint32(I);
    }
    for (size_t Category = 0; Category + 1 < Start.size(); ++Category) {
        Json.BreakLine();
        Json.BeginObject();
        Json.Member(QLatin1StringView("name"), Categories.Names.at(qsizetype(Category)));
        Json.Key(QLatin1StringView("items"));
        Json.BeginArray();
        for (size_t K = Start[Category]; K < Start[Category + 1]; ++K)
            Json.String(aEngine.Signs.at(ByCategory[K]));
        Json.EndArray();
        Json.EndObject();
    }
    Json.EndArray();
    Json.EndObject();
    Json.Finish();
}

void PrintListText(const TVectorEngine &aEngine) {
    const TCategoryNumbers Categories = NumberCategories(aEngine);
    std::vector<qint64> Counts(size_t(Categories.Names.size()), 0);
    // Printed a piece at a time: the whole text of a large library would
    // take more memory than the library's items.
    constexpr qsizetype Piece = qsizetype(64) << 10;
    QString Text;
    for (qsizetype I = 0; I < aEngine.GetLibraryItemCount(); ++I) {
        const qint32 Category = Categories.OfItem[size_t(I)];
        ++Counts[size_t(Category)];
        // Joined, not formatted: a name may hold "%1".
        Text += QString::number(I + 1) + u'\t' + EscapeForDisplay(aEngine.Signs.at(I)) + u'\t' +
                EscapeForDisplay(Categories.Names.at(Category)) + u'\t' +
                QString::number(aEngine.GetLibraryItemSize(I)) + u'\n';
        if (Text.size() >= Piece) {
            PrintOut(Text);
            Text.clear();
        }
    }
    if (!Categories.Names.isEmpty())
        Text += u'\n';
    for (qsizetype Category = 0; Category < Categories.Names.size(); ++Category)
        Text += EscapeForDisplay(Categories.Names.at(Category)) + u'\t' +
                QString::number(Counts[size_t(Category)]) + u'\n';
    PrintOut(Text);
}

} // namespace

int RunList(const QStringList &aArguments) {
    const std::optional<TListRequest> Request = ParseListCommandLine(aArguments);
    if (!Request)
        return ExitSuccess;
    if (RefuseStandardOutputAmong({Request->Path}))
        return ExitFailure;

    TVectorEngine Engine;
    try {
        Engine.LoadLibraryFromFile(Request->Path);
    } catch (const std::bad_alloc &) {
        throw TEngineError(TEngineFault{.Kind = TErrorKind::OutOfMemory, .Path = Request->Path});
    }
    const TLoadResult &Result = Engine.LastLoadResult();
    if (!Result.IsLibrary()) {
        PrintError(QStringLiteral("%1: %2").arg(Request->Path, Result.Describe()));
        return ExitFailure;
    }
    if (Request->Json)
        WriteListJson(Request->Path, Engine);
    else
        PrintListText(Engine);
    if (Result.Kind == TLoadResult::Damaged) {
        std::fflush(stdout);
        PrintError(QStringLiteral("%1: %2").arg(Request->Path, Result.Describe()));
        return ExitWarnings;
    }
    return ExitSuccess;
}
