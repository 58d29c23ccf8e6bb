// SPDX-License-Identifier: MIT
// The name a backup takes beside the file it keeps, as GNU cp, mv and
// install name theirs: NAME + the suffix, or NAME.~N~ one past the highest
// N of the folder's backups of NAME.
#pragma once

#include <QByteArray>

#include "io/BackupRule.h"
#include "io/SystemHandle.h"

// A backup's name in its folder.
struct TBackupName {
    QByteArray Name;
    QByteArray Number;     // of a numbered one
    bool Numbered = false; // made without replacing what has the name
    bool Extended = true;  // false: cut to fit the folder
};

// The backup of aName in the folder aDir (an open handle) by aRule, which
// keeps one; aTaken: a number found taken since the folder was looked at,
// which the next one must pass.
TBackupName BackupNameFor(TSystemHandle aDir, const QByteArray &aName, const TBackupRule &aRule,
                          const QByteArray &aTaken = {});
