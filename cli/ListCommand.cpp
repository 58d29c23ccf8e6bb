// SPDX-License-Identifier: MIT
#include "ListCommand.h"

#include <cstdio>
#include <new>
#include <optional>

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

// Items in file order, then the categories in order of first appearance.
// The library's status and reason as the merge report gives an input's.
void WriteListJson(const QString &aPath, const TVectorEngine &aEngine) {
    const TLoadResult &Load = aEngine.LastLoadResult();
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
        Json.Member(QLatin1StringView("category"), aEngine.GetLibraryItemCategory(I));
        Json.Member(QLatin1StringView("size"), qint64(aEngine.GetLibraryItemSize(I)));
        Json.EndObject();
    }
    Json.EndArray();
    Json.BreakLine();
    Json.Key(QLatin1StringView("categories"));
    Json.BeginArray();
    for (const TLibraryIndex &Category : aEngine.LibraryIndex.Contents) {
        Json.BreakLine();
        Json.BeginObject();
        Json.Member(QLatin1StringView("name"), Category.Cat);
        Json.Key(QLatin1StringView("items"));
        Json.BeginArray();
        for (const QString &Name : Category.Identifiers)
            Json.String(Name);
        Json.EndArray();
        Json.EndObject();
    }
    Json.EndArray();
    Json.EndObject();
    Json.Finish();
}

void PrintListText(const TVectorEngine &aEngine) {
    QString Text;
    for (qsizetype I = 0; I < aEngine.GetLibraryItemCount(); ++I) {
        // Joined, not formatted: a name may hold "%1".
        Text += QString::number(I + 1) + u'\t' + EscapeForDisplay(aEngine.Signs.at(I)) + u'\t' +
                EscapeForDisplay(aEngine.GetLibraryItemCategory(I)) + u'\t' +
                QString::number(aEngine.GetLibraryItemSize(I)) + u'\n';
    }
    if (!aEngine.LibraryIndex.Contents.isEmpty())
        Text += u'\n';
    for (const TLibraryIndex &Category : aEngine.LibraryIndex.Contents)
        Text += EscapeForDisplay(Category.Cat) + u'\t' +
                QString::number(Category.Identifiers.size()) + u'\n';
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
