// SPDX-License-Identifier: MIT
// The steps of the safe replace that are the same on every system; for the
// safe replace and its backup alone (io/posix/, io/windows/). The members of
// TSafeReplace that call no system are in SafeReplaceShared.cpp too.
#pragma once

#include <QByteArray>

#include <functional>

namespace SafeReplaceSteps {

// A name for a temporary file beside the target, short enough to fit beside
// a 255-byte name.
QByteArray NewTempName();
// Runs aSync (0 or an errno) on a thread of its own, giving aGiveTurn turns
// meanwhile; once the file is in place (aMayStop false) a cancel is let pass.
int SyncBeside(const std::function<int()> &aSync, const std::function<void()> &aGiveTurn,
               bool aMayStop);

} // namespace SafeReplaceSteps
