// SPDX-License-Identifier: MIT
// kivmerge-cli merge: the library merge for scripts.
#pragma once

#include <QStringList>

// aArguments as given to the program, the command second.
int RunMerge(const QStringList &aArguments);
