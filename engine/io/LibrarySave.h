// SPDX-License-Identifier: MIT
// Saving a library into a file safely.
#pragma once

#include <QIODevice>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class TInputFile;

// Writes a library into aFile through aWrite, given the output and whether
// it will be synced. Throws TSaveError, or what aWrite or aTurn threw, and
// leaves the old file as it was. aInputs: the files the items are in (a
// save over one of them keeps it open for them). aTurn is called while the
// file goes to the disk.
void SaveReplacing(const QString &aFile, const std::vector<std::shared_ptr<TInputFile>> &aInputs,
                   const std::function<void(QIODevice &, bool)> &aWrite,
                   const std::function<void()> &aTurn);
