// SPDX-License-Identifier: MIT
// The order a save writes items in: natural order of their names.
#pragma once

#include <QStringList>

#include <functional>
#include <vector>

#include "io/LibrarySave.h"

// Item indices of aNames in natural order of the names, ties by index.
// aKeys has room for every name's natural-order key. TOffset is 32 bits wide
// unless the keys take 4 GiB or more. aGiveTurn is called every few
// milliseconds of work.
template <typename TOffset>
TItemOrder SortByKeys(const QStringList &aNames, char *aKeys,
                      const std::function<void()> &aGiveTurn);
extern template TItemOrder SortByKeys<quint32>(const QStringList &, char *,
                                               const std::function<void()> &);
extern template TItemOrder SortByKeys<quint64>(const QStringList &, char *,
                                               const std::function<void()> &);
