// SPDX-License-Identifier: MIT
// A count of the engine's in an int field or a progress value.
#pragma once

#include <QtGlobal>

#include <algorithm>
#include <limits>

// Held at int's largest rather than wrapped round.
inline int ClampToInt(qsizetype aValue) {
    return static_cast<int>(std::min<qsizetype>(aValue, std::numeric_limits<int>::max()));
}
