// SPDX-License-Identifier: MIT
// The commands of kivmerge-cli, dispatched by name. Each returns the process exit code; a usage
// error is thrown as TUsageError, an engine failure as TEngineError, and main
// turns both into messages and exit codes.
#pragma once

#include <QStringList>

// aArguments as QCoreApplication::arguments() gives them, program first.
int RunCli(const QStringList &aArguments);
