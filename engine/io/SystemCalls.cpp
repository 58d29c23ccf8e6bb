// SPDX-License-Identifier: MIT
// What SystemCalls.h says the same on every system; the waits and signals
// are the system's (posix/SystemCalls.cpp).
#include "SystemCalls.h"

bool IsFaultOfTheFile(int aError) {
    switch (aError) {
    case ENOENT:
    case ENOTDIR:
    case EACCES:
    case EPERM:
    case ELOOP:
    case EISDIR:
    case ENXIO:
    case ENODEV:
    case EOVERFLOW:
        return true;
    default:
        return false;
    }
}
