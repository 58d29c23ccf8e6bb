// SPDX-License-Identifier: MIT
#include "NameCollation.h"

#include "TextServices.h"

#include <algorithm>
#include <memory>

namespace {

// Turns item names into byte keys and compares names under one process-wide collation, built from
// the default QLocale on first use or replaced by SetNameCollationLocale. Key making and comparing
// both branch on whether that collation has a collator, so they agree on which names are equal.
// IsPlainName reads a flag that ExpectNames must have set first when there is a collator.
constexpr char16_t FirstPrintable = 0x20;
constexpr char16_t LastPrintable = 0x7E;

bool IsPrintableAscii(char16_t aUnit) {
    return aUnit >= FirstPrintable && aUnit <= LastPrintable;
}

struct TNameCollation {
    // Null for the C locale, where (as in QCollator) names compare by code units.
    TNameCollatorPtr Collator;
    bool PlainAscii = false; // AsciiIsPlain, once asked
    bool Asked = false;

    explicit TNameCollation(const QLocale &aLocale) : Collator(OpenNameCollator(aLocale)) {}
};

std::unique_ptr<TNameCollation> &Current() {
    static std::unique_ptr<TNameCollation> Collation;
    if (!Collation)
        Collation = std::make_unique<TNameCollation>(QLocale());
    return Collation;
}

} // namespace

void SetNameCollationLocale(const QLocale &aLocale) {
    // The new object starts with PlainAscii and Asked false, so ExpectNames has to run again
    // before any name is plain under a new collator.
    Current() = std::make_unique<TNameCollation>(aLocale);
}

QByteArrayView NameSortKey(QStringView aName, QByteArray &aScratch) {
    const TNameCollator *Collator = Current()->Collator.get();
    // Without a collator the key is the name's own UTF-16 bytes, two per unit: "ab" gives 4 bytes
    // and aScratch stays untouched.
    if (!Collator)
        return QByteArrayView(reinterpret_cast<const char *>(aName.utf16()), aName.size() * 2);
    return NameKey(*Collator, aName, aScratch);
}

QByteArray NameSortKey(QStringView aName) {
    QByteArray Scratch;
    // Copied because the view may point into Scratch, which ends with this call.
    return NameSortKey(aName, Scratch).toByteArray();
}

bool NamesEqual(QStringView A, QStringView B) {
    const TNameCollator *Collator = Current()->Collator.get();
    if (!Collator)
        return A == B;
    return CompareNames(*Collator, A, B) == 0;
}

void ExpectNames(qsizetype aCount) {
    // The check takes about as long as the keys of this many names.
    constexpr qsizetype ManyNames = qsizetype(1) << 15;
    TNameCollation &Collation = *Current();
    // A call with 32,767 names leaves Asked false, so a later, larger one can still run the check.
    if (Collation.Collator && !Collation.Asked && aCount >= ManyNames) {
        Collation.PlainAscii = AsciiIsPlain(*Collation.Collator);
        Collation.Asked = true;
    }
}

bool IsPlainName(QLatin1StringView aName) {
    const TNameCollation &Collation = *Current();
    // A Latin-1 view holds nothing above U+00FF, so there is no character to test.
    if (!Collation.Collator)
        return true;
    return Collation.PlainAscii && std::all_of(aName.begin(), aName.end(), [](char C) {
               return IsPrintableAscii(char16_t(static_cast<unsigned char>(C)));
           });
}

bool IsPlainName(QStringView aName) {
    const TNameCollation &Collation = *Current();
    if (!Collation.Collator)
        return std::all_of(aName.begin(), aName.end(), [](QChar C) { return C.unicode() <= 0xFF; });
    return Collation.PlainAscii && std::all_of(aName.begin(), aName.end(), [](QChar C) {
               return IsPrintableAscii(C.unicode());
           });
}
