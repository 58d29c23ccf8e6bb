// SPDX-License-Identifier: MIT
// Whether, and under which name, a save keeps the file it replaces: the
// backups of GNU cp, mv and install (--backup=CONTROL, --suffix).
#pragma once

#include <QString>

enum class TBackupKind {
    None,     // the file replaced is gone
    Simple,   // NAME + the suffix, in place of an earlier one
    Numbered, // NAME.~N~, N one more than the highest one there
    Existing, // numbered where a numbered one is there, simple otherwise
};

struct TBackupRule {
    TBackupKind Kind = TBackupKind::None;
    // Of a simple backup; one that is empty or holds a '/' counts as "~".
    QString Suffix = QStringLiteral("~");
};
