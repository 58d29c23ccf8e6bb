// SPDX-License-Identifier: MIT
// Item names are equal when the user locale's case-sensitive collation finds
// them equal (the same comparison as QCollator for that locale). To look a name
// up without scanning, each name maps to a sort key: two names are equal
// exactly when their keys are equal bytes.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QLatin1StringView>
#include <QLocale>
#include <QStringView>

// The collation for names; the user's locale unless set otherwise.
void SetNameCollationLocale(const QLocale &aLocale);

QByteArray NameSortKey(QStringView aName);
// The same key, as a view into aScratch or into aName itself; valid until
// either changes. Saves an allocation per lookup.
QByteArrayView NameSortKey(QStringView aName, QByteArray &aScratch);
bool NamesEqual(QStringView A, QStringView B);

// Whether the name is plain: under the collation, two plain names are equal
// exactly when they are the same characters, so that their own bytes can
// stand for their keys. Under the C locale a name of characters below
// U+0100 is plain; under another collation, a name of printable ASCII,
// where the collation was found, when it was chosen, to give each of those
// characters one collation element of its own, weighed at every level, and
// no contraction of them alone (see ExpectNames); otherwise no name is.
bool IsPlainName(QLatin1StringView aName);
bool IsPlainName(QStringView aName);
// aCount names are about to be keyed: where that is many, the collation is
// looked at to find out whether names of printable ASCII are plain (until
// then, none is). A name plain once stays so.
void ExpectNames(qsizetype aCount);
