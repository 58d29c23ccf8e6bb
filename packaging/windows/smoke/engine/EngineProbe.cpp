// SPDX-License-Identifier: MIT
// Runs the portable units of the engine under Wine: natural order and its
// keys, code page names through ICU's converters and its data, collation
// keys, and the items' checksum.
#include <QByteArray>
#include <QString>
#include <QStringDecoder>

#include <cstdio>
#include <cstring>

#include "format/AnsiCodePage.h"
#include "format/RecordChecksum.h"
#include "model/NameCollation.h"
#include "strnatcomp_136.h"

// Defined in io/ with the system's calls, which do not build for Windows yet.
QByteArray SystemAnsiCodePage() {
    return QByteArrayLiteral("windows-1252");
}

namespace {

int Checks = 0, Failures = 0;

void Check(bool aOk, const char *aWhat) {
    std::printf("%s %s\n", aOk ? "ok  " : "FAIL", aWhat);
    ++Checks;
    Failures += aOk ? 0 : 1;
}

int Sign(int aValue) {
    return (aValue > 0) - (aValue < 0);
}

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
          "code page names through ICU's converters and its data");
    // Qt for Windows is built without ICU, so QStringDecoder knows no code
    // page by name; the system's own conversions are to take its place.
    std::printf(
        "note QStringDecoder(\"windows-1252\") is %s: DecodeAnsi(\"\\xe9t\\xe9\") gives \"%s\"\n",
        QStringDecoder("windows-1252").isValid() ? "valid" : "invalid",
        qPrintable(DecodeAnsi("\xe9t\xe9")));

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
