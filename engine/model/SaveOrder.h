// SPDX-License-Identifier: MIT
// The order a save writes items in: natural order of their names.
#pragma once

#include <functional>

#include "io/LargeMemory.h"
#include "io/LibrarySave.h"
#include "model/NamePool.h"

// Item indices of aNames in natural order of the names, ties by index.
// aMemory holds the keys of names that need more than their first bytes to
// be told apart. aGiveTurn is called every few milliseconds of work.
TItemOrder SortNamesNaturally(const TNamePool &aNames, TScratchMemory &aMemory,
                              const std::function<void()> &aGiveTurn);
