// SPDX-License-Identifier: MIT
// kivmerge-cli merge: the library merge for scripts.
#pragma once

#include <QCommandLineOption>
#include <QList>
#include <QStringList>

// The options of merge beside help, in the order --help gives them.
QList<QCommandLineOption> MergeOptions();
// aArguments as given to the program, the command second.
int RunMerge(const QStringList &aArguments);
