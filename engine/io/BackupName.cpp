// SPDX-License-Identifier: MIT
#include "BackupName.h"

#include <algorithm>

#include "io/FileCalls.h"
#include "io/NativePath.h"

namespace {

// The suffix of simple backups: one that would put the backup elsewhere, or
// name nothing, is the usual one.
QByteArray SimpleSuffix(const QString &aSuffix) {
    const QByteArray Suffix = NativeFromPath(aSuffix);
    if (Suffix.isEmpty() || Suffix.contains('/') || Suffix.contains('\0') ||
        PathFromNative(Suffix) != aSuffix)
        return "~";
    return Suffix;
}

// Whether the number aLeft, in digits, is above aRight.
bool NumberAbove(const QByteArray &aLeft, const QByteArray &aRight) {
    return aLeft.size() != aRight.size() ? aLeft.size() > aRight.size() : aLeft > aRight;
}

QByteArray NextNumber(QByteArray aDigits) {
    qsizetype At = aDigits.size();
    while (At > 0 && aDigits[At - 1] == '9')
        aDigits[--At] = '0';
    if (At == 0)
        return '1' + aDigits;
    ++aDigits[At - 1];
    return aDigits;
}

// The highest N of aDir's entries aName.~N~ (digits, the first not 0, of any
// length); empty where there is none, or the folder cannot be listed.
QByteArray HighestBackupNumber(TSystemHandle aDir, const QByteArray &aName) {
    const QByteArray Start = aName + ".~";
    QByteArray Highest;
    ListFolder(aDir, [&](QByteArrayView aEntered) {
        if (aEntered.size() < Start.size() + 2 || !aEntered.startsWith(Start) ||
            !aEntered.endsWith('~'))
            return;
        const QByteArrayView Digits =
            aEntered.sliced(Start.size(), aEntered.size() - Start.size() - 1);
        if (Digits.front() == '0' ||
            !std::all_of(Digits.begin(), Digits.end(), [](char C) { return C >= '0' && C <= '9'; }))
            return;
        if (NumberAbove(Digits.toByteArray(), Highest))
            Highest = Digits.toByteArray();
    });
    return Highest;
}

// A name longer than the folder takes is aName~, aName cut where it must be
// (as GNU shortens a numbered backup's name); false when it was cut.
bool FitInFolder(TSystemHandle aDir, QByteArray &aBackup, qsizetype aNameLength) {
    const qint64 Longest = LongestNameIn(aDir);
    if (aBackup.size() <= Longest)
        return true;
    aBackup.truncate(std::min<qsizetype>(aNameLength, Longest - 1));
    aBackup += '~';
    return false;
}

} // namespace

TBackupName BackupNameFor(TSystemHandle aDir, const QByteArray &aName, const TBackupRule &aRule,
                          const QByteArray &aTaken) {
    TBackupName Made;
    if (aRule.Kind == TBackupKind::Simple) {
        Made.Name = aName + SimpleSuffix(aRule.Suffix);
        return Made;
    }
    QByteArray Highest = HighestBackupNumber(aDir, aName);
    if (NumberAbove(aTaken, Highest))
        Highest = aTaken;
    if (Highest.isEmpty() && aRule.Kind == TBackupKind::Existing) {
        Made.Name = aName + SimpleSuffix(aRule.Suffix);
    } else {
        Made.Number = NextNumber(Highest);
        Made.Name = aName + ".~" + Made.Number + '~';
        Made.Numbered = true;
    }
    // A name as long as the last one's is not looked at again, as GNU does not.
    if (Highest.isEmpty() || Made.Number.size() != Highest.size())
        Made.Extended = FitInFolder(aDir, Made.Name, aName.size());
    return Made;
}
