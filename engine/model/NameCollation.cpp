// SPDX-License-Identifier: MIT
#include "NameCollation.h"

#include <unicode/ucol.h>

#include <memory>

namespace {

struct TCollatorCloser {
    void operator()(UCollator *aCollator) const { ucol_close(aCollator); }
};

struct TNameCollation {
    // Null for the C locale, where (as in QCollator) names compare by code units.
    std::unique_ptr<UCollator, TCollatorCloser> Collator;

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
