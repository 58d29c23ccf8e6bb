#include "ProgressDisplay.h"

#include <cfenv>
#include <cmath>
#include <limits>

int ProgressPercent(int K, int M) {
    static_assert(std::numeric_limits<long double>::digits >= 64,
                  "the percentage is defined with a 64-bit significand");
    const long double Step = static_cast<long double>(M) / 100.0L;
    const long double P = static_cast<long double>(K) / Step;
    if (!std::isfinite(P))
        return 0;
    // nearbyint rounds in the current mode, which is to-nearest-even unless
    // someone changed it; say so explicitly rather than rely on it.
    const int OldMode = std::fegetround();
    std::fesetround(FE_TONEAREST);
    const long double R = std::nearbyintl(P);
    std::fesetround(OldMode);
    if (R > static_cast<long double>(std::numeric_limits<int>::max()) ||
        R < static_cast<long double>(std::numeric_limits<int>::min()))
        return 0;
    return static_cast<int>(R);
}
