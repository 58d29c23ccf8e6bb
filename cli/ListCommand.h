// SPDX-License-Identifier: MIT
// kivmerge-cli list: what a library holds.
#pragma once

#include <QStringList>

// aArguments as given to the program, the command second.
int RunList(const QStringList &aArguments);
