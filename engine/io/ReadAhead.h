// SPDX-License-Identifier: MIT
// A library file's records, read while the file is read ahead of them.
#pragma once

#include <QtGlobal>

class TInputFile;
class TRecordSink;
struct TLoadResult;

// Reads the records that follow the library header of aFile (see
// ReadSourceRecords).
void ReadFileRecords(const TInputFile &aFile, qint64 aDeclared, TRecordSink &aSink,
                     TLoadResult &aResult);
