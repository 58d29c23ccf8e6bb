// SPDX-License-Identifier: MIT
#include "strnatcomp_136.h"

#include <algorithm>

char16_t CharAtOrZero(QStringView S, qsizetype I) {
    return (I >= 1 && I <= S.size()) ? S[I - 1].unicode() : char16_t(0);
}

bool IsNatDigit(char16_t C) {
    return C >= u'0' && C <= u'9';
}

bool IsNatSpace(char16_t C) {
    return C != 0 && C <= 32;
}

char16_t NatUpCase(char16_t C) {
    // One code unit on its own: a surrogate half stays as it is.
    return QChar(C).toUpper().unicode();
}

namespace {

// Both helpers only ever look at the runs, so they stop at the first position
// where either side leaves its run.
int CompareRuns(QStringView TA, QStringView TB, bool ByDigit) {
    for (qsizetype I = 1;; ++I) {
        const char16_t A = CharAtOrZero(TA, I);
        const char16_t B = CharAtOrZero(TB, I);
        const bool DA = IsNatDigit(A);
        const bool DB = IsNatDigit(B);
        if (!DA && !DB)
            return 0;
        if (!DA)
            return -1;
        if (!DB)
            return +1;
        if (ByDigit) {
            if (A < B)
                return -1;
            if (A > B)
                return +1;
        }
    }
}

} // namespace

int CompareRightAligned(QStringView TA, QStringView TB) {
    return CompareRuns(TA, TB, false);
}

int CompareLeftAligned(QStringView TA, QStringView TB) {
    return CompareRuns(TA, TB, true);
}

namespace {

// Length of the digit run that starts at 0-based index aFrom.
qsizetype RunLength(QStringView S, qsizetype aFrom) {
    qsizetype End = aFrom;
    while (End < S.size() && IsNatDigit(S[End].unicode()))
        ++End;
    return End - aFrom;
}

} // namespace

// Where both sides reach a digit, the step-by-step definition re-examines the
// rest of both runs at every digit position. Its outcome is always that of one
// pass over the runs: when either run starts with 0, the first differing digit
// decides and a run that ends first is smaller; otherwise the longer run is
// larger, and runs of one length are decided by their first differing digit.
// Identical runs never decide, and the comparison goes on after them.
int NaturalCompare(QStringView A, QStringView B, bool CaseSensitive) {
    qsizetype AI = 0; // 0-based index of the next code unit to read
    qsizetype BI = 0;
    auto At = [](QStringView S, qsizetype I) {
        return I < S.size() ? S[I].unicode() : char16_t(0);
    };
    for (;;) {
        char16_t CA = At(A, AI);
        char16_t CB = At(B, BI);
        while (IsNatSpace(CA))
            CA = At(A, ++AI);
        while (IsNatSpace(CB))
            CB = At(B, ++BI);

        if (IsNatDigit(CA) && IsNatDigit(CB)) {
            const qsizetype LA = RunLength(A, AI);
            const qsizetype LB = RunLength(B, BI);
            const bool Fraction = CA == u'0' || CB == u'0';
            if (!Fraction && LA != LB)
                return LA < LB ? -1 : +1;
            const qsizetype Common = std::min(LA, LB);
            for (qsizetype K = 0; K < Common; ++K) {
                const char16_t DA = A[AI + K].unicode();
                const char16_t DB = B[BI + K].unicode();
                if (DA != DB)
                    return DA < DB ? -1 : +1;
            }
            if (LA != LB)
                return LA < LB ? -1 : +1;
            AI += LA;
            BI += LB;
            continue;
        }

        if (CA == 0 && CB == 0)
            return 0;
        if (!CaseSensitive) {
            CA = NatUpCase(CA);
            CB = NatUpCase(CB);
        }
        if (CA < CB)
            return -1;
        if (CA > CB)
            return +1;
        ++AI;
        ++BI;
    }
}

namespace {

// A code unit outside digit runs becomes one byte below 0x80, else two or
// three in the way UTF-8 writes a code point: bytes whose order is the
// units' order, and whose first byte tells how many follow. It is never 0
// (the end), never a blank (skipped) and never a digit. Every digit compares
// alike against any other code unit, so a digit run becomes a one-byte
// marker taken from the digits' own codes, followed by what decides between
// two runs: a run led by 0 is smaller than any other run and compares digit
// by digit, a run that ends first being smaller (hence an end mark below
// every digit); any other run compares by its length, then digit by digit.
// Inside a run both keys are at the same place, so digits and marks take
// half a byte each, two to a byte, high half first, the last byte's low half
// 0 where a run leaves it over: ten digits take five bytes.
constexpr char FractionRun = '0';
constexpr char NumberRun = '1';
// A run's length in one byte, or this byte and eight more.
constexpr unsigned char LongRun = 0xFF;

inline bool IsDigitUnit(unsigned C) {
    return C - '0' <= 9;
}

inline bool IsBlankUnit(unsigned C) {
    return C - 1 < 32;
}

inline char *PutUnit(char *aOut, unsigned aUnit) {
    if (aUnit < 0x80) {
        *aOut = char(aUnit);
        return aOut + 1;
    }
    if (aUnit < 0x800) {
        aOut[0] = char(0xC0 | (aUnit >> 6));
        aOut[1] = char(0x80 | (aUnit & 0x3F));
        return aOut + 2;
    }
    aOut[0] = char(0xE0 | (aUnit >> 12));
    aOut[1] = char(0x80 | ((aUnit >> 6) & 0x3F));
    aOut[2] = char(0x80 | (aUnit & 0x3F));
    return aOut + 3;
}

// The half bytes aHalf(0) to aHalf(aCount - 1), two to a byte, high half
// first, a last lone half followed by 0.
template <typename THalf> char *PutHalves(char *aOut, qsizetype aCount, THalf aHalf) {
    qsizetype K = 0;
    for (; K + 1 < aCount; K += 2)
        *aOut++ = char((aHalf(K) << 4) | aHalf(K + 1));
    if (K < aCount)
        *aOut++ = char(aHalf(K) << 4);
    return aOut;
}

template <typename TUnit>
char *WriteKey(const TUnit *S, qsizetype aSize, char *aOut, qsizetype aEnough) {
    char *Out = aOut;
    qsizetype I = 0;
    while (I < aSize && Out - aOut < aEnough) {
        const unsigned C = S[I];
        if (C == 0)
            break;
        if (IsBlankUnit(C)) {
            ++I;
            continue;
        }
        if (!IsDigitUnit(C)) {
            Out = PutUnit(Out, C);
            ++I;
            continue;
        }
        qsizetype End = I + 1;
        while (End < aSize && IsDigitUnit(S[End]))
            ++End;
        const qsizetype Length = End - I;
        const TUnit *Digits = S + I;
        if (C == '0') {
            *Out++ = FractionRun;
            Out = PutHalves(Out, Length + 1, [Digits, Length](qsizetype K) {
                return K < Length ? unsigned(Digits[K]) - '0' + 1 : 0u;
            });
        } else {
            *Out++ = NumberRun;
            if (Length < LongRun) {
                *Out++ = char(Length);
            } else {
                *Out++ = char(LongRun);
                for (int Shift = 56; Shift >= 0; Shift -= 8)
                    *Out++ = char(quint64(Length) >> Shift);
            }
            Out =
                PutHalves(Out, Length, [Digits](qsizetype K) { return unsigned(Digits[K]) - '0'; });
        }
        I = End;
    }
    return Out;
}

} // namespace

char *WriteNaturalSortKey(QStringView S, char *aOut, qsizetype aEnough) {
    return WriteKey(S.utf16(), S.size(), aOut, aEnough);
}

char *WriteNaturalSortKey(QLatin1StringView S, char *aOut, qsizetype aEnough) {
    return WriteKey(reinterpret_cast<const unsigned char *>(S.data()), S.size(), aOut, aEnough);
}

QByteArray NaturalSortKey(QStringView S) {
    QByteArray Key(NaturalSortKeyBound(S.size()), Qt::Uninitialized);
    Key.truncate(WriteNaturalSortKey(S, Key.data()) - Key.constData());
    return Key;
}
