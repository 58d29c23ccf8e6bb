// SPDX-License-Identifier: MIT
#include "ErrnoText.h"

#include <QtGlobal>

QString SystemErrorText(int aError) {
    return qt_error_string(aError);
}
