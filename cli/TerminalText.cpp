// SPDX-License-Identifier: MIT
#include "TerminalText.h"

#include <unicode/uchar.h>

namespace {

int CodePointColumns(char32_t aCode) {
    switch (u_charType(UChar32(aCode))) {
    case U_NON_SPACING_MARK:
    case U_ENCLOSING_MARK:
        return 0;
    case U_FORMAT_CHAR:
        return aCode == 0xAD ? 1 : 0; // a soft hyphen is shown where it stands
    default:
        break;
    }
    // The jamo that complete a Hangul syllable share its two columns.
    if ((aCode >= 0x1160 && aCode <= 0x11FF) || (aCode >= 0xD7B0 && aCode <= 0xD7FF))
        return 0;
    const int Width = u_getIntPropertyValue(UChar32(aCode), UCHAR_EAST_ASIAN_WIDTH);
    return Width == U_EA_WIDE || Width == U_EA_FULLWIDTH ? 2 : 1;
}

// The code point that ends before aEnd, and where it starts.
char32_t CodePointBefore(QStringView aText, qsizetype &aEnd) {
    const char16_t Last = aText[--aEnd].unicode();
    if (QChar::isLowSurrogate(Last) && aEnd > 0 && aText[aEnd - 1].isHighSurrogate())
        return QChar::surrogateToUcs4(aText[--aEnd].unicode(), Last);
    return Last;
}

} // namespace

qsizetype DisplayColumns(QStringView aText) {
    qsizetype Columns = 0;
    for (qsizetype End = aText.size(); End > 0;)
        Columns += CodePointColumns(CodePointBefore(aText, End));
    return Columns;
}

QString KeepEndInColumns(QStringView aText, qsizetype aColumns) {
    static constexpr QStringView Ellipsis = u"...";
    if (DisplayColumns(aText) <= aColumns)
        return aText.toString();
    if (aColumns < Ellipsis.size())
        return QString();
    const qsizetype Room = aColumns - Ellipsis.size();
    qsizetype Start = aText.size();
    qsizetype Used = 0;
    for (qsizetype At = Start; At > 0;) {
        const int Columns = CodePointColumns(CodePointBefore(aText, At));
        if (Used + Columns > Room)
            break;
        Used += Columns;
        Start = At;
    }
    // A mark whose base was cut off would sit on the dots.
    while (Start < aText.size()) {
        qsizetype Next = Start + 1;
        const char16_t Unit = aText[Start].unicode();
        char32_t Code = Unit;
        if (QChar::isHighSurrogate(Unit) && Next < aText.size() && aText[Next].isLowSurrogate())
            Code = QChar::surrogateToUcs4(Unit, aText[Next++].unicode());
        if (CodePointColumns(Code) != 0)
            break;
        Start = Next;
    }
    QString Kept = Ellipsis.toString();
    Kept += aText.sliced(Start);
    return Kept;
}
