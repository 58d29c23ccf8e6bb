// SPDX-License-Identifier: MIT
// What the safe replace and its backup both do with the files of a folder;
// for SafeReplace.cpp and SafeReplaceBackup.cpp alone.
#pragma once

#include <QByteArray>

#include <sys/stat.h>

#include <functional>

#include "EngineErrors.h"
#include "io/SafeReplaceShared.h"

namespace SafeReplaceSteps {

// The problem of a target that is not a regular file, by its kind.
TSaveProblem KindOf(mode_t aMode);
// Whether a rename may take the name of what aOwner owns in aFolder.
bool MayReplaceIn(const struct stat &aFolder, unsigned aOwner);
// Gives aHandle's file the owner, group and mode of the file it replaces, as
// far as the user may: 0 or the errno of the permissions that could not be set.
int GiveOwnerAndMode(int aHandle, unsigned aMode, unsigned aOwner, unsigned aGroup);
// Whether a no-replace rename's error says the file system has none.
bool NoReplaceUnsupported(int aError);
// A rename that replaces nothing that came meanwhile: 0 or an errno.
int RenameWithoutReplacing(int aDir, const char *aFrom, const char *aTo);

} // namespace SafeReplaceSteps
