// SPDX-License-Identifier: MIT
// The text services through ICU: code pages by Qt's converters (which are
// ICU's), names by ICU's collators with the settings QCollator gives them.
#include "TextServices.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <unicode/ucnv.h>
#include <unicode/ucol.h>
#include <unicode/ucoleitr.h>
#include <unicode/uset.h>

#include <algorithm>
#include <iterator>
#include <set>

struct TCodePageConverter {
    QStringDecoder Decoder;
    QStringEncoder Encoder;
};

void TCodePageConverterClose::operator()(TCodePageConverter *aConverter) const {
    delete aConverter;
}

TCodePageConverterPtr OpenCodePageConverter(const QByteArray &aName) {
    TCodePageConverterPtr Converter(new TCodePageConverter{
        QStringDecoder(aName.constData(), QStringConverter::Flag::Stateless),
        QStringEncoder(aName.constData(), QStringConverter::Flag::Stateless)});
    if (!Converter->Decoder.isValid() || !Converter->Encoder.isValid())
        Converter.reset();
    return Converter;
}

QString DecodeCodePage(TCodePageConverter &aConverter, QByteArrayView aBytes) {
    aConverter.Decoder.resetState();
    return aConverter.Decoder.decode(aBytes);
}

QByteArray EncodeCodePage(TCodePageConverter &aConverter, QStringView aText) {
    aConverter.Encoder.resetState();
    QByteArray Bytes = aConverter.Encoder.encode(aText);
    return Bytes;
}

namespace {

// The converter ICU gives aName, by the converter's own name: every alias
// of one code page gives the same. Empty when ICU knows no such name.
QByteArray ConverterName(const QByteArray &aName) {
    UErrorCode Status = U_ZERO_ERROR;
    UConverter *Converter = ucnv_open(aName.constData(), &Status);
    if (U_FAILURE(Status) || !Converter)
        return QByteArray();
    QByteArray Name = ucnv_getName(Converter, &Status);
    ucnv_close(Converter);
    return U_SUCCESS(Status) ? Name : QByteArray();
}

// Whether aName is one of the names ICU lists for aConverter, as it is
// written there but for letter case. ICU's own lookup also takes blanks,
// other punctuation and options after a comma (",swaplfnl"), which would be
// taken for a name and then dropped.
bool IsListedName(const QByteArray &aName, const QByteArray &aConverter) {
    UErrorCode Status = U_ZERO_ERROR;
    const uint16_t Count = ucnv_countAliases(aConverter.constData(), &Status);
    for (uint16_t I = 0; U_SUCCESS(Status) && I < Count; ++I) {
        const char *Alias = ucnv_getAlias(aConverter.constData(), I, &Status);
        if (U_SUCCESS(Status) && Alias && aName.compare(Alias, Qt::CaseInsensitive) == 0)
            return true;
    }
    return aName.compare(aConverter, Qt::CaseInsensitive) == 0;
}

} // namespace

QByteArray CodePageIdentity(const QByteArray &aName) {
    const QByteArray Converter = ConverterName(aName);
    if (Converter.isEmpty() || !IsListedName(aName, Converter))
        return QByteArray();
    return Converter;
}

struct TNameCollator {
    UCollator *Collator;
};

void TNameCollatorClose::operator()(TNameCollator *aCollator) const {
    ucol_close(aCollator->Collator);
    delete aCollator;
}

TNameCollatorPtr OpenNameCollator(const QLocale &aLocale) {
    if (aLocale.language() == QLocale::C)
        return nullptr;
    // The same settings QCollator gives ICU for a case-sensitive collator.
    QByteArray Name = aLocale.bcp47Name().toLatin1();
    Name.replace('-', '_');
    UErrorCode Status = U_ZERO_ERROR;
    UCollator *Opened = ucol_open(Name.constData(), &Status);
    if (U_FAILURE(Status) || !Opened) {
        if (Opened)
            ucol_close(Opened);
        return nullptr;
    }
    TNameCollatorPtr Collator(new TNameCollator{Opened});
    ucol_setAttribute(Opened, UCOL_NORMALIZATION_MODE, UCOL_ON, &Status);
    ucol_setAttribute(Opened, UCOL_STRENGTH, UCOL_DEFAULT_STRENGTH, &Status);
    ucol_setAttribute(Opened, UCOL_NUMERIC_COLLATION, UCOL_OFF, &Status);
    ucol_setAttribute(Opened, UCOL_ALTERNATE_HANDLING, UCOL_NON_IGNORABLE, &Status);
    if (U_FAILURE(Status))
        Collator.reset();
    return Collator;
}

int CompareNames(const TNameCollator &aCollator, QStringView A, QStringView B) {
    // QCollator calls the empty name equal to no other.
    if (A.isEmpty() || B.isEmpty())
        return int(!A.isEmpty()) - int(!B.isEmpty());
    return ucol_strcoll(aCollator.Collator, reinterpret_cast<const UChar *>(A.utf16()),
                        static_cast<int32_t>(A.size()), reinterpret_cast<const UChar *>(B.utf16()),
                        static_cast<int32_t>(B.size()));
}

QByteArrayView NameKey(const TNameCollator &aCollator, QStringView aName, QByteArray &aScratch) {
    // QCollator calls the empty name equal to no other; ICU would give a name
    // of ignorable characters alone the same key. No ICU key is empty.
    if (aName.isEmpty())
        return QByteArrayView(aScratch.constData(), 0);
    const auto *Text = reinterpret_cast<const UChar *>(aName.utf16());
    const auto Length = static_cast<int32_t>(aName.size());
    if (aScratch.size() < 64)
        aScratch.resize(64);
    int32_t Needed = ucol_getSortKey(aCollator.Collator, Text, Length,
                                     reinterpret_cast<uint8_t *>(aScratch.data()),
                                     static_cast<int32_t>(aScratch.size()));
    if (Needed > aScratch.size()) {
        aScratch.resize(Needed);
        Needed = ucol_getSortKey(aCollator.Collator, Text, Length,
                                 reinterpret_cast<uint8_t *>(aScratch.data()),
                                 static_cast<int32_t>(aScratch.size()));
    }
    // The key ends with a zero byte that every key shares; leave it out.
    return QByteArrayView(aScratch.constData(), Needed > 0 ? Needed - 1 : 0);
}

namespace {

constexpr char16_t FirstPrintable = 0x20;
constexpr char16_t LastPrintable = 0x7E;

bool IsPrintableAscii(char16_t aUnit) {
    return aUnit >= FirstPrintable && aUnit <= LastPrintable;
}

} // namespace

// Each of those characters gives one collation element, weighed at all three
// levels, whose key no other one has, and no contraction (or prefix) is made
// of them alone. Their keys are then their elements' weights one after the
// other, level by level.
bool AsciiIsPlain(const TNameCollator &aCollator) {
    const UCollator *Collator = aCollator.Collator;
    UErrorCode Status = U_ZERO_ERROR;
    USet *Contractions = uset_openEmpty();
    USet *Expansions = uset_openEmpty();
    ucol_getContractionsAndExpansions(Collator, Contractions, Expansions, true, &Status);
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
        UCollationElements *Elements = ucol_openElements(Collator, &C, 1, &Status);
        const int32_t First = ucol_next(Elements, &Status);
        const int32_t Second = ucol_next(Elements, &Status);
        ucol_closeElements(Elements);
        uint8_t Key[64];
        const int32_t KeyLength = ucol_getSortKey(Collator, &C, 1, Key, int32_t(sizeof Key));
        Plain = U_SUCCESS(Status) && First != UCOL_NULLORDER && Second == UCOL_NULLORDER &&
                ucol_primaryOrder(First) != 0 && ucol_secondaryOrder(First) != 0 &&
                ucol_tertiaryOrder(First) != 0 && KeyLength > 0 &&
                KeyLength <= int32_t(sizeof Key) &&
                Keys.insert(QByteArray(reinterpret_cast<const char *>(Key), KeyLength)).second;
    }
    return Plain;
}
