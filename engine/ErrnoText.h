// SPDX-License-Identifier: MIT
// The system's reason for an error number, as a person reads it: a leaf of
// its own, so that the error texts and io/ both use it from below.
#pragma once

#include <QString>

// The system's reason for aError (an errno), as a person reads it.
QString SystemErrorText(int aError);
