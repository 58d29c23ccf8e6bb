// SPDX-License-Identifier: MIT
#pragma once

#include <QtGlobal>

// Which file a name or an open handle stands for, whatever names it has now.
struct TFileIdentity {
    quint64 Device = 0;
    quint64 Inode = 0;
    bool operator==(const TFileIdentity &) const = default;
};
