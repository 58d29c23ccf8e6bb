// SPDX-License-Identifier: MIT
// The width of text on a terminal, as the progress line of kivmerge-cli counts it.
#include <QTest>

#include "TerminalText.h"

// Checks how many terminal columns DisplayColumns counts for a string, and which tail
// KeepEndInColumns leaves when the string is too wide. Each _data slot fills a table, and Qt Test
// runs the slot of the same name once per row, which reads its values back by column name. The
// keepEnd runs also measure the result with DisplayColumns, so the two functions have to agree on
// widths.
class TestTerminalText : public QObject {
    Q_OBJECT

private slots:
    void columns_data();
    void columns();
    void keepEnd_data();
    void keepEnd();
};

void TestTerminalText::columns_data() {
    QTest::addColumn<QString>("Text");
    QTest::addColumn<int>("Columns");
    QTest::newRow("ASCII") << QStringLiteral("in1.kvl") << 7;
    QTest::newRow("Chinese") << QStringLiteral(u"文件库.kvl") << 10;
    QTest::newRow("Japanese kana") << QStringLiteral(u"ライブラリ") << 10;
    QTest::newRow("Hangul syllables") << QStringLiteral(u"한국어") << 6;
    // The leading consonant takes two columns; the vowel and the final that join it take none.
    QTest::newRow("Hangul jamo") << QStringLiteral(u"\u1100\u1161\u11A8") << 2;
    QTest::newRow("fullwidth Latin") << QStringLiteral(u"ＡＢ") << 4;
    QTest::newRow("emoji, a surrogate pair") << QStringLiteral(u"\U0001F600.kvl") << 6;
    QTest::newRow("combining marks") << QStringLiteral(u"e\u0301e\u0301\u0323") << 2;
    QTest::newRow("zero width space") << QStringLiteral(u"a\u200Bb") << 2;
    QTest::newRow("Cyrillic, ambiguous") << QStringLiteral(u"Дом") << 3;
    QTest::newRow("Latin-1") << QStringLiteral(u"café") << 4;
    QTest::newRow("escaped control code") << QStringLiteral("a\\x1Bb") << 6;
}

void TestTerminalText::columns() {
    QFETCH(QString, Text);
    QFETCH(int, Columns);
    QCOMPARE(DisplayColumns(Text), qsizetype(Columns));
}

void TestTerminalText::keepEnd_data() {
    QTest::addColumn<QString>("Text");
    QTest::addColumn<int>("Columns");
    QTest::addColumn<QString>("Kept");
    QTest::newRow("fits") << QStringLiteral(u"文件") << 4 << QStringLiteral(u"文件");
    QTest::newRow("ASCII cut") << QStringLiteral("abcdefgh") << 6 << QStringLiteral("...fgh");
    // Seven columns after the dots: three wide characters and no half of a fourth.
    QTest::newRow("wide, odd room")
        << QStringLiteral(u"一二三四五六七八九十") << 10 << QStringLiteral(u"...八九十");
    // Three columns after the dots: one emoji, not the high half of another.
    QTest::newRow("surrogate pairs") << QStringLiteral(u"\U0001F600\U0001F601\U0001F602\U0001F603")
                                     << 6 << QStringLiteral(u"...\U0001F603");
    // Two columns remain after the dots and "fg" fills them. The mark itself would still fit,
    // having no width, but its base does not, so both go.
    QTest::newRow("mark of a base cut off")
        << QStringLiteral(u"abcde\u0301fg") << 5 << QStringLiteral("...fg");
    QTest::newRow("mark kept with its base")
        << QStringLiteral(u"abcde\u0301fg") << 6 << QStringLiteral(u"...e\u0301fg");
    QTest::newRow("vowel and final of a syllable cut off")
        << QStringLiteral(u"abcd\u1100\u1161\u11A8") << 4 << QStringLiteral("...");
    // After the dots 17 columns remain. The tail kept takes 16, and one more wide character would
    // make 18, so the result is 19 columns wide.
    QTest::newRow("Chinese name, percentage kept")
        << QStringLiteral(u"Merging 矢量图形库矢量图形库.kvl 42%") << 20
        << QStringLiteral(u"...量图形库.kvl 42%");
    // Two columns cannot hold even the dots, so nothing is kept.
    QTest::newRow("no room") << QStringLiteral("abcdef") << 2 << QString();
}

void TestTerminalText::keepEnd() {
    QFETCH(QString, Text);
    QFETCH(int, Columns);
    QFETCH(QString, Kept);
    const QString Result = KeepEndInColumns(Text, Columns);
    QCOMPARE(Result, Kept);
    // A bound, not an equality: a wide character that does not fit leaves a column unused.
    QVERIFY(DisplayColumns(Result) <= Columns);
}

QTEST_GUILESS_MAIN(TestTerminalText)
#include "tst_terminaltext.moc"
