// SPDX-License-Identifier: MIT
// Library files made to trip a reader up: cut at every place, hostile sizes
// and counts, length bytes above their field; and valid ones with awkward
// names. Each says what a correct reader keeps. The tests load them, and the
// fuzz seed corpus is made of them.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <utility>

#include "LoaderSaver.h"

namespace Hostile {

struct TKeptItem {
    QByteArray Document;
    QString Name;
    QString Category;
};

struct TCase {
    TCase(QByteArray aName, QByteArray aBytes, TLoadResult::TKind aKind, QList<TKeptItem> aKept,
          QString aReason = QString())
        : Name(std::move(aName)), Bytes(std::move(aBytes)), Kind(aKind), Kept(std::move(aKept)),
          Reason(std::move(aReason)) {}
    QByteArray Name; // the defect, in a few words fit for a file name
    QByteArray Bytes;
    TLoadResult::TKind Kind;
    QList<TKeptItem> Kept; // in file order
    QString Reason;        // where the data stopped, as the load words it; empty: not checked
};

// Three items; RecordEnds[i] is the offset just past item i's record.
struct TSmallLibrary {
    QByteArray Bytes;
    QList<TKeptItem> Items;
    QList<qsizetype> RecordEnds;
};
TSmallLibrary SmallLibrary();

// Every prefix of the small library, from the empty file to the whole one.
QList<TCase> Prefixes();
// Item sizes, item counts and length bytes a reader must survive.
QList<TCase> HostileFields();
// Libraries that load whole: natural-order traps, equal names, odd bytes.
QList<TCase> ValidLibraries();

} // namespace Hostile
