// SPDX-License-Identifier: MIT
// A merge's report as the one JSON document both front ends write:
// kivmerge-cli for merge --json, the window for its saved report.
#pragma once

#include <QByteArray>

#include <functional>

#include "MergeRun.h"

// aSink gets the document in pieces, in order, the last ending with a line break.
void WriteMergeReportJson(const TMergeReport &aReport,
                          const std::function<void(const QByteArray &)> &aSink);
// The word the reports give for aKind: "changed-input", "out-of-memory", ...
QString ErrorKindWord(TErrorKind aKind);
