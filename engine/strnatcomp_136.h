// SPDX-License-Identifier: MIT
// Natural-order comparison of names: digit runs compare by value (or as
// fractions when they start with 0), blanks and control codes are skipped.
#pragma once

#include <QByteArray>
#include <QChar>
#include <QLatin1StringView>
#include <QStringView>

#include <limits>

// Positions are 1-based; anything outside the string reads as 0, the end mark.
char16_t CharAtOrZero(QStringView S, qsizetype I);
bool IsNatDigit(char16_t C);
bool IsNatSpace(char16_t C);
char16_t NatUpCase(char16_t C);

// Each compares the digit runs at the start of TA and TB; -1, 0 or +1.
int CompareRightAligned(QStringView TA, QStringView TB);
int CompareLeftAligned(QStringView TA, QStringView TB);

int NaturalCompare(QStringView A, QStringView B, bool CaseSensitive);

// A byte string whose order (memcmp, a shorter prefix first) is the
// case-sensitive NaturalCompare order of the strings: equal keys for equal
// strings. Sorting by keys compares a few bytes instead of walking names.
QByteArray NaturalSortKey(QStringView S);
// The same key written at aOut, which has room for NaturalSortKeyBound(S.size())
// bytes; returns where it ends. Latin-1 text gives the key of its UTF-16 form.
// With aEnough, the key may stop once that many bytes are written: those
// are the whole key's first bytes.
char *WriteNaturalSortKey(QStringView S, char *aOut,
                          qsizetype aEnough = std::numeric_limits<qsizetype>::max());
char *WriteNaturalSortKey(QLatin1StringView S, char *aOut,
                          qsizetype aEnough = std::numeric_limits<qsizetype>::max());
// The key of S is that of S.first(N) followed by that of S.sliced(N) where
// S.first(N) holds no 0 (the key's end) and ends in no digit (a digit run's
// bytes depend on the whole run).

// A code unit takes at most three bytes, and so does a one-digit run
// (marker, length, digit); nothing takes more.
constexpr qsizetype NaturalSortKeyBound(qsizetype aLength) {
    return 3 * aLength;
}
