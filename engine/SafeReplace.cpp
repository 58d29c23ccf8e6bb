// SPDX-License-Identifier: MIT
#include "SafeReplace.h"

#include "EngineErrors.h"

TSafeReplace::TSafeReplace(const QString &aTarget) : Target(aTarget), File(aTarget) {}

TSafeReplace::~TSafeReplace() {
    Discard();
}

void TSafeReplace::Open() {
    if (!File.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw TSaveError(
            QStringLiteral("%1: cannot be created: %2").arg(Target, File.errorString()));
}

void TSafeReplace::Commit() {
    Done = true;
    // QSaveFile syncs the data (fdatasync) before the rename.
    if (!File.commit())
        throw TSaveError(QStringLiteral("%1: cannot be saved: %2").arg(Target, File.errorString()));
}

void TSafeReplace::Discard() {
    if (Done)
        return;
    Done = true;
    if (File.isOpen()) {
        File.cancelWriting();
        File.commit(); // refuses, and removes the temporary file now
    }
}
