// SPDX-License-Identifier: MIT
// Item names are equal when the user locale's case-sensitive collation finds
// them equal (the same comparison as QCollator for that locale). To look a name
// up without scanning, each name maps to a sort key: two names are equal
// exactly when their keys are equal bytes.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QLocale>
#include <QStringView>

// The collation for names; the user's locale unless set otherwise.
void SetNameCollationLocale(const QLocale &aLocale);

QByteArray NameSortKey(QStringView aName);
// The same key, as a view into aScratch or into aName itself; valid until
// either changes. Saves an allocation per lookup.
QByteArrayView NameSortKey(QStringView aName, QByteArray &aScratch);
bool NamesEqual(QStringView A, QStringView B);
