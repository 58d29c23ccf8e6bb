// SPDX-License-Identifier: MIT
#include "MergeReportJson.h"

#include "JsonWriter.h"

// The report as one JSON document, its keys in a fixed order so that people
// can read it and scripts can compare it; a line per input and per name.
void WriteMergeReportJson(const TMergeReport &aReport,
                          const std::function<void(const QByteArray &)> &aSink) {
    TJsonWriter Json(aSink);
    Json.BeginObject();
    Json.Member(QLatin1StringView("version"), ReportFormatVersion);
    Json.Member(QLatin1StringView("output"), aReport.Output);
    Json.Member(QLatin1StringView("written"), aReport.Outcome == TRunOutcome::Written);
    Json.Member(QLatin1StringView("items"), qint64(aReport.Items));
    Json.BreakLine();
    Json.Key(QLatin1StringView("inputs"));
    Json.BeginArray();
    for (const TInputReport &Input : aReport.Inputs) {
        Json.BreakLine();
        Json.BeginObject();
        Json.Member(QLatin1StringView("path"), Input.Path);
        Json.Member(QLatin1StringView("status"), Input.Status());
        Json.Member(QLatin1StringView("reason"),
                    Input.Load.Kind == TLoadResult::Loaded ? QString() : Input.Load.Describe());
        Json.Member(QLatin1StringView("items"), Input.ItemsRead());
        Json.Member(QLatin1StringView("added"), Input.ItemsAdded);
        Json.EndObject();
    }
    Json.EndArray();
    Json.BreakLine();
    Json.Key(QLatin1StringView("duplicates"));
    Json.BeginArray();
    for (const TDuplicateReport &Duplicate : aReport.Duplicates) {
        Json.BreakLine();
        Json.BeginObject();
        Json.Member(QLatin1StringView("name"), Duplicate.Name);
        Json.Member(QLatin1StringView("kept"), qint64(Duplicate.Kept));
        Json.Key(QLatin1StringView("dropped"));
        Json.BeginArray();
        for (const qsizetype Input : Duplicate.Dropped)
            Json.Number(Input);
        Json.EndArray();
        Json.Key(QLatin1StringView("states"));
        Json.BeginArray();
        for (qsizetype Copy = 0; Copy < Duplicate.Dropped.size(); ++Copy)
            Json.String(CopyStateWord(Duplicate.StateOf(Copy)));
        Json.EndArray();
        Json.EndObject();
    }
    Json.EndArray();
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
    Json.EndObject();
    Json.Finish();
}
