// SPDX-License-Identifier: MIT
// The text services as Windows itself gives them: names decoded and encoded
// with the system's code page conversions, compared with CompareStringEx for
// the user's default locale and no options, and keyed by LCMapStringEx's
// sort keys, which are equal exactly when that comparison says equal.
#include "TextServices.h"

#include "io/windows/CodePageNames.h"

#include <windows.h>

#include <climits>
#include <string>

namespace {

// The code page that lists aName among its names, but for letter case.
const TCodePageNames *ListedPage(const QByteArray &aName) {
    for (const TCodePageNames &Page : CodePageNames)
        for (const QByteArray &Name : QByteArray(Page.Names).split(' '))
            if (Name.compare(aName, Qt::CaseInsensitive) == 0)
                return &Page;
    return nullptr;
}

// The number of the code page aName names; 0 when none does. Besides the
// names listed, "windows-N" names code page N, as the system's own is named.
UINT CodePageNumber(const QByteArray &aName) {
    if (const TCodePageNames *Page = ListedPage(aName))
        return Page->Number;
    // The system's own code page may be UTF-8 (Windows 10's "Beta: Use
    // Unicode UTF-8"), which a user names as such.
    if (aName.compare("UTF-8", Qt::CaseInsensitive) == 0 ||
        aName.compare("UTF8", Qt::CaseInsensitive) == 0)
        return CP_UTF8;
    const QByteArray Prefix = "windows-";
    if (!aName.startsWith(Prefix))
        return 0;
    bool Ok = false;
    const uint Number = aName.mid(Prefix.size()).toUInt(&Ok);
    return Ok && aName.mid(Prefix.size()) == QByteArray::number(Number) ? Number : 0;
}

int Size(qsizetype aSize) {
    return aSize > INT_MAX ? INT_MAX : int(aSize);
}

LPCWSTR Wide(QStringView aText) {
    return reinterpret_cast<LPCWSTR>(aText.utf16());
}

// The system takes no empty text for a name to compare or key; an empty one
// ended by its zero is the same text.
constexpr wchar_t Empty[] = L"";

LPCWSTR NameText(QStringView aName) {
    return aName.isEmpty() ? Empty : Wide(aName);
}

int NameLength(QStringView aName) {
    return aName.isEmpty() ? -1 : Size(aName.size());
}

} // namespace

struct TCodePageConverter {
    UINT Number;
};

void TCodePageConverterClose::operator()(TCodePageConverter *aConverter) const {
    delete aConverter;
}

TCodePageConverterPtr OpenCodePageConverter(const QByteArray &aName) {
    const UINT Number = CodePageNumber(aName);
    if (Number == 0 || !IsValidCodePage(Number))
        return nullptr;
    return TCodePageConverterPtr(new TCodePageConverter{Number});
}

QString DecodeCodePage(TCodePageConverter &aConverter, QByteArrayView aBytes) {
    if (aBytes.isEmpty())
        return QString();
    const int Length = Size(aBytes.size());
    const int Needed = MultiByteToWideChar(aConverter.Number, 0, aBytes.data(), Length, nullptr, 0);
    QString Text(Needed, Qt::Uninitialized);
    const int Made = MultiByteToWideChar(aConverter.Number, 0, aBytes.data(), Length,
                                         reinterpret_cast<LPWSTR>(Text.data()), Needed);
    Text.truncate(Made);
    return Text;
}

QByteArray EncodeCodePage(TCodePageConverter &aConverter, QStringView aText) {
    if (aText.isEmpty())
        return QByteArray();
    // No options: what a character of no byte of its own becomes is the
    // system's choice (its best fit, or the code page's default character).
    const int Length = Size(aText.size());
    const int Needed = WideCharToMultiByte(aConverter.Number, 0, Wide(aText), Length, nullptr, 0,
                                           nullptr, nullptr);
    QByteArray Bytes(Needed, Qt::Uninitialized);
    const int Made = WideCharToMultiByte(aConverter.Number, 0, Wide(aText), Length, Bytes.data(),
                                         Needed, nullptr, nullptr);
    Bytes.truncate(Made);
    return Bytes;
}

QByteArray CodePageIdentity(const QByteArray &aName) {
    const TCodePageNames *Page = ListedPage(aName);
    return Page ? QByteArray::number(Page->Number) : QByteArray();
}

QByteArray SystemAnsiCodePage() {
    return "windows-" + QByteArray::number(uint(GetACP()));
}

struct TNameCollator {
    // LOCALE_NAME_USER_DEFAULT (null) or a locale's own name.
    std::wstring Locale;
    bool UserDefault;
    LPCWSTR Name() const { return UserDefault ? LOCALE_NAME_USER_DEFAULT : Locale.c_str(); }
};

void TNameCollatorClose::operator()(TNameCollator *aCollator) const {
    delete aCollator;
}

TNameCollatorPtr OpenNameCollator(const QLocale &aLocale) {
    if (aLocale.language() == QLocale::C)
        return nullptr;
    if (aLocale == QLocale::system())
        return TNameCollatorPtr(new TNameCollator{std::wstring(), true});
    std::wstring Name = aLocale.bcp47Name().toStdWString();
    // As ICU takes its root collation for a locale it does not know.
    if (!IsValidLocaleName(Name.c_str()))
        Name = LOCALE_NAME_INVARIANT;
    return TNameCollatorPtr(new TNameCollator{std::move(Name), false});
}

int CompareNames(const TNameCollator &aCollator, QStringView A, QStringView B) {
    const int Result = CompareStringEx(aCollator.Name(), 0, NameText(A), NameLength(A), NameText(B),
                                       NameLength(B), nullptr, nullptr, 0);
    if (Result == 0)
        return A.compare(B);
    return Result - CSTR_EQUAL;
}

QByteArrayView NameKey(const TNameCollator &aCollator, QStringView aName, QByteArray &aScratch) {
    const LPCWSTR Text = NameText(aName);
    const int Length = NameLength(aName);
    if (aScratch.size() < 64)
        aScratch.resize(64);
    auto Map = [&](int aRoom) {
        return LCMapStringEx(aCollator.Name(), LCMAP_SORTKEY, Text, Length,
                             aRoom ? reinterpret_cast<LPWSTR>(aScratch.data()) : nullptr, aRoom,
                             nullptr, nullptr, 0);
    };
    int Made = Map(Size(aScratch.size()));
    if (Made == 0 && GetLastError() == ERROR_INSUFFICIENT_BUFFER) {
        aScratch.resize(Map(0));
        Made = Map(Size(aScratch.size()));
    }
    // The key (counted in bytes) ends with a zero byte that every key shares.
    if (Made > 0)
        return QByteArrayView(aScratch.constData(), Made - 1);
    // Not to be: a name the system cannot key is keyed by its code units, so
    // that it is at least not taken for every other such name.
    return QByteArrayView(reinterpret_cast<const char *>(aName.utf16()), aName.size() * 2);
}

// The system's comparison gives some printable ASCII characters (the hyphen,
// the apostrophe) weights of a kind of their own, and the keys of ASCII are
// never the characters themselves: every name is keyed by the system.
bool AsciiIsPlain(const TNameCollator &) {
    return false;
}
