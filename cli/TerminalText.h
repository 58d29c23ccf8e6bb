// SPDX-License-Identifier: MIT
// How wide text is on a terminal: a line that is redrawn in place with a
// carriage return must never wrap, and a terminal counts columns, not code
// units.
#pragma once

#include <QString>
#include <QStringView>

// The columns aText takes on a terminal: two for an East Asian wide or
// fullwidth character (a Chinese ideograph, a Hangul syllable, most emoji),
// none for a combining mark, a format character or a Hangul vowel or final
// consonant that joins the syllable before it, one for anything else (an
// ambiguous character too, as outside East Asian locales). Control codes
// are to be escaped first (EscapeForDisplay).
qsizetype DisplayColumns(QStringView aText);

// aText if it takes at most aColumns; else "..." and as much of its end as
// fits beside it, cut between characters (never inside a surrogate pair,
// never before a combining mark that belongs to what was cut).
QString KeepEndInColumns(QStringView aText, qsizetype aColumns);
