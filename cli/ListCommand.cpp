// SPDX-License-Identifier: MIT
#include "ListCommand.h"

#include <cstdio>
#include <new>
#include <optional>
#include <unordered_map>
#include <vector>

#include "CommandLine.h"
#include "EngineErrors.h"
#include "ExitCodes.h"
#include "InputList.h"
#include "JsonWriter.h"
#include "LoaderSaver.h"
#include "Output.h"
#include "io/NativePath.h"
#include "io/StartUpGuard.h"
#include "io/Terminal.h"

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
            "A damaged library is listed as far as it can be read, with a warning.\n"
            "LIBRARY '-' is standard input (a file named '-' is ./-).\n\n") +
            ExitCodesText);
    Line.AddHelp();
    Line.AddOptions(ListOptions());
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
    if (IsStandardInput(Libraries.first()) && IsTerminal(stdin))
        Line.Fail(QStringLiteral("will not read a library from a terminal"));
    Line.ApplyCodePage();
    return TListRequest{Libraries.first(), Line.IsSet(JsonOption)};
}

// The categories in order of first appearance, each with its number of
// items, counted as the items are listed. Only what each category takes:
// nothing an item, beside what the loaded library holds.
class TCategoryCounts {
public:
    // The number of item aItem's category, counting the item.
    qint32 Count(const TVectorEngine &aEngine, qsizetype aItem) {
        const qint32 Number = NumberOf(aEngine.GetLibraryItemCategory(aItem), true);
        ++Counts[size_t(Number)];
        return Number;
    }
    qint32 NumberOf(const QString &aCategory, bool aAdd = false) {
        auto Found = Known.find(aCategory);
        if (Found == Known.end()) {
            if (!aAdd)
                return -1;
            Found = Known.emplace(aCategory, qint32(Names.size())).first;
            Names.append(aCategory);
            Counts.push_back(0);
        }
        return Found->second;
    }
    QStringList Names;
    std::vector<qint64> Counts;

private:
    // Not a QHash: Qt 6.4's ends the program when an insert finds no memory
    // (its findOrInsert is noexcept), where this throws std::bad_alloc.
    std::unordered_map<QString, qint32> Known;
};

// Each category's items' names, category by category in order of first
// appearance, each's in file order. A few categories at a time, as many as
// together have at most Held items, whose numbers are held while a pass over
// the items sorts them out; a category with more goes alone, its names
// written as a pass meets them. A library of a million items takes a pass or
// two, whatever the number of its categories.
void WriteCategoriesJson(TJsonWriter &aJson, const TVectorEngine &aEngine,
                         TCategoryCounts &aCategories) {
    constexpr qint64 Held = qint64(1) << 20;
    const qsizetype Count = aEngine.GetLibraryItemCount();
    const size_t Categories = aCategories.Counts.size();
    std::vector<qint32> Items;
    std::vector<qint64> Next;
    for (size_t First = 0; First < Categories;) {
        size_t Last = First + 1;
        qint64 Total = aCategories.Counts[First];
        while (Last < Categories && Total + aCategories.Counts[Last] <= Held)
            Total += aCategories.Counts[Last++];
        auto Open = [&](size_t aCategory) {
            aJson.BreakLine();
            aJson.BeginObject();
            aJson.Member(QLatin1StringView("name"), aCategories.Names.at(qsizetype(aCategory)));
            aJson.Key(QLatin1StringView("items"));
            aJson.BeginArray();
        };
        auto Close = [&] {
            aJson.EndArray();
            aJson.EndObject();
        };
        if (Last == First + 1) {
            Open(First);
            for (qsizetype I = 0; I < Count; ++I)
                if (aCategories.NumberOf(aEngine.GetLibraryItemCategory(I)) == qint32(First))
                    aJson.String(aEngine.Signs.at(I));
            Close();
        } else {
            // A counting sort of the block's items by category.
            Next.assign(Last - First, 0);
            for (size_t C = First + 1; C < Last; ++C)
                Next[C - First] = Next[C - First - 1] + aCategories.Counts[C - 1];
            Items.resize(size_t(Total));
            for (qsizetype I = 0; I < Count; ++I) {
                const qint32 C = aCategories.NumberOf(aEngine.GetLibraryItemCategory(I));
                if (C >= qint32(First) && C < qint32(Last))
                    Items[size_t(Next[size_t(C) - First]++)] = qint32(I);
            }
            qint64 K = 0;
            for (size_t C = First; C < Last; ++C) {
                Open(C);
                for (const qint64 End = K + aCategories.Counts[C]; K < End; ++K)
                    aJson.String(aEngine.Signs.at(Items[size_t(K)]));
                Close();
            }
        }
        First = Last;
    }
}

// Items in file order, then the categories in order of first appearance.
// The library's status and reason as the merge report gives an input's.
// Written as it is made: a library of a million items is never held as text.
void WriteListJson(const QString &aPath, const TVectorEngine &aEngine) {
    const TLoadResult &Load = aEngine.LastLoadResult();
    TCategoryCounts Categories;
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
                    Categories.Names.at(Categories.Count(aEngine, I)));
        Json.Member(QLatin1StringView("size"), qint64(aEngine.GetLibraryItemSize(I)));
        Json.EndObject();
    }
    Json.EndArray();
    Json.BreakLine();
    Json.Key(QLatin1StringView("categories"));
    Json.BeginArray();
    WriteCategoriesJson(Json, aEngine, Categories);
    Json.EndArray();
    Json.EndObject();
    Json.Finish();
}

void PrintListText(const TVectorEngine &aEngine) {
    TCategoryCounts Categories;
    // Printed a piece at a time: the whole text of a large library would
    // take more memory than the library's items.
    constexpr qsizetype Piece = qsizetype(64) << 10;
    QString Text;
    for (qsizetype I = 0; I < aEngine.GetLibraryItemCount(); ++I) {
        const qint32 Category = Categories.Count(aEngine, I);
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
                QString::number(Categories.Counts[size_t(Category)]) + u'\n';
    PrintOut(Text);
}

} // namespace

QList<QCommandLineOption> ListOptions() {
    return {JsonOption, CodePageOption};
}

int RunList(const QStringList &aArguments) {
    const std::optional<TListRequest> Request = ParseListCommandLine(aArguments);
    if (!Request)
        return ExitSuccess;
    // Messages and the JSON name standard input as given, "-".
    const QString Read = IsStandardInput(Request->Path) ? StandardInputName : Request->Path;
    if (RefuseStandardOutputAmong({Request->Path}))
        return ExitFailure;
    StopEndingOnMemoryFailures();

    TVectorEngine Engine;
    try {
        Engine.LoadLibraryFromFile(Read);
    } catch (const std::bad_alloc &) {
        throw TEngineError(TEngineFault{.Kind = TErrorKind::OutOfMemory, .Path = Request->Path});
    }
    const TLoadResult &Result = Engine.LastLoadResult();
    if (!Result.IsLibrary()) {
        PrintError(QuotedName(Request->Path) + QStringLiteral(": ") + Result.Describe());
        return ExitFailure;
    }
    if (Request->Json)
        WriteListJson(Request->Path, Engine);
    else
        PrintListText(Engine);
    if (Result.Kind == TLoadResult::Damaged) {
        std::fflush(stdout);
        PrintError(QuotedName(Request->Path) + QStringLiteral(": ") + Result.Describe());
        return ExitWarnings;
    }
    return ExitSuccess;
}
