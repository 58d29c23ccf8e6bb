// SPDX-License-Identifier: MIT
#include "MergeReportJson.h"

#include <iterator>

#include "JsonWriter.h"

namespace {

// The word for each TErrorKind, in its order.
constexpr const char *ErrorKindWords[] = {
    "failure",         "unexpected",    "out-of-memory", "run-busy",
    "no-merge-target", "no-add-target", "stream-read",   "item-index",
    "category-index",  "name-index",    "changed-input", "changed-while-merging",
    "too-many-items",  "save",          "write",         "not-filled",
    "cut-short",       "system-error",
};
static_assert(std::size(ErrorKindWords) == size_t(TErrorKind::SystemError) + 1);

void WriteErrorObject(TJsonWriter &aJson, const char *aKind, const QString &aPath,
                      const QString &aMessage) {
    aJson.BeginObject();
    aJson.Member(QLatin1StringView("kind"), QString::fromLatin1(aKind));
    aJson.Member(QLatin1StringView("path"), aPath);
    aJson.Member(QLatin1StringView("message"), aMessage);
    aJson.EndObject();
}

// The first input that was read and not whole: what a run that merged
// nothing met (a strict run stops on it; with none loaded there is nothing
// to write).
const TInputReport *FirstFailedInput(const TMergeReport &aReport) {
    for (const TInputReport &Input : aReport.Inputs)
        if (Input.Load.Kind != TLoadResult::Loaded && Input.Load.Kind != TLoadResult::NotRead)
            return &Input;
    return nullptr;
}

// What made the run fail, on which file, in the words of standard error;
// null for a run that wrote its library or, dry, would. Every run that
// failed names it, also one that failed on its inputs alone, which say more
// in their own entries.
void WriteError(TJsonWriter &aJson, const TMergeReport &aReport) {
    aJson.Key(QLatin1StringView("error"));
    if (aReport.Outcome == TRunOutcome::Failed && aReport.Error) {
        const TEngineFault &Error = *aReport.Error;
        WriteErrorObject(aJson, ErrorKindWords[size_t(Error.Kind)], Error.Path,
                         EngineErrorText(Error));
        return;
    }
    if (aReport.Outcome == TRunOutcome::Cancelled) {
        WriteErrorObject(aJson, "cancelled", QString(),
                         QStringLiteral("cancelled; nothing was written"));
        return;
    }
    const TInputReport *Failed =
        aReport.Outcome != TRunOutcome::Written && aReport.LibrariesMerged() == 0
            ? FirstFailedInput(aReport)
            : nullptr;
    if (Failed)
        WriteErrorObject(aJson, "input", Failed->Path,
                         Failed->Path + QStringLiteral(": ") + Failed->Load.Describe());
    else
        aJson.Null();
}

} // namespace

QString ErrorKindWord(TErrorKind aKind) {
    return QString::fromLatin1(ErrorKindWords[size_t(aKind)]);
}

namespace {

// What each input gave, a line each.
void WriteInputs(TJsonWriter &aJson, const TMergeReport &aReport) {
    aJson.Key(QLatin1StringView("inputs"));
    aJson.BeginArray();
    for (const TInputReport &Input : aReport.Inputs) {
        aJson.BreakLine();
        aJson.BeginObject();
        aJson.Member(QLatin1StringView("path"), Input.Path);
        aJson.Member(QLatin1StringView("status"), Input.Status());
        aJson.Member(QLatin1StringView("reason"),
                     Input.Load.Kind == TLoadResult::Loaded ? QString() : Input.Load.Describe());
        aJson.Member(QLatin1StringView("items"), Input.ItemsRead());
        aJson.Member(QLatin1StringView("added"), Input.ItemsAdded);
        aJson.EndObject();
    }
    aJson.EndArray();
}

// Each name found more than once: the input that kept it, those left out and
// how their copies compare.
void WriteDuplicates(TJsonWriter &aJson, const TMergeReport &aReport) {
    aJson.Key(QLatin1StringView("duplicates"));
    aJson.BeginArray();
    for (const TDuplicateReport &Duplicate : aReport.Duplicates) {
        aJson.BreakLine();
        aJson.BeginObject();
        aJson.Member(QLatin1StringView("name"), Duplicate.Name);
        aJson.Member(QLatin1StringView("kept"), qint64(Duplicate.Kept));
        aJson.Key(QLatin1StringView("dropped"));
        aJson.BeginArray();
        for (const qsizetype Input : Duplicate.Dropped)
            aJson.Number(Input);
        aJson.EndArray();
        aJson.Key(QLatin1StringView("states"));
        aJson.BeginArray();
        for (qsizetype Copy = 0; Copy < Duplicate.Dropped.size(); ++Copy)
            aJson.String(CopyStateWord(Duplicate.StateOf(Copy)));
        aJson.EndArray();
        aJson.EndObject();
    }
    aJson.EndArray();
}

} // namespace

// The report as one JSON document, its keys in a fixed order so that people
// can read it and scripts can compare it; a line per input and per name.
void WriteMergeReportJson(const TMergeReport &aReport,
                          const std::function<void(const QByteArray &)> &aSink) {
    TJsonWriter Json(aSink);
    Json.BeginObject();
    Json.Member(QLatin1StringView("version"), ReportFormatVersion);
    Json.Member(QLatin1StringView("output"), aReport.Output);
    Json.Member(QLatin1StringView("written"), aReport.Outcome == TRunOutcome::Written);
    Json.Key(QLatin1StringView("backup"));
    if (aReport.Backup.isEmpty())
        Json.Null();
    else
        Json.String(aReport.Backup);
    Json.Member(QLatin1StringView("items"), qint64(aReport.Items));
    Json.BreakLine();
    WriteInputs(Json, aReport);
    Json.BreakLine();
    WriteDuplicates(Json, aReport);
    Json.BreakLine();
    Json.Member(QLatin1StringView("left_out"), aReport.ItemsLeftOut());
    Json.BreakLine();
    Json.Key(QLatin1StringView("renamed"));
    Json.BeginArray();
    for (const TRenamedCopy &Copy : aReport.Renamed) {
        Json.BreakLine();
        Json.BeginObject();
        Json.Member(QLatin1StringView("input"), qint64(Copy.Input));
        Json.Member(QLatin1StringView("name"), Copy.Name);
        Json.Member(QLatin1StringView("new_name"), Copy.NewName);
        Json.EndObject();
    }
    Json.EndArray();
    Json.BreakLine();
    WriteError(Json, aReport);
    Json.EndObject();
    Json.Finish();
}
