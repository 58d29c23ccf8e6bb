// SPDX-License-Identifier: MIT
// What names and categories rest on: a code page's conversions and the user
// locale's comparison of names. ICU gives them on Linux (TextServicesIcu.cpp);
// on Windows they are the system's own (io/windows/TextServices.cpp), since
// there the system's rule is the one names follow. One of the two is linked.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QLocale>
#include <QString>
#include <QStringView>

#include <memory>

struct TCodePageConverter;
struct TCodePageConverterClose {
    void operator()(TCodePageConverter *aConverter) const;
};
using TCodePageConverterPtr = std::unique_ptr<TCodePageConverter, TCodePageConverterClose>;

// Null when no converter knows aName.
TCodePageConverterPtr OpenCodePageConverter(const QByteArray &aName);
// Each call converts a whole text: nothing carries over from the last one.
QString DecodeCodePage(TCodePageConverter &aConverter, QByteArrayView aBytes);
QByteArray EncodeCodePage(TCodePageConverter &aConverter, QStringView aText);
// What every name of one code page gives alike ("ibm-5348_P100-1997" from
// ICU, "1252" on Windows), where aName is listed as a name of it but for
// letter case; empty otherwise.
QByteArray CodePageIdentity(const QByteArray &aName);
// The system's own ANSI code page ("windows-1252"): Windows's, or elsewhere
// the one of the locale of character sets (LC_ALL, LC_CTYPE, LANG); empty
// when it cannot be told. Defined with the rest of what asks the system, in io/.
QByteArray SystemAnsiCodePage();

struct TNameCollator;
struct TNameCollatorClose {
    void operator()(TNameCollator *aCollator) const;
};
using TNameCollatorPtr = std::unique_ptr<TNameCollator, TNameCollatorClose>;

// The case-sensitive collation of aLocale; null for the C locale, under
// which names compare by their code units.
TNameCollatorPtr OpenNameCollator(const QLocale &aLocale);
// Below, equal or above zero as A sorts before, with or after B.
int CompareNames(const TNameCollator &aCollator, QStringView A, QStringView B);
// A key of aName, as a view into aScratch (or aName): two names have equal keys exactly
// when CompareNames calls them equal.
QByteArrayView NameKey(const TNameCollator &aCollator, QStringView aName, QByteArray &aScratch);
// Whether two strings of printable ASCII are equal under aCollator only when
// they are the same characters, and each of those characters has a key of
// its own; when so, their own bytes can stand for their keys.
bool AsciiIsPlain(const TNameCollator &aCollator);
