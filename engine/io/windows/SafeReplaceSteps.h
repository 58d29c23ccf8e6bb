// SPDX-License-Identifier: MIT
// What the safe replace and its backup both do on Windows; for
// SafeReplace.cpp and SafeReplaceBackup.cpp alone.
#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <string>

#include "EngineErrors.h"
#include "io/FileStatus.h"

namespace SafeReplaceSteps {

// The problem of a target that is not a regular file, by its kind.
TSaveProblem KindOf(TFileKind aKind);
// A name's bytes (NativePath.h) as the system takes the name.
std::wstring WideOf(const QByteArray &aNative);
// aName in aFolder, a whole folder: as the system takes it, and as io/ does.
std::wstring InFolder(const QByteArray &aFolder, const QByteArray &aName);
QString InFolderPath(const QByteArray &aFolder, const QByteArray &aName);
// A name for a temporary file beside the target.
QByteArray NewTempName();
// Runs aSync (0 or an errno) on a thread of its own, giving aGiveTurn turns
// meanwhile; once the file is in place (aMayStop false) a cancel is let pass.
int SyncBeside(const std::function<int()> &aSync, const std::function<void()> &aGiveTurn,
               bool aMayStop);

} // namespace SafeReplaceSteps
