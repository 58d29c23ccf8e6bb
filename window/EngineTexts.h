// SPDX-License-Identifier: MIT
// The engine's words in the window's: every pattern the engine's message
// maker (EngineErrorText) may ask to have translated, listed so that the
// window's catalogue holds them; the engine's status, its faults and where a
// damaged library stopped in the user's language; and names and paths as a
// person reads them.
#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include "EngineErrors.h"
#include "ProgressDisplay.h"
#include "format/LibraryFormat.h"

extern const char *const EngineTexts[];
extern const qsizetype EngineTextCount;

// Where a damaged library's data stopped (TLoadResult::Damage and its
// numbers), in the user's language with numbers by the locale; a reason
// that carries no damage of its own is given as the engine worded it.
QString TranslatedDamage(const TLoadResult &aLoad);
// The engine's status in the user's language; the engine speaks English only.
QString TranslatedStatus(const TEngineStatus &aStatus);
// The fault with every path in it as a person reads it (ShownName).
TEngineFault ShownFault(const TEngineFault &aFault);
// Why a run that was to write aOutput failed, in the user's language.
QString TranslatedError(const TEngineFault &aFault, const QString &aOutput);

// A name or path as a person reads it in any line of text: control codes,
// line breaks and bytes that are not UTF-8 escaped as kivmerge-cli prints
// them, so that a name cannot make lines of its own. Shown as plain text.
QString ShownName(const QString &aName);
// A tooltip that shows aText as it is written. Qt shows a tooltip that looks
// like markup as markup; this one is markup that shows the text, line breaks
// and spaces kept. Names in aText are to be ShownName's already.
QString PlainToolTip(const QString &aText);
// The file name of a path; the path itself when it names no file.
QString FileNameOf(const QString &aPath);
// What the list says of files it did not take, as they are no libraries
// (aPaths, at least one): their names, as ShownName shows them.
QString NotAddedText(const QStringList &aPaths);
