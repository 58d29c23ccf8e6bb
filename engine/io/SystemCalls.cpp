// SPDX-License-Identifier: MIT
#include "SystemCalls.h"

#include "format/AnsiCodePage.h"

#ifdef Q_OS_WIN
#include <windows.h>
#endif

QString SystemErrorText(int aError) {
    return qt_error_string(aError);
}

QByteArray SystemAnsiCodePage() {
#ifdef Q_OS_WIN
    return "windows-" + QByteArray::number(uint(GetACP()));
#else
    return {};
#endif
}
