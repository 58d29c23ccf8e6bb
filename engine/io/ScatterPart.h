// SPDX-License-Identifier: MIT
// One buffer of a read scattered over several, or of a write gathered from
// several (ReadScatterAt, WriteGatherAt in FileCalls.h).
#pragma once

#include <cstddef>

// Laid out as POSIX's iovec, so that the POSIX code hands an array of them to
// preadv and pwritev as it is (io/posix/ checks the layout); the Windows code
// reads or writes them one after the other.
struct TScatterPart {
    char *Data; // null: the bytes are read past (TReadHelpers)
    size_t Size;
};
