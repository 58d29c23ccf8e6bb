// SPDX-License-Identifier: MIT
#include "NameCollation.h"

#include <unicode/ucol.h>
#include <unicode/ucoleitr.h>
#include <unicode/uset.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <set>

namespace {

struct TCollatorCloser {
    void operator()(UCollator *aCollator) const { ucol_close(aCollator); }
};

constexpr char16_t FirstPrintable = 0x20;
constexpr char16_t LastPrintable = 0x7E;

bool IsPrintableAscii(char16_t aUnit) {
    return aUnit >= FirstPrintable && aUnit <= LastPrintable;
}

// Whether aCollator calls two strings of printable ASCII equal only when
// they are the same: each of those characters gives one collation element,
// weighed at all three levels, whose key no other one has, and no
// contraction (or prefix) is made of them alone. Their keys are then their
// elements' weights one after the other, level by level.
bool AsciiIsPlain(const UCollator *aCollator) {
    UErrorCode Status = U_ZERO_ERROR;
    USet *Contractions = uset_openEmpty();
    USet *Expansions = uset_openEmpty();
    ucol_getContractionsAndExpansions(aCollator, Contractions, Expansions, true, &Status);
    bool Plain = U_SUCCESS(Status);
    for (int32_t I = 0; Plain && I < uset_getItemCount(Contractions); ++I) {
        UChar32 Start = 0;
        UChar32 End = 0;
        UChar Text[64];
        const int32_t Length =
            uset_getItem(Contractions, I, &Start, &End, Text, int32_t(std::size(Text)), &Status);
        if (U_FAILURE(Status) || Length > int32_t(std::size(Text)))
            Plain = false;
        else if (Length == 0)
            Plain = End < FirstPrintable || Start > LastPrintable;
        else
            Plain = !std::all_of(Text, Text + Length, IsPrintableAscii);
    }
    uset_close(Contractions);
    uset_close(Expansions);
    std::set<QByteArray> Keys;
    for (UChar C = FirstPrintable; Plain && C <= LastPrintable; ++C) {
        UCollationElements *Elements = ucol_openElements(aCollator, &C, 1, &Status);
        const int32_t First = ucol_next(Elements, &Status);
        const int32_t Second = ucol_next(Elements, &Status);
        ucol_closeElements(Elements);
        uint8_t Key[64];
        const int32_t KeyLength = ucol_getSortKey(aCollator, &C, 1, Key, int32_t(sizeof Key));
        Plain = U_SUCCESS(Status) && First != UCOL_NULLORDER && Second == UCOL_NULLORDER &&
                ucol_primaryOrder(First) != 0 && ucol_secondaryOrder(First) != 0 &&
                ucol_tertiaryOrder(First) != 0 && KeyLength > 0 &&
                KeyLength <= int32_t(sizeof Key) &&
                Keys.insert(QByteArray(reinterpret_cast<const char *>(Key), KeyLength)).second;
    }
    return Plain;
}

struct TNameCollation {
    // Null for the C locale, where (as in QCollator) names compare by code units.
    std::unique_ptr<UCollator, TCollatorCloser> Collator;
    bool PlainAscii = false; // AsciiIsPlain, once asked
    bool Asked = false;

    explicit TNameCollation(const QLocale &aLocale) {
        if (aLocale.language() == QLocale::C)
            return;
        // The same settings QCollator gives ICU for a case-sensitive collator.
        QByteArray Name = aLocale.bcp47Name().toLatin1();
        Name.replace('-', '_');
        UErrorCode Status = U_ZERO_ERROR;
        UCollator *Opened = ucol_open(Name.constData(), &Status);
        if (U_FAILURE(Status) || !Opened) {
            if (Opened)
                ucol_close(Opened);
            return;
        }
        Collator.reset(Opened);
        ucol_setAttribute(Opened, UCOL_NORMALIZATION_MODE, UCOL_ON, &Status);
        ucol_setAttribute(Opened, UCOL_STRENGTH, UCOL_DEFAULT_STRENGTH, &Status);
        ucol_setAttribute(Opened, UCOL_NUMERIC_COLLATION, UCOL_OFF, &Status);
        ucol_setAttribute(Opened, UCOL_ALTERNATE_HANDLING, UCOL_NON_IGNORABLE, &Status);
        if (U_FAILURE(Status))
            Collator.reset();
    }
};

std::unique_ptr<TNameCollation> &Current() {
    static std::unique_ptr<TNameCollation> Collation;
    if (!Collation)
        Collation = std::make_unique<TNameCollation>(QLocale());
    return Collation;
}

} // namespace

void SetNameCollationLocale(const QLocale &aLocale) {
    Current() = std::make_unique<TNameCollation>(aLocale);
}

QByteArrayView NameSortKey(QStringView aName, QByteArray &aScratch) {
    const UCollator *Collator = Current()->Collator.get();
    if (!Collator)
        return QByteArrayView(reinterpret_cast<const char *>(aName.utf16()), aName.size() * 2);
    // QCollator calls the empty name equal to no other; ICU would give a name
    // of ignorable characters alone the same key. No ICU key is empty.
    if (aName.isEmpty())
        return QByteArrayView(aScratch.constData(), 0);
    const auto *Text = reinterpret_cast<const UChar *>(aName.utf16());
    const auto Length = static_cast<int32_t>(aName.size());
    if (aScratch.size() < 64)
        aScratch.resize(64);
    int32_t Needed =
        ucol_getSortKey(Collator, Text, Length, reinterpret_cast<uint8_t *>(aScratch.data()),
                        static_cast<int32_t>(aScratch.size()));
    if (Needed > aScratch.size()) {
        aScratch.resize(Needed);
        Needed =
            ucol_getSortKey(Collator, Text, Length, reinterpret_cast<uint8_t *>(aScratch.data()),
                            static_cast<int32_t>(aScratch.size()));
    }
    // The key ends with a zero byte that every key shares; leave it out.
    return QByteArrayView(aScratch.constData(), Needed > 0 ? Needed - 1 : 0);
}

QByteArray NameSortKey(QStringView aName) {
    QByteArray Scratch;
    return NameSortKey(aName, Scratch).toByteArray();
}

bool NamesEqual(QStringView A, QStringView B) {
    const UCollator *Collator = Current()->Collator.get();
    if (!Collator || A.isEmpty() || B.isEmpty())
        return A == B;
    return ucol_strcoll(Collator, reinterpret_cast<const UChar *>(A.utf16()),
                        static_cast<int32_t>(A.size()), reinterpret_cast<const UChar *>(B.utf16()),
                        static_cast<int32_t>(B.size())) == UCOL_EQUAL;
}

void ExpectNames(qsizetype aCount) {
    // The check takes about as long as the keys of this many names.
    constexpr qsizetype ManyNames = qsizetype(1) << 15;
    TNameCollation &Collation = *Current();
    if (Collation.Collator && !Collation.Asked && aCount >= ManyNames) {
        Collation.PlainAscii = AsciiIsPlain(Collation.Collator.get());
        Collation.Asked = true;
    }
}

bool IsPlainName(QLatin1StringView aName) {
    const TNameCollation &Collation = *Current();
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
