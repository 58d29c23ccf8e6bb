// SPDX-License-Identifier: MIT
// Runs the portable units of the engine under Wine: natural order and its
// keys, code pages and collation keys through the system's text services,
// and the items' checksum.
#include <QByteArray>
#include <QString>

#include <cstdio>
#include <cstring>

#include "format/AnsiCodePage.h"
#include "format/RecordChecksum.h"
#include "model/NameCollation.h"
#include "strnatcomp_136.h"

namespace {

// Counts checks and failures in two shared counters, which Check updates as it prints a line for
// each claim; main makes the claims in order and turns the failures into the exit code. A
// natural-order pair is tested both by NaturalCompare and through KeyOrder, so the sort keys must
// agree with the direct comparison. The code page is set before text is decoded, and the collation
// locale before name keys are made.
int Checks = 0, Failures = 0;

void Check(bool aOk, const char *aWhat) {
    std::printf("%s %s\n", aOk ? "ok  " : "FAIL", aWhat);
    ++Checks;
    Failures += aOk ? 0 : 1;
}

// memcmp promises no more than a sign, so results are brought to -1, 0 or 1 before they are
// compared: 37 gives 1.
int Sign(int aValue) {
    return (aValue > 0) - (aValue < 0);
}

// Orders two keys as their rule asks: the bytes both have by memcmp, then the shorter key first.
int KeyOrder(const QString &A, const QString &B) {
    const QByteArray KeyA = NaturalSortKey(A), KeyB = NaturalSortKey(B);
    const int Common =
        std::memcmp(KeyA.constData(), KeyB.constData(), size_t(qMin(KeyA.size(), KeyB.size())));
    return Common ? Sign(Common) : Sign(int(KeyA.size() - KeyB.size()));
}

} // namespace

int main() {
    const struct {
        const char *A, *B;
        int Order;
    } Natural[] = {{"star2", "star10", -1}, {"star10", "star2", 1}, {"b", "a", 1}, {"a7", "a7", 0}};
    for (const auto &Case : Natural) {
        const QString A = QString::fromLatin1(Case.A), B = QString::fromLatin1(Case.B);
        const QByteArray What =
            "natural order and its key: " + QByteArray(Case.A) + " vs " + Case.B;
        Check(Sign(NaturalCompare(A, B, true)) == Case.Order && KeyOrder(A, B) == Case.Order,
              What.constData());
    }

    Check(LibraryCodePageNamed("cp1251") == "windows-1251" &&
              LibraryCodePageNamed("Shift_JIS") == "windows-932",
          "code page names, as the converters elsewhere take them");
    Check(SetAnsiCodePage("windows-1252") &&
              DecodeAnsi("\xe9t\xe9") == QStringLiteral("\u00e9t\u00e9"),
          "windows-1252 through the system's conversions");

    SetNameCollationLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    Check(!NameSortKey(u"Star").isEmpty() && NamesEqual(u"Star", u"Star") &&
              !NamesEqual(u"Star", u"star"),
          "collation keys, case-sensitive");

    Check(TRecordChecksum::Of("Star", 4) == TRecordChecksum::Of("Star", 4) &&
              TRecordChecksum::Of("Star", 4) != TRecordChecksum::Of("Stas", 4),
          "the items' checksum (xxHash's dispatch)");

    std::printf("%d passed, %d failed\n", Checks - Failures, Failures);
    return Failures ? 1 : 0;
}
