// SPDX-License-Identifier: MIT
// What the writer's two ways of copying records share: the sizes they read
// and write in, and the checks that the bytes they copy are the ones loaded.
#pragma once

#include <QByteArrayView>
#include <QtEndian>

#include "EngineErrors.h"
#include "format/LibraryFormat.h"
#include "format/RecordChecksum.h"
#include "io/InputFile.h"
#include "io/LibrarySave.h"

// The output is written in pieces of this size. Small records sit all over
// their inputs in no useful order; a piece gathers enough of them that
// reading an input's stretch once is cheaper than a read call per record.
constexpr qint64 OutputPiece = qint64(8) << 20;
constexpr qint64 ReadPiece = qint64(1) << 20;
// Bytes between two wanted records that are read rather than skipped: fewer
// than a read call costs to copy.
constexpr qint64 ReadThrough = qint64(32) << 10;

// A record read from aInput to be written, with its size field: TSaveError
// unless that field says aSize and the header carries item aItem's name of
// aPlan. For the first part of a record read in parts.
inline void CheckRecordStart(const TInputFile &aInput, const char *aRecord, qint64 aSize,
                             const TWritePlan &aPlan, size_t aItem) {
    const QByteArrayView Header(aRecord + RecordSizeField, TFileHeader::Size);
    if (qFromLittleEndian<qint64>(aRecord) != aSize ||
        !TFileHeader::AuthorIs(Header, aPlan.Name(aItem)))
        throw TSaveError(ChangedWhileMerging(aInput));
}

// A whole record read from aInput to be written: TSaveError unless its size
// field says aSize and its document's checksum is aChecksum.
inline void CheckRecord(const TInputFile &aInput, const char *aRecord, qint64 aSize,
                        quint64 aChecksum) {
    // The checksum covers the name, and costs less than decoding it.
    // The bytes that go out are these, in memory here: whatever happens to
    // the file from now on, the output holds what was loaded.
    if (qFromLittleEndian<qint64>(aRecord) != aSize ||
        TRecordChecksum::Of(aRecord + RecordSizeField, aSize) != aChecksum)
        throw TSaveError(ChangedWhileMerging(aInput));
}
