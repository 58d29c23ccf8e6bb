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
#include "io/SafeReplaceShared.h"

namespace SafeReplaceSteps {

// The problem of a target that is not a regular file, by its kind.
TSaveProblem KindOf(TFileKind aKind);
// A name's bytes (NativePath.h) as the system takes the name.
std::wstring WideOf(const QByteArray &aNative);
// aName in aFolder, a whole folder: as the system takes it, and as io/ does.
std::wstring InFolder(const QByteArray &aFolder, const QByteArray &aName);
QString InFolderPath(const QByteArray &aFolder, const QByteArray &aName);

} // namespace SafeReplaceSteps
