// SPDX-License-Identifier: MIT
// The backup options of GNU cp, mv and install, read as they read them:
// -b, --backup[=CONTROL], -S/--suffix=SUFFIX, and VERSION_CONTROL and
// SIMPLE_BACKUP_SUFFIX for what the command line leaves out.
#pragma once

#include <QCommandLineOption>
#include <QStringList>

#include "io/BackupRule.h"

class TCommandLine;

extern const QCommandLineOption BackupOption;
extern const QCommandLineOption SuffixOption;

// The words CONTROL may be, each kind's most telling word first.
QStringList BackupControlWords();

// The rule aLine asks for: none unless --backup, -b or --suffix is given.
// The last CONTROL given counts, else VERSION_CONTROL, else "existing"; a
// unique start of a word stands for it. A word that is none of them, or the
// start of words of more than one kind, is a usage error that lists them.
TBackupRule BackupRuleOf(const TCommandLine &aLine);
