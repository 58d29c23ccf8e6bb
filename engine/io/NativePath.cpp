// SPDX-License-Identifier: MIT
#include "NativePath.h"

namespace {

// The shift works both ways: byte 0xE9 becomes U+DCE9 in PathFromNative, and ToNative subtracts
// the base to get 0xE9 back. SequenceLength refuses encoded surrogates, so a lone unit of this
// range in a decoded path can only stand for an escaped byte.
constexpr char16_t EscapeBase = 0xDC00; // + a byte 80..FF

// The length of the valid UTF-8 sequence at aText[aAt], or 0. Overlong forms,
// encoded surrogates and code points above U+10FFFF are not valid.
int SequenceLength(QByteArrayView aText, qsizetype aAt, char32_t &aCode) {
    const auto Byte = [&](qsizetype I) { return static_cast<unsigned char>(aText[I]); };
    const unsigned char Lead = Byte(aAt);
    int Length;
    char32_t Min;
    if (Lead < 0x80) {
        aCode = Lead;
        return 1;
    } else if (Lead >= 0xC2 && Lead <= 0xDF) {
        // Leads C0 and C1 fall through to the refusal, as they could only begin overlong forms of
        // codes below 0x80.
        Length = 2, Min = 0x80, aCode = Lead & 0x1F;
    } else if (Lead >= 0xE0 && Lead <= 0xEF) {
        Length = 3, Min = 0x800, aCode = Lead & 0x0F;
    } else if (Lead >= 0xF0 && Lead <= 0xF4) {
        Length = 4, Min = 0x10000, aCode = Lead & 0x07;
    } else {
        return 0;
    }
    // Must come before the loop, which reads up to Length bytes. A sequence cut off by the end of
    // the text counts as invalid, so its bytes are escaped one by one.
    if (aAt + Length > aText.size())
        return 0;
    for (int K = 1; K < Length; ++K) {
        const unsigned char Next = Byte(aAt + K);
        if ((Next & 0xC0) != 0x80)
            return 0;
        // Six bits a byte: E2 82 AC gives 0x2, then 0x82, then 0x20AC.
        aCode = (aCode << 6) | (Next & 0x3F);
    }
    // The lead alone does not rule these out: E0 80 AF decodes to 0x2F, below Min, ED A0 80 to the
    // surrogate 0xD800, and F4 90 80 80 to 0x110000.
    if (aCode < Min || aCode > 0x10FFFF || (aCode >= 0xD800 && aCode <= 0xDFFF))
        return 0;
    return Length;
}

bool IsEscapedByte(char16_t aUnit) {
    return aUnit >= EscapeBase + 0x80 && aUnit <= EscapeBase + 0xFF;
}

void AppendHex(QString &aOut, unsigned aValue, int aDigits) {
    // Pads but never cuts: 7 with two digits gives 07.
    aOut += QString::number(aValue, 16).toUpper().rightJustified(aDigits, u'0');
}

} // namespace

QString PathFromNative(QByteArrayView aBytes) {
    QString Path;
    Path.reserve(aBytes.size());
    for (qsizetype I = 0; I < aBytes.size();) {
        char32_t Code = 0;
        const int Length = SequenceLength(aBytes, I, Code);
        if (Length == 0) {
            Path += QChar(char16_t(EscapeBase + static_cast<unsigned char>(aBytes[I])));
            // Only one byte is passed over, since the next may start a valid sequence: C3 41
            // becomes U+DCC3 and then A.
            ++I;
            continue;
        }
        const char32_t Codes[1] = {Code};
        Path += QString::fromUcs4(Codes, 1);
        I += Length;
    }
    return Path;
}

namespace {

// False when aPath holds a surrogate that stands for no byte and no character.
bool ToNative(QStringView aPath, QByteArray &aBytes) {
    aBytes.clear();
    // Three bytes a unit is the upper bound: a surrogate pair takes four for its two units, an
    // escaped byte one.
    aBytes.reserve(aPath.size() * 3);
    for (qsizetype I = 0; I < aPath.size(); ++I) {
        const char16_t Unit = aPath[I].unicode();
        // Pairs go first because a low half can lie in the escape range: U+1F480 is D83D DC80, and
        // its second unit must not turn into byte 80.
        if (QChar::isHighSurrogate(Unit) && I + 1 < aPath.size() &&
            QChar::isLowSurrogate(aPath[I + 1].unicode())) {
            aBytes += aPath.mid(I, 2).toUtf8();
            ++I;
        } else if (IsEscapedByte(Unit)) {
            aBytes += char(Unit - EscapeBase);
        } else if (QChar::isSurrogate(Unit)) {
            return false;
        } else {
            aBytes += aPath.mid(I, 1).toUtf8();
        }
    }
    return true;
}

} // namespace

bool NativeBytesOf(QStringView aPath, QByteArray &aBytes) {
    return ToNative(aPath, aBytes);
}

QByteArray NativeFromPath(QStringView aPath) {
    QByteArray Bytes;
    ToNative(aPath, Bytes);
    return Bytes;
}

#ifndef _WIN32
// On Windows argv is in the ANSI code page, which not every name fits: the
// arguments come from the wide command line there (io/windows/NativeOpen.cpp).
QStringList ArgumentsFromNative(int argc, char **argv) {
    QStringList Arguments;
    for (int I = 0; I < argc; ++I)
        Arguments.append(PathFromNative(QByteArrayView(argv[I])));
    return Arguments;
}
#endif

QString EscapeForDisplay(QStringView aText) {
#ifdef _WIN32
    // A backslash separates a path's folders here, and no file name holds a
    // control character to be told from: doubled, every path would read wrong.
    constexpr bool DoubleBackslash = false;
#else
    constexpr bool DoubleBackslash = true;
#endif
    QString Out;
    Out.reserve(aText.size());
    for (qsizetype I = 0; I < aText.size(); ++I) {
        const char16_t C = aText[I].unicode();
        const bool Pair = QChar::isHighSurrogate(C) && I + 1 < aText.size() &&
                          QChar::isLowSurrogate(aText[I + 1].unicode());
        if (Pair) {
            Out += aText.mid(I, 2);
            ++I;
        } else if (C == u'\\' && DoubleBackslash) {
            Out += QStringLiteral("\\\\");
        } else if (C == u'\t') {
            Out += QStringLiteral("\\t");
        } else if (C == u'\n') {
            Out += QStringLiteral("\\n");
        } else if (C == u'\r') {
            Out += QStringLiteral("\\r");
        } else if (C < 0x20 || C == 0x7F) {
            Out += QStringLiteral("\\x");
            AppendHex(Out, C, 2);
        } else if (IsEscapedByte(C)) {
            Out += QStringLiteral("\\x");
            AppendHex(Out, C - EscapeBase, 2);
        } else if ((C >= 0x80 && C <= 0x9F) || C == 0x061C || (C >= 0x200E && C <= 0x200F) ||
                   (C >= 0x2028 && C <= 0x202E) || (C >= 0x2066 && C <= 0x2069) ||
                   QChar::isSurrogate(C)) {
            Out += QStringLiteral("\\u{");
            AppendHex(Out, C, 4);
            Out += u'}';
        } else {
            Out += QChar(C);
        }
    }
    return Out;
}
