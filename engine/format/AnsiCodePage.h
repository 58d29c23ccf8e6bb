// SPDX-License-Identifier: MIT
// The single-byte (or double-byte, in East Asia) "ANSI" code page in which
// library files store names and categories. Chosen once for the process.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QLocale>
#include <QString>
#include <QStringView>

#include "TextServices.h"

// The Windows ANSI code page that a system with this locale would use;
// windows-1252 for Western languages and whatever is not known.
QByteArray AnsiCodePageForLocale(const QLocale &aLocale);

// The code page in use: the system's (the user's locale outside Windows)
// unless SetAnsiCodePage chose another.
QByteArray AnsiCodePageName();

// Returns false, and changes nothing, when no converter knows the name.
bool SetAnsiCodePage(const QByteArray &aName);

// The code pages a library can be written in: the Windows ANSI code pages
// and the ISO 8859 and KOI8 ones, each of which keeps ASCII as it is and
// gives a character one byte, or two in East Asia.
const QList<QByteArray> &LibraryCodePages();
// The name in LibraryCodePages of aName, which may be another name of the
// same converter ("cp1251", "Shift_JIS"); empty when it is none of them.
QByteArray LibraryCodePageNamed(const QByteArray &aName);

QString DecodeAnsi(QByteArrayView aBytes);
// Decodes into aOut, which has room for aBytes.size() characters, when every
// byte stands for one character, and returns their number; -1 otherwise
// (DecodeAnsi then decodes them).
qsizetype DecodeAnsiInto(QByteArrayView aBytes, char16_t *aOut);
// The same, one byte a character, where every character is below U+0100.
qsizetype DecodeAnsiLatin1Into(QByteArrayView aBytes, char *aOut);
// Whether aBytes decode to aText.
bool AnsiDecodesTo(QByteArrayView aBytes, QStringView aText);
QByteArray EncodeAnsi(QStringView aText);
// The bytes of the longest start of aText that takes at most aMaxBytes,
// cut between characters: never inside a double-byte character or a
// surrogate pair.
QByteArray EncodeAnsiStart(QStringView aText, qsizetype aMaxBytes);
// The length of the longest start of aBytes, at most aMaxBytes, that ends
// between two characters: never inside a double-byte character.
qsizetype AnsiCutLength(QByteArrayView aBytes, qsizetype aMaxBytes);
