// SPDX-License-Identifier: MIT
#include "ProgressDisplay.h"

#include <cmath>
#include <limits>

int ProgressPercent(int K, int M) {
    static_assert(std::numeric_limits<long double>::digits >= 64,
                  "the percentage is defined with a 64-bit significand");
    const long double Step = static_cast<long double>(M) / 100.0L;
    const long double P = static_cast<long double>(K) / Step;
    if (!std::isfinite(P))
        return 0;
    // The program never leaves round-to-nearest (ties to even), the mode
    // nearbyint rounds in.
    const long double R = std::nearbyintl(P);
    if (R > static_cast<long double>(std::numeric_limits<int>::max()) ||
        R < static_cast<long double>(std::numeric_limits<int>::min()))
        return 0;
    return static_cast<int>(R);
}

void TPercentSteps::StepTo(int K, int M) {
    Max = M;
    From = K;
    Percent = ProgressPercent(K, M);
    // Past a hundred steps the percentage only grows with K; below, each
    // position is worked out on its own.
    Until = K + 1;
    if (M >= 100) {
        int Low = K, High = std::numeric_limits<int>::max();
        while (High - Low > 1) {
            const int Mid = Low + (High - Low) / 2;
            (ProgressPercent(Mid, M) == Percent ? Low : High) = Mid;
        }
        Until = High;
    }
}
