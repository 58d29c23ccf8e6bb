// SPDX-License-Identifier: MIT
#include "SystemCalls.h"

QString SystemErrorText(int aError) {
    return qt_error_string(aError);
}
