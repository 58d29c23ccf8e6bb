// SPDX-License-Identifier: MIT
#include "AnsiCodePage.h"

#include <algorithm>
#include <array>
#include <memory>
#include <new>

namespace {

// windows-874, windows-1250 to -1258 (cp1250 to cp1258) and the ISO 8859
// pages. Not a regular expression: Qt's matcher takes memory for each thread
// that uses it, and a failure there ends the program.
bool IsSingleByteName(const QByteArray &aName) {
    const QByteArray Name = aName.toLower();
    auto Digits = [&Name](qsizetype aFrom) {
        return aFrom < Name.size() && std::all_of(Name.cbegin() + aFrom, Name.cend(),
                                                  [](char C) { return C >= '0' && C <= '9'; });
    };
    if (Name == "windows-874")
        return true;
    for (const QByteArray &Prefix : {QByteArray("windows-125"), QByteArray("cp125")})
        if (Name.size() == Prefix.size() + 1 && Name.startsWith(Prefix) && Name.back() <= '8' &&
            Digits(Prefix.size()))
            return true;
    return Name.startsWith("iso-8859-") && Digits(9);
}

struct TCodePage {
    QByteArray Name;
    TCodePageConverterPtr Converter;
    // Bytes that stand for one code unit on their own: every byte of a
    // single-byte code page, the ASCII bytes of the others. Names made only of
    // such bytes are decoded by table, without a converter call.
    std::array<char16_t, 256> Table{};
    std::array<bool, 256> InTable{};
    // Those of them whose code unit is below U+0100.
    std::array<bool, 256> InLatin1{};

    explicit TCodePage(const QByteArray &aName)
        : Name(aName), Converter(OpenCodePageConverter(aName)) {
        if (!IsValid())
            return;
        const bool SingleByte = IsSingleByteName(aName);
        for (int Byte = 0; Byte < 256; ++Byte) {
            if (Byte >= 0x80 && !SingleByte)
                break;
            const char C = char(Byte);
            const QString One = DecodeCodePage(*Converter, QByteArrayView(&C, 1));
            if (One.size() == 1) {
                Table[Byte] = One[0].unicode();
                InTable[Byte] = true;
                InLatin1[Byte] = Table[Byte] <= 0xFF;
            }
        }
    }
    bool IsValid() const { return Converter != nullptr; }
};

std::unique_ptr<TCodePage> &CurrentCodePage() {
    static std::unique_ptr<TCodePage> Current;
    return Current;
}

QByteArray SystemCodePageName() {
    const QByteArray System = SystemAnsiCodePage();
    return System.isEmpty() ? AnsiCodePageForLocale(QLocale::system()) : System;
}

TCodePage &CodePage() {
    auto &Current = CurrentCodePage();
    if (!Current) {
        Current = std::make_unique<TCodePage>(SystemCodePageName());
        if (!Current->IsValid())
            Current = std::make_unique<TCodePage>("windows-1252");
        // ICU always has windows-1252, unless its tables could not be loaded,
        // which it then remembers: every name would decode to nothing and
        // every one be taken for the same name.
        if (!Current->IsValid()) {
            Current.reset();
            throw std::bad_alloc();
        }
    }
    return *Current;
}

} // namespace

const QList<QByteArray> &LibraryCodePages() {
    static const QList<QByteArray> Names = [] {
        const QList<QByteArray> All{
            "windows-874",  "windows-932",  "windows-936",  "windows-949",  "windows-950",
            "windows-1250", "windows-1251", "windows-1252", "windows-1253", "windows-1254",
            "windows-1255", "windows-1256", "windows-1257", "windows-1258", "iso-8859-1",
            "iso-8859-2",   "iso-8859-3",   "iso-8859-4",   "iso-8859-5",   "iso-8859-6",
            "iso-8859-7",   "iso-8859-8",   "iso-8859-9",   "iso-8859-10",  "iso-8859-11",
            "iso-8859-13",  "iso-8859-14",  "iso-8859-15",  "koi8-r",       "koi8-u"};
#ifdef _WIN32
        // Only what the system converts: Windows has no ISO 8859-10, -11 or -14.
        QList<QByteArray> Offered;
        for (const QByteArray &Name : All)
            if (OpenCodePageConverter(Name))
                Offered.append(Name);
        return Offered;
#else
        return All;
#endif
    }();
    return Names;
}

QByteArray LibraryCodePageNamed(const QByteArray &aName) {
    if (aName.isEmpty() || aName.contains('\0'))
        return QByteArray();
    for (const QByteArray &Name : LibraryCodePages())
        if (Name.compare(aName, Qt::CaseInsensitive) == 0)
            return Name;
    // Another name of one of them, as the converters know it.
    const QByteArray Identity = CodePageIdentity(aName);
    if (Identity.isEmpty())
        return QByteArray();
    for (const QByteArray &Name : LibraryCodePages())
        if (CodePageIdentity(Name) == Identity)
            return Name;
    return QByteArray();
}

// A table in the form of a switch: each language to its code page.
QByteArray AnsiCodePageForLocale(const QLocale &aLocale) {
    const QLocale::Script Script = aLocale.script();
    switch (aLocale.language()) {
    case QLocale::Albanian:
    case QLocale::Croatian:
    case QLocale::Czech:
    case QLocale::Hungarian:
    case QLocale::Polish:
    case QLocale::Romanian:
    case QLocale::Slovak:
    case QLocale::Slovenian:
    case QLocale::Turkmen:
        return "windows-1250";
    case QLocale::Serbian:
    case QLocale::Bosnian:
        return Script == QLocale::LatinScript ? "windows-1250" : "windows-1251";
    case QLocale::Bashkir:
    case QLocale::Belarusian:
    case QLocale::Bulgarian:
    case QLocale::Kazakh:
    case QLocale::Kyrgyz:
    case QLocale::Macedonian:
    case QLocale::Mongolian:
    case QLocale::Russian:
    case QLocale::Tajik:
    case QLocale::Tatar:
    case QLocale::Ukrainian:
        return "windows-1251";
    case QLocale::Azerbaijani:
    case QLocale::Uzbek:
        return Script == QLocale::CyrillicScript ? "windows-1251" : "windows-1254";
    case QLocale::Greek:
        return "windows-1253";
    case QLocale::Turkish:
        return "windows-1254";
    case QLocale::Hebrew:
    case QLocale::Yiddish:
        return "windows-1255";
    case QLocale::Arabic:
    case QLocale::Persian:
    case QLocale::Urdu:
    case QLocale::Pashto:
    case QLocale::Sindhi:
    case QLocale::Uyghur:
        return "windows-1256";
    case QLocale::Estonian:
    case QLocale::Latvian:
    case QLocale::Lithuanian:
        return "windows-1257";
    case QLocale::Vietnamese:
        return "windows-1258";
    case QLocale::Thai:
        return "windows-874";
    case QLocale::Japanese:
        return "windows-932";
    case QLocale::Korean:
        return "windows-949";
    case QLocale::Chinese:
        if (Script == QLocale::TraditionalHanScript)
            return "windows-950";
        if (Script == QLocale::AnyScript &&
            (aLocale.territory() == QLocale::Taiwan || aLocale.territory() == QLocale::HongKong ||
             aLocale.territory() == QLocale::Macao))
            return "windows-950";
        return "windows-936";
    default:
        return "windows-1252";
    }
}

QByteArray AnsiCodePageName() {
    return CodePage().Name;
}

bool SetAnsiCodePage(const QByteArray &aName) {
    auto Candidate = std::make_unique<TCodePage>(aName);
    if (aName.isEmpty() || !Candidate->IsValid())
        return false;
    CurrentCodePage() = std::move(Candidate);
    return true;
}

QString DecodeAnsi(QByteArrayView aBytes) {
    TCodePage &Page = CodePage();
    QString Text(aBytes.size(), Qt::Uninitialized);
    char16_t *Out = reinterpret_cast<char16_t *>(Text.data());
    for (qsizetype I = 0; I < aBytes.size(); ++I) {
        const auto Byte = static_cast<unsigned char>(aBytes[I]);
        if (!Page.InTable[Byte]) {
            // A field is a whole text: no half character carries over from the last one.
            return DecodeCodePage(*Page.Converter, aBytes);
        }
        Out[I] = Page.Table[Byte];
    }
    return Text;
}

qsizetype DecodeAnsiInto(QByteArrayView aBytes, char16_t *aOut) {
    const TCodePage &Page = CodePage();
    for (qsizetype I = 0; I < aBytes.size(); ++I) {
        const auto Byte = static_cast<unsigned char>(aBytes[I]);
        if (!Page.InTable[Byte])
            return -1;
        aOut[I] = Page.Table[Byte];
    }
    return aBytes.size();
}

qsizetype DecodeAnsiLatin1Into(QByteArrayView aBytes, char *aOut) {
    const TCodePage &Page = CodePage();
    for (qsizetype I = 0; I < aBytes.size(); ++I) {
        const auto Byte = static_cast<unsigned char>(aBytes[I]);
        if (!Page.InLatin1[Byte])
            return -1;
        aOut[I] = char(Page.Table[Byte]);
    }
    return aBytes.size();
}

bool AnsiDecodesTo(QByteArrayView aBytes, QStringView aText) {
    // By table where every byte stands for one code unit; otherwise as DecodeAnsi does.
    TCodePage &Page = CodePage();
    if (aBytes.size() != aText.size())
        return std::any_of(aBytes.begin(), aBytes.end(),
                           [&](char C) { return !Page.InTable[static_cast<unsigned char>(C)]; }) &&
               DecodeAnsi(aBytes) == aText;
    for (qsizetype I = 0; I < aBytes.size(); ++I) {
        const auto Byte = static_cast<unsigned char>(aBytes[I]);
        if (!Page.InTable[Byte])
            return DecodeAnsi(aBytes) == aText;
        if (Page.Table[Byte] != aText[I].unicode())
            return false;
    }
    return true;
}

QByteArray EncodeAnsi(QStringView aText) {
    return EncodeCodePage(*CodePage().Converter, aText);
}

QByteArray EncodeAnsiStart(QStringView aText, qsizetype aMaxBytes) {
    // The code pages are stateless: a longer start never encodes shorter, so
    // the cut is found by halving over the places between characters.
    QByteArray Whole = EncodeAnsi(aText);
    if (Whole.size() <= aMaxBytes)
        return Whole;
    qsizetype Fits = 0, TooLong = aText.size();
    QByteArray Best;
    while (TooLong - Fits > 1) {
        qsizetype Mid = Fits + (TooLong - Fits) / 2;
        // A pair stays whole: cut before it, or after it when before is where we are.
        if (aText[Mid].isLowSurrogate() && aText[Mid - 1].isHighSurrogate())
            Mid = Mid - 1 > Fits ? Mid - 1 : Mid + 1;
        if (Mid >= TooLong)
            break; // only the pair lies between, and it does not fit
        QByteArray Bytes = EncodeAnsi(aText.first(Mid));
        if (Bytes.size() <= aMaxBytes) {
            Fits = Mid;
            Best = std::move(Bytes);
        } else {
            TooLong = Mid;
        }
    }
    return Best;
}

qsizetype AnsiCutLength(QByteArrayView aBytes, qsizetype aMaxBytes) {
    if (aBytes.size() <= aMaxBytes)
        return aBytes.size();
    // A cut between characters leaves two halves that decode to the text of
    // the whole; one inside a character leaves a lead byte without its trail.
    const QString Whole = DecodeAnsi(aBytes);
    for (qsizetype Length = aMaxBytes; Length > 0; --Length)
        if (DecodeAnsi(aBytes.first(Length)) + DecodeAnsi(aBytes.sliced(Length)) == Whole)
            return Length;
    return 0;
}
