// SPDX-License-Identifier: MIT
// The engine's names on Windows follow the system's own text services: the
// ANSI code page's conversions, and CompareStringEx for the user's default
// locale with no options, whose equality the names' keys must keep.
#include <QTest>

#include <windows.h>

#include "format/AnsiCodePage.h"
#include "model/NameCollation.h"

namespace {

// The reference that DecodeAnsi is held against. With both lengths passed, no terminator is read
// or written, so the returned count alone tells where the text ends. The buffer takes 256 UTF-16
// units, ample for these short rows; empty input makes the call return 0 and gives an empty
// string.
QString SystemDecode(UINT aCodePage, const QByteArray &aBytes) {
    wchar_t Out[256];
    const int Made = MultiByteToWideChar(aCodePage, 0, aBytes.constData(), int(aBytes.size()), Out,
                                         int(std::size(Out)));
    return QString::fromWCharArray(Out, Made);
}

// CompareStringEx answers 1, 2 or 3 for before, equal and after; less CSTR_EQUAL, which is 2, that
// is -1, 0 or 1. An empty name goes with length -1, so the call reads up to the terminator that
// utf16() supplies.
int SystemCompare(const QString &A, const QString &B) {
    const int Result =
        CompareStringEx(LOCALE_NAME_USER_DEFAULT, 0, reinterpret_cast<LPCWSTR>(A.utf16()),
                        A.isEmpty() ? -1 : int(A.size()), reinterpret_cast<LPCWSTR>(B.utf16()),
                        B.isEmpty() ? -1 : int(B.size()), nullptr, nullptr, 0);
    return Result - CSTR_EQUAL;
}

// Reduces a memcmp result or a difference of lengths to -1, 0 or 1, so that two orders can be
// compared for equality: Sign(-7) is 0 - 1 = -1.
int Sign(qsizetype aValue) {
    return (aValue > 0) - (aValue < 0);
}

// Unsigned bytes over the shared length decide first, then the shorter key goes before the longer.
// "ab" and "abc" agree over 2 bytes, so the result is Sign(2 - 3) = -1.
int KeyOrder(const QByteArray &A, const QByteArray &B) {
    const int Common = std::memcmp(A.constData(), B.constData(), size_t(qMin(A.size(), B.size())));
    return Common ? Sign(Common) : Sign(A.size() - B.size());
}

} // namespace

// Qt Test runs initTestCase before the other slots and fills each test's rows from its _data
// function. That order matters: roundTrip and codePageNames leave the code page they set in force
// for what follows.
class TWindowsText : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void roundTrip_data();
    void roundTrip();
    void codePageNames_data();
    void codePageNames();
    void names_data();
    void names();
};

void TWindowsText::initTestCase() {
    // Before any other code page is chosen: the system's, as GetACP tells it.
    const QByteArray System = "windows-" + QByteArray::number(uint(GetACP()));
    QCOMPARE(SystemAnsiCodePage(), System);
    QCOMPARE(AnsiCodePageName(), System);
    qInfo("GetACP() = %u, user default locale's comparison below", GetACP());
}

// Bytes and text must be exact inverses in each row, because the test converts both ways.
void TWindowsText::roundTrip_data() {
    QTest::addColumn<QByteArray>("codePage");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("1252") << QByteArray("windows-1252") << QByteArray("\xe9t\xe9 \x80 \x9f")
                          << QStringLiteral("été € Ÿ");
    QTest::newRow("1250") << QByteArray("windows-1250") << QByteArray("\x8a\xe8\xf8\xb9")
                          << QStringLiteral("Ščřą");
    QTest::newRow("1251") << QByteArray("windows-1251") << QByteArray("\xcf\xf0\xe8\xe2\xb8\xf2")
                          << QStringLiteral("Привёт");
    // Two bytes a character, and the half-width katakana of one byte.
    QTest::newRow("932") << QByteArray("windows-932") << QByteArray("\x83\x4c\x83\x6f \xb6\xde a")
                         << QStringLiteral("キバ ｶﾞ a");
    QTest::newRow("932 by another name")
        << QByteArray("Shift_JIS") << QByteArray("\x93\xfa\x96\x7b") << QStringLiteral("日本");
}

void TWindowsText::roundTrip() {
    QFETCH(QByteArray, codePage);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    const QByteArray Name = LibraryCodePageNamed(codePage);
    // The conversions below take no code page argument and work with the one set here. It is set
    // by its resolved name, "windows-932" for "Shift_JIS".
    QVERIFY(SetAnsiCodePage(Name));
    QCOMPARE(DecodeAnsi(bytes), text);
    QCOMPARE(SystemDecode(CodePageIdentity(Name).toUInt(), bytes), text);
    QVERIFY(AnsiDecodesTo(bytes, text));
    QCOMPARE(EncodeAnsi(text), bytes);
    // A cut never splits a character of two bytes.
    const QByteArray Start = EncodeAnsiStart(text, bytes.size() - 1);
    // One byte less than the whole must cost at least the last character. For the four bytes of 日本
    // the limit of 3 falls inside the second character, so the start can hold no more than the two
    // bytes of 日.
    QVERIFY(Start.size() < bytes.size());
    QVERIFY(text.startsWith(DecodeAnsi(Start)));
    // A length that already ends on a character boundary comes back unchanged.
    QCOMPARE(AnsiCutLength(bytes, Start.size()), Start.size());
}

void TWindowsText::codePageNames_data() {
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("codePage"); // as LibraryCodePages has it; empty: none
    // 0 goes with an empty codePage and marks a name that must be refused.
    QTest::addColumn<uint>("number");
    QTest::newRow("own name") << QByteArray("windows-1252") << QByteArray("windows-1252") << 1252u;
    QTest::newRow("letter case") << QByteArray("WINDOWS-1250") << QByteArray("windows-1250")
                                 << 1250u;
    QTest::newRow("cp1251") << QByteArray("cp1251") << QByteArray("windows-1251") << 1251u;
    QTest::newRow("Shift_JIS") << QByteArray("Shift_JIS") << QByteArray("windows-932") << 932u;
    QTest::newRow("latin1") << QByteArray("latin1") << QByteArray("iso-8859-1") << 28591u;
    QTest::newRow("Big5") << QByteArray("big5") << QByteArray("windows-950") << 950u;
    QTest::newRow("KOI8-U") << QByteArray("KOI8-U") << QByteArray("koi8-u") << 21866u;
    QTest::newRow("latin-9") << QByteArray("Latin-9") << QByteArray("iso-8859-15") << 28605u;
    // Names that the converters elsewhere take for another code page, or not as names.
    QTest::newRow("ibm-943") << QByteArray("ibm-943") << QByteArray() << 0u;
    QTest::newRow("options") << QByteArray("cp1252,swaplfnl") << QByteArray() << 0u;
    QTest::newRow("blank") << QByteArray("cp 1252") << QByteArray() << 0u;
    QTest::newRow("utf-8") << QByteArray("utf-8") << QByteArray() << 0u;
    QTest::newRow("empty") << QByteArray() << QByteArray() << 0u;
}

void TWindowsText::codePageNames() {
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, codePage);
    QFETCH(uint, number);
    QCOMPARE(LibraryCodePageNamed(name), codePage);
    // Asked with the name as given, not the resolved one. toUInt() makes 0 of an empty result, as
    // the refused rows expect.
    QCOMPARE(CodePageIdentity(name).toUInt(), number);
    // A known name may still stand for a page this machine lacks, so Windows is asked what
    // SetAnsiCodePage should return. Refused names have no page to set.
    if (number)
        QCOMPARE(SetAnsiCodePage(codePage), bool(IsValidCodePage(number)));
}

// There is no column for the expected order: it depends on the user's locale, so names() asks the
// system while it runs.
void TWindowsText::names_data() {
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::newRow("ss, sharp s") << QStringLiteral("Strasse") << QStringLiteral("Straße");
    QTest::newRow("ae, ash") << QStringLiteral("Caesar") << QStringLiteral("Cæsar");
    QTest::newRow("zero-width space") << QStringLiteral("Star") << QStringLiteral("St\u200Bar");
    QTest::newRow("half-width katakana") << QStringLiteral("ｶﾀ") << QStringLiteral("カタ");
    QTest::newRow("hyphen") << QStringLiteral("co-op") << QStringLiteral("coop");
    QTest::newRow("apostrophe") << QStringLiteral("cant") << QStringLiteral("can't");
    QTest::newRow("letter case") << QStringLiteral("Star") << QStringLiteral("star");
    QTest::newRow("accent") << QStringLiteral("resume") << QStringLiteral("résumé");
    QTest::newRow("composed, decomposed") << QStringLiteral("é") << QStringLiteral("e\u0301");
    QTest::newRow("empty, ignorable") << QString() << QStringLiteral("\u200B");
    QTest::newRow("empty, empty") << QString() << QString();
    QTest::newRow("same") << QStringLiteral("Star") << QStringLiteral("Star");
    // Digits are compared as characters, not as numbers, when no option is given: '2' follows '1',
    // so Star2 comes after Star10.
    QTest::newRow("order") << QStringLiteral("Star2") << QStringLiteral("Star10");
}

void TWindowsText::names() {
    QFETCH(QString, a);
    QFETCH(QString, b);
    const int Order = Sign(SystemCompare(a, b));
    qInfo("CompareStringEx: %s", Order == 0 ? "equal" : Order < 0 ? "before" : "after");
    QCOMPARE(NamesEqual(a, b), Order == 0);
    QCOMPARE(NamesEqual(b, a), Order == 0);
    const QByteArray KeyA = NameSortKey(a), KeyB = NameSortKey(b);
    QCOMPARE(KeyA == KeyB, Order == 0);
    // Stricter than the equality above: unequal keys must also sort bytewise in the system's
    // order.
    QCOMPARE(KeyOrder(KeyA, KeyB), Order);
    // The same key through the scratch buffer the lookups use.
    QByteArray Scratch;
    // The result is a view that may point into Scratch, so it is copied while Scratch is alive and
    // unchanged.
    QCOMPARE(NameSortKey(a, Scratch).toByteArray(), KeyA);
}

QTEST_GUILESS_MAIN(TWindowsText)
#include "tst_windowstext.moc"
