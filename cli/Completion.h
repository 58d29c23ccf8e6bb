// SPDX-License-Identifier: MIT
// Shell completion for bash, zsh and fish, made from the very options each
// command takes, so that it cannot drift from --help: kivmerge-cli
// --completion=SHELL prints the script, and the build installs what it prints.
#pragma once

#include <QCommandLineOption>
#include <QString>
#include <QStringList>

// The hidden program option that asks for a script.
extern const QCommandLineOption CompletionOption;

// The shells a script is made for.
QStringList CompletionShells();
// The script for aShell (one of CompletionShells()); empty for another.
QString CompletionScript(const QString &aShell);
