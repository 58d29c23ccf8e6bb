// SPDX-License-Identifier: MIT
#include <algorithm>

#include <QRandomGenerator>
#include <QTest>

#include "LoaderSaver.h"
#include "strnatcomp_136.h"

// Pins the natural name order from two sides: tables of hand-worked results, and random strings
// set against a slow reference. ReferenceCompare walks both strings one position at a time and
// serves as the yardstick for NaturalCompare and for the byte order of NaturalSortKey. It is built
// on CharAtOrZero and the two run helpers, which runHelpers pins on their own, so a change to
// those helpers has to satisfy both tests. The tests share no state and can run in any order.
class TestNaturalOrder : public QObject {
    Q_OBJECT
private slots:
    // Qt Test pairs a slot with its _data slot by name and runs the test once for each row, so the
    // two names must change together.
    void compare_data();
    void compare();
    void runHelpers_data();
    void runHelpers();
    void compareNamesNatural();
    void matchesStepByStepDefinition();
};

namespace {

// The comparison exactly as defined step by step, copying the rest of both
// strings at every digit position: slow, but plainly right.
int ReferenceCompare(const QString &A, const QString &B, bool CaseSensitive) {
    // Positions count from one and are raised before each read, hence the start at 0.
    qsizetype AI = 0, BI = 0;
    for (;;) {
        ++AI;
        ++BI;
        char16_t CA = CharAtOrZero(A, AI);
        char16_t CB = CharAtOrZero(B, BI);
        // Blanks are skipped before anything is compared, so they never decide by themselves.
        // Zero, which CharAtOrZero also gives past the end, is not a blank, and that is what stops
        // this loop.
        while (IsNatSpace(CA))
            CA = CharAtOrZero(A, ++AI);
        while (IsNatSpace(CB))
            CB = CharAtOrZero(B, ++BI);
        if (IsNatDigit(CA) && IsNatDigit(CB)) {
            // mid() counts from zero, so the rest that starts at position AI is mid(AI - 1): for
            // "x12" at position 2 it is "12".
            const QString TA = A.mid(AI - 1);
            const QString TB = B.mid(BI - 1);
            // A zero on either side makes the first differing digit decide, as in a fraction;
            // otherwise the longer run is larger. So "010" comes before "9", but "105" after "15".
            const int R = (CA == u'0' || CB == u'0') ? CompareLeftAligned(TA, TB)
                                                     : CompareRightAligned(TA, TB);
            // A tie must fall through, since the right-aligned helper gives 0 for runs of equal
            // length with different digits. For "x12" and "x13" the runs tie twice, and then '2' <
            // '3' below gives -1.
            if (R != 0)
                return R;
        }
        // A zero unit inside a string ends it just as its real end does. This return also keeps
        // both positions from running past the end together.
        if (CA == 0 && CB == 0)
            return 0;
        if (!CaseSensitive) {
            CA = NatUpCase(CA);
            CB = NatUpCase(CB);
        }
        // An ended string holds zero here, which is below every other unit, so a prefix sorts
        // before the longer string.
        if (CA < CB)
            return -1;
        if (CA > CB)
            return +1;
    }
}

} // namespace

void TestNaturalOrder::compare_data() {
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("caseSensitive");
    QTest::addColumn<int>("expected");

    // Added as a QChar because a plain C string literal would be cut off at its first zero.
    const QChar Nul(u'\0');
    // Each row is checked both ways round: the result must flip.
    QTest::newRow("2 before 10") << "Shape 2"
                                 << "Shape 10" << true << -1;
    QTest::newRow("9 before 10") << "Shape 9"
                                 << "Shape 10" << true << -1;
    QTest::newRow("09 before 10") << "Shape 09"
                                  << "Shape 10" << true << -1;
    QTest::newRow("01 before 1") << "x01"
                                 << "x1" << true << -1;
    QTest::newRow("05 before 1") << "x05"
                                 << "x1" << true << -1;
    // By value 10 is more than 9, but the leading zero compares the runs from the left, where '0'
    // < '9'.
    QTest::newRow("010 before 9") << "x010"
                                  << "x9" << true << -1;
    QTest::newRow("12 before 13") << "x12"
                                  << "x13" << true << -1;
    QTest::newRow("105 after 15") << "x105"
                                  << "x15" << true << +1;
    QTest::newRow("007 before 7") << "007"
                                  << "7" << true << -1;
    QTest::newRow("equal runs") << "a123b"
                                << "a123b" << true << 0;
    QTest::newRow("run decided late") << "a1239"
                                      << "a1238" << true << +1;
    QTest::newRow("blanks between words") << "big  red\tbox"
                                          << "bigredbox" << true << 0;
    QTest::newRow("trailing blanks") << "box   "
                                     << "box" << true << 0;
    QTest::newRow("leading controls") << QString("\x01\x1f box") << "box" << true << 0;
    // The run in "1 2" is one digit long against two in "12", so length decides before the blank
    // is ever skipped.
    QTest::newRow("blank ends a run") << "1 2"
                                      << "12" << true << -1;
    QTest::newRow("no-break space counts") << QString("a\u00a0b") << "ab" << true << +1;
    QTest::newRow("code unit 127 counts") << QString("a\x7f") << "a" << true << +1;
    // Read as the digit 2 this would come before 9; as a plain code unit, 0x0662 is above '9'.
    QTest::newRow("other digits are letters") << QString("x\u0662") << "x9" << true << +1;
    QTest::newRow("capitals first") << "B"
                                    << "a" << true << -1;
    QTest::newRow("folded: a before B") << "a"
                                        << "B" << false << -1;
    QTest::newRow("folded: equal case") << "Shape A"
                                        << "shape a" << false << 0;
    QTest::newRow("folded digits untouched") << "x2"
                                             << "X10" << false << -1;
    QTest::newRow("empty equals blanks") << ""
                                         << " \t\x1f" << true << 0;
    QTest::newRow("empty equals blanks before nul")
        << "" << (QString(" ") + Nul + "zzz") << true << 0;
    QTest::newRow("empty before text") << ""
                                       << "a" << true << -1;
    QTest::newRow("empty before digit") << ""
                                        << "0" << true << -1;
    QTest::newRow("nul ends both")
        << (QString("ab") + Nul + "x") << (QString("ab") + Nul + "y") << true << 0;
    QTest::newRow("nul ends one") << (QString("ab") + Nul + "x") << "abc" << true << -1;
    QTest::newRow("self") << "Shape 0042 b"
                          << "Shape 0042 b" << true << 0;
    QTest::newRow("prefix shorter") << "Shape"
                                    << "Shape 1" << true << -1;
    // The first surrogate, 0xD83D, is below 0xFFFF, although the whole character's code point is
    // above it.
    QTest::newRow("surrogates by unit") << QString("\U0001F600") << QString("\uFFFF") << true << -1;
}

void TestNaturalOrder::compare() {
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(bool, caseSensitive);
    QFETCH(int, expected);
    QCOMPARE(NaturalCompare(a, b, caseSensitive), expected);
    // Holds the results to exactly -1, 0 and +1, not merely to their sign.
    QCOMPARE(NaturalCompare(b, a, caseSensitive), -expected);
}

void TestNaturalOrder::runHelpers_data() {
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("right");
    QTest::addColumn<int>("left");

    // The right-aligned helper looks only at run lengths, two against two, and leaves the digits
    // to its caller; the left-aligned one stops at '1' < '9'.
    QTest::newRow("equal length, other digits") << "12x"
                                                << "98" << 0 << -1;
    // The same pair gives opposite signs: three digits beat two, but from the left '1' < '9'.
    QTest::newRow("longer is larger") << "100"
                                      << "99" << +1 << -1;
    QTest::newRow("shorter run") << "5a"
                                 << "55" << -1 << -1;
    QTest::newRow("no runs") << "a"
                             << "b" << 0 << 0;
    QTest::newRow("identical") << "0307"
                               << "0307" << 0 << 0;
}

void TestNaturalOrder::runHelpers() {
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, right);
    QFETCH(int, left);
    QCOMPARE(CompareRightAligned(a, b), right);
    QCOMPARE(CompareLeftAligned(a, b), left);
    // Both ends of the one-based range: position 0 and the one after the last character read as
    // zero.
    QCOMPARE(CharAtOrZero(a, 0), char16_t(0));
    QCOMPARE(CharAtOrZero(a, a.size() + 1), char16_t(0));
    QCOMPARE(NatUpCase(u'\0'), char16_t(0));
    QCOMPARE(NatUpCase(u'q'), char16_t(u'Q'));
}

void TestNaturalOrder::compareNamesNatural() {
    const QStringList Names{"Shape 10", "Shape 2", "shape 1"};
    QCOMPARE(CompareNamesNatural(Names, 0, 1), +1);
    QCOMPARE(CompareNamesNatural(Names, 1, 0), -1);
    QCOMPARE(CompareNamesNatural(Names, 2, 2), 0);
    // Case-sensitive: every capital before every small letter.
    QCOMPARE(CompareNamesNatural(Names, 0, 2), -1);
}

// The one-pass digit runs, and the order of the sort keys, give what the step-by-step definition
// gives, on strings dense in digits, zeros, blanks and letters of both cases.
void TestNaturalOrder::matchesStepByStepDefinition() {
    // Beside digits, blanks and letters: the code units on either side of the
    // digits, and units whose high byte is not zero (one of them with the
    // digits' own codes in it).
    const QString Alphabet = QString("0019  aAbB\t/:") + QChar(u'\0') + QChar(0xE9) + QChar(0xC9) +
                             QChar(0x100) + QChar(0x3031);
    // A fixed seed makes a failing round come up again on the next run.
    QRandomGenerator Random(20261215);
    auto Make = [&] {
        QString S;
        const int Length = Random.bounded(10);
        for (int I = 0; I < Length; ++I)
            S += Alphabet[Random.bounded(int(Alphabet.size()))];
        return S;
    };
    // Runs of hundreds of digits, whose lengths no longer fit in one byte.
    auto Run = [](QChar aDigit, int aLength) { return QString(aLength, aDigit); };
    // Reached by index once the random rounds are over. In the second pair 254 nines still come
    // before 255 ones, because length outranks digits.
    const QList<std::pair<QString, QString>> LongRuns{
        {Run('1', 254), Run('1', 255)},       {Run('9', 254), Run('1', 255)},
        {Run('1', 255), Run('1', 256)},       {Run('1', 300) + "a", Run('1', 300) + "b"},
        {Run('0', 300) + "1", Run('0', 301)}, {"x" + Run('2', 255), "x" + Run('2', 255)}};
    for (int Round = 0; Round < 200000 + LongRuns.size(); ++Round) {
        const bool Long = Round >= 200000;
        const QString A = Long ? LongRuns.at(Round - 200000).first : Make();
        // Every fourth random B begins with a piece of A, from nothing to all of it, so that many
        // pairs differ only late.
        const QString B = Long             ? LongRuns.at(Round - 200000).second
                          : Round % 4 == 0 ? A.left(Random.bounded(int(A.size()) + 1)) + Make()
                                           : Make();
        const QByteArray KA = NaturalSortKey(A), KB = NaturalSortKey(B);
        // Equal names must have equal keys, not just neighbouring ones. Keys exist for the
        // case-sensitive order alone, hence the true below.
        const int KeyOrder = KA < KB ? -1 : (KB < KA ? +1 : 0);
        if (KeyOrder != ReferenceCompare(A, B, true))
            QFAIL(qPrintable(
                QString("keys of \"%1\" and \"%2\" order as %3").arg(A, B).arg(KeyOrder)));
        // The same key from one byte a character, and its start alone when
        // that is enough.
        const bool Latin1 =
            std::all_of(A.cbegin(), A.cend(), [](QChar C) { return C.unicode() <= 0xFF; });
        // The bound must cover the longest key for this length, since the writer fills a raw
        // buffer and returns where it stopped.
        QByteArray Key(NaturalSortKeyBound(A.size()), Qt::Uninitialized);
        const QByteArray Latin1Text = A.toLatin1();
        // Runs from 0 up to the whole key: with a key of 4 bytes, round 9 asks for 9 % 5 = 4.
        const qsizetype Enough = Round % (KA.size() + 1);
        // toLatin1() cannot keep units above 0xFF, so that text is used only when A has none.
        char *End = Latin1 ? WriteNaturalSortKey(QLatin1StringView(Latin1Text), Key.data(), Enough)
                           : WriteNaturalSortKey(QStringView(A), Key.data(), Enough);
        Key.truncate(End - Key.constData());
        // The writer may go past Enough, but whatever it wrote must be a true start of the full
        // key.
        if (Key.size() < Enough || !KA.startsWith(Key))
            QFAIL(
                qPrintable(QString("the first %1 key bytes of \"%2\" differ").arg(Enough).arg(A)));
        for (bool CaseSensitive : {true, false}) {
            const int Expected = ReferenceCompare(A, B, CaseSensitive);
            if (NaturalCompare(A, B, CaseSensitive) != Expected)
                QFAIL(qPrintable(QString("\"%1\" vs \"%2\" (%3): expected %4")
                                     .arg(A, B, CaseSensitive ? "case" : "nocase")
                                     .arg(Expected)));
        }
    }
}

QTEST_GUILESS_MAIN(TestNaturalOrder)
#include "tst_naturalorder.moc"
