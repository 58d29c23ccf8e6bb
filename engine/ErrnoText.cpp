// SPDX-License-Identifier: MIT
#include "ErrnoText.h"

#include <QtGlobal>

#include <cerrno>
#include <cstring>

#ifdef _WIN32
namespace {

// Qt on Windows reads a number as the system's error code, not as an errno;
// and the C runtime has words for the errno values up to 42 only.
const char *WordsBeyondTheRuntime(int aError) {
    switch (aError) {
    case ECANCELED:
        return "Operation canceled";
    case EOPNOTSUPP:
    case ENOTSUP:
        return "Operation not supported";
    case ELOOP:
        return "Too many levels of symbolic links";
    case EOVERFLOW:
        return "Value too large for defined data type";
    case ETIMEDOUT:
        return "Connection timed out";
    case EWOULDBLOCK:
        return "Resource temporarily unavailable";
    default:
        return nullptr;
    }
}

} // namespace
#endif

QString SystemErrorText(int aError) {
#ifdef _WIN32
    if (const char *Words = WordsBeyondTheRuntime(aError))
        return QString::fromLatin1(Words);
    return QString::fromLocal8Bit(std::strerror(aError));
#else
    return qt_error_string(aError);
#endif
}
