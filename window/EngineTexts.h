// SPDX-License-Identifier: MIT
// Every pattern the engine's message maker (EngineErrorText) may ask to have
// translated, listed so that the window's catalogue holds them.
#pragma once

#include <QString>
#include <QtGlobal>

#include "format/LibraryFormat.h"

extern const char *const EngineTexts[];
extern const qsizetype EngineTextCount;

// Where a damaged library's data stopped (TLoadResult::Damage and its
// numbers), in the user's language with numbers by the locale; a reason
// that carries no damage of its own is given as the engine worded it.
QString TranslatedDamage(const TLoadResult &aLoad);
