// SPDX-License-Identifier: MIT
// kivmerge-cli list: what a library holds.
#pragma once

#include <QCommandLineOption>
#include <QList>
#include <QStringList>

// The options of list beside help, in the order --help gives them.
QList<QCommandLineOption> ListOptions();
// aArguments as given to the program, the command second.
int RunList(const QStringList &aArguments);
