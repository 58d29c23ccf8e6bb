// SPDX-License-Identifier: MIT
// Every pattern the engine's message maker (EngineErrorText) may ask to have
// translated, listed so that the window's catalogue holds them.
#pragma once

#include <QtGlobal>

extern const char *const EngineTexts[];
extern const qsizetype EngineTextCount;
