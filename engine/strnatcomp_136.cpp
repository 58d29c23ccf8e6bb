#include "strnatcomp_136.h"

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

int NaturalCompare(QStringView A, QStringView B, bool CaseSensitive) {
    qsizetype AI = 0;
    qsizetype BI = 0;
    for (;;) {
        ++AI;
        ++BI;
        char16_t CA = CharAtOrZero(A, AI);
        char16_t CB = CharAtOrZero(B, BI);
        while (IsNatSpace(CA))
            CA = CharAtOrZero(A, ++AI);
        while (IsNatSpace(CB))
            CB = CharAtOrZero(B, ++BI);

        if (IsNatDigit(CA) && IsNatDigit(CB)) {
            // Views of the rest, never copies: the run helpers stop at the run's end.
            const QStringView TA = A.sliced(AI - 1);
            const QStringView TB = B.sliced(BI - 1);
            const int R = (CA == u'0' || CB == u'0') ? CompareLeftAligned(TA, TB)
                                                     : CompareRightAligned(TA, TB);
            if (R != 0)
                return R;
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
    }
}
