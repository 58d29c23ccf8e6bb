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

// A code unit outside digit runs becomes two bytes, big-endian; it is never
// 0 (the end), never a blank (skipped) and never a digit. Every digit
// compares alike against any other code unit, so a digit run becomes a
// two-byte marker taken from the digits' own codes, followed by what decides
// between two runs: a run led by 0 is smaller than any other run and compares
// digit by digit, a run that ends first being smaller (hence an end mark
// below every digit); any other run compares by its length, then digit by
// digit. Inside a run both keys are at the same place, so its digits and
// marks take a byte each.
constexpr char16_t FractionRun = u'0';
constexpr char16_t NumberRun = u'1';
constexpr char RunEnd = 1;
// A run's length in one byte, or this byte and eight more.
constexpr unsigned char LongRun = 0xFF;

char *PutUnit(char *aOut, char16_t aUnit) {
    aOut[0] = char(aUnit >> 8);
    aOut[1] = char(aUnit);
    return aOut + 2;
}

} // namespace

char *WriteNaturalSortKey(QStringView S, char *aOut) {
    char *Out = aOut;
    qsizetype I = 0;
    while (I < S.size()) {
        const char16_t C = S[I].unicode();
        if (C == 0)
            break;
        if (IsNatSpace(C)) {
            ++I;
            continue;
        }
        if (!IsNatDigit(C)) {
            Out = PutUnit(Out, C);
            ++I;
            continue;
        }
        const qsizetype Length = RunLength(S, I);
        if (C == u'0') {
            Out = PutUnit(Out, FractionRun);
            for (qsizetype K = 0; K < Length; ++K)
                *Out++ = char(S[I + K].unicode());
            *Out++ = RunEnd;
        } else {
            Out = PutUnit(Out, NumberRun);
            if (Length < LongRun) {
                *Out++ = char(Length);
            } else {
                *Out++ = char(LongRun);
                for (int Shift = 56; Shift >= 0; Shift -= 8)
                    *Out++ = char(quint64(Length) >> Shift);
            }
            for (qsizetype K = 0; K < Length; ++K)
                *Out++ = char(S[I + K].unicode());
        }
        I += Length;
    }
    return Out;
}

QByteArray NaturalSortKey(QStringView S) {
    QByteArray Key(NaturalSortKeyBound(S.size()), Qt::Uninitialized);
    Key.truncate(WriteNaturalSortKey(S, Key.data()) - Key.constData());
    return Key;
}
