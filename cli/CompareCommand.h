// SPDX-License-Identifier: MIT
// kivmerge-cli compare: whether two libraries hold the same items, as cmp
// tells whether two files hold the same bytes.
#pragma once

#include <QCommandLineOption>
#include <QList>
#include <QStringList>

// The options of compare beside help, in the order --help gives them.
QList<QCommandLineOption> CompareOptions();
// aArguments as given to the program, the command second. 0: the same items,
// 1: different ones, 2: trouble (a library not read whole, a usage error).
int RunCompare(const QStringList &aArguments);
