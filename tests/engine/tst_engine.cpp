// SPDX-License-Identifier: MIT
#include <QCollator>
#include <QRandomGenerator>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTest>

#include <unicode/ucnv.h>

#include "LibraryFixtures.h"
#include "LoaderSaver.h"
#include "format/AnsiCodePage.h"
#include "io/windows/CodePageNames.h"
#include "model/ItemTable.h"
#include "model/NameCollation.h"

using namespace Fixture;

class TestEngine : public QObject {
    Q_OBJECT
private slots:
    void init();
    void catalogOrder();
    void manyCategories_data();
    void manyCategories();
    void reloadAndReplace();
    void clearing_data();
    void clearing();
    void loadFromFileOutcomes();
    void itemAccessErrors();
    void setRemarks();
    void codePages_data();
    void codePages();
    void decodeMatchesConverter_data();
    void decodeMatchesConverter();
    void libraryCodePages_data();
    void libraryCodePages();
    void codePageForLocale_data();
    void codePageForLocale();
    void windowsCodePageNames();
    void nameEquality_data();
    void nameEquality();
    void itemIndexMatchesScan();
    void plainNames_data();
    void plainNames();
    void plainNamesGiveWay_data();
    void plainNamesGiveWay();
    void namesOutliveTheirEngine();
    void itemPlaces_data();
    void itemPlaces();
};

// Qt Test calls this before each test function and each data row, so a code page or locale chosen
// by one run does not reach the next. Tests that set neither rely on these two values, for example
// setRemarks, which expects "é" to be stored as one byte.
void TestEngine::init() {
    SetAnsiCodePage("windows-1252");
    SetNameCollationLocale(QLocale(QLocale::English, QLocale::UnitedStates));
}

void TestEngine::catalogOrder() {
    TVectorEngine Engine;
    Engine.LoadLibraryFromBytes(
        Library({Item("b", "Tools"), Item("a", "shapes"), Item("c", "Shapes"), Item("a", "Tools"),
                 Item("d", "shapes")}));
    // The extra parentheses keep the commas of the list from being read as further arguments of
    // the macro.
    QCOMPARE(Engine.Signs, (QStringList{"b", "a", "c", "a", "d"}));
    // Categories by first appearance; case tells them apart; names in item order.
    QCOMPARE(Engine.GetLibraryIndexCount(), 3);
    QCOMPARE(Engine.GetLibraryIndexItem(0), QString("Tools"));
    QCOMPARE(Engine.GetLibraryIndexItem(1), QString("shapes"));
    QCOMPARE(Engine.GetLibraryIndexItem(2), QString("Shapes"));
    QCOMPARE(Engine.LibraryIndex.Contents[0].Identifiers, (QStringList{"b", "a"}));
    QCOMPARE(Engine.LibraryIndex.Contents[1].Identifiers, (QStringList{"a", "d"}));
    // Categories count from 0 but the items within one count from 1, so (1, 2) is the second name
    // of "shapes". With two names there, 0 and 3 are the nearest positions that must throw.
    QCOMPARE(Engine.GetLibraryItemByID(1, 2), QString("d"));
    QVERIFY_THROWS_EXCEPTION(TListIndexError, Engine.GetLibraryItemByID(1, 0));
    QVERIFY_THROWS_EXCEPTION(TListIndexError, Engine.GetLibraryItemByID(1, 3));
    QVERIFY_THROWS_EXCEPTION(TListIndexError, Engine.GetLibraryItemByID(3, 1));
    QVERIFY_THROWS_EXCEPTION(TListIndexError, Engine.GetLibraryIndexItem(-1));
    // Two items with one name are both kept; the index finds the first.
    QCOMPARE(Engine.GetLibraryItemIndex("a"), 1);
    // Lookup tells case apart, and a name that is not found gives -1 rather than an exception.
    QCOMPARE(Engine.GetLibraryItemIndex("A"), -1);
    QCOMPARE(Engine.GetLibraryItemIndex("zz"), -1);

    // The lookup must forget too: a position left over from the old names would point at an item
    // that no longer exists.
    Engine.ClearLibrary();
    QCOMPARE(Engine.GetLibraryItemCount(), 0);
    QCOMPARE(Engine.GetLibraryIndexCount(), 0);
    QCOMPARE(Engine.GetLibraryItemIndex("a"), -1);
}

void TestEngine::clearing_data() {
    QTest::addColumn<bool>("keepRoom");
    QTest::newRow("clear") << false;
    QTest::newRow("clear keeping room") << true;
}

// Either way of clearing leaves nothing of the old library: the next load
// gives what it gives a new engine.
void TestEngine::clearing() {
    QFETCH(bool, keepRoom);
    QList<QByteArray> Many;
    for (int I = 0; I < 3000; ++I)
        Many.append(Item("Old " + QByteArray::number(I), "Cat " + QByteArray::number(I % 5)));
    // "Old 7" comes back at position 1 instead of 7, so an entry left from the old index would
    // show up as a wrong position. The name "b" occurs twice, in different categories.
    const QByteArray Next = Library({Item("b", "Tools"), Item("Old 7", "x"), Item("b", "y")});
    TVectorEngine Engine, Fresh;
    Engine.LoadLibraryFromBytes(Library(Many));
    // Searching before the clear means the index has been in use with the old names, whether it is
    // built on load or at the first search.
    QCOMPARE(Engine.GetLibraryItemIndex("Old 7"), 7);
    keepRoom ? Engine.ClearLibraryKeepingRoom() : Engine.ClearLibrary();
    QCOMPARE(Engine.GetLibraryItemCount(), 0);
    QVERIFY(Engine.Signs.isEmpty());
    QCOMPARE(Engine.GetLibraryIndexCount(), 0);
    QCOMPARE(Engine.GetLibraryItemIndex("Old 7"), -1);

    Engine.LoadLibraryFromBytes(Next);
    Fresh.LoadLibraryFromBytes(Next);
    QCOMPARE(Engine.Signs, Fresh.Signs);
    QCOMPARE(Fixture::ItemBytes(Engine), Fixture::ItemBytes(Fresh));
    QCOMPARE(Engine.GetLibraryIndexCount(), 3);
    for (qsizetype C = 0; C < 3; ++C)
        QCOMPARE(Engine.LibraryIndex.Contents[C].Identifiers,
                 Fresh.LibraryIndex.Contents[C].Identifiers);
    QCOMPARE(Engine.GetLibraryItemIndex("Old 7"), 1);
    QCOMPARE(Engine.GetLibraryItemIndex("Old 8"), -1);
    // Saving compares the libraries as a whole, beyond what the single accessors above can show.
    QCOMPARE(Engine.SaveLibraryToBytes(), Fresh.SaveLibraryToBytes());
}

void TestEngine::manyCategories_data() {
    QTest::addColumn<int>("categories");
    QTest::addColumn<bool>("fromFile");
    for (const int Count : {3, 36, 300})
        for (const bool FromFile : {false, true})
            QTest::addRow("%d categories, %s", Count, FromFile ? "file" : "bytes")
                << Count << FromFile;
}

// Each item is filed under its own category, however many categories a
// library has and in whatever order they come (a load decodes each field
// once and meets it again by its bytes, for as many as it keeps).
void TestEngine::manyCategories() {
    QFETCH(int, categories);
    QFETCH(bool, fromFile);
    QList<QByteArray> Docs;
    QByteArrayList Expected;
    QRandomGenerator Random(11);
    for (int I = 0; I < 4000; ++I) {
        const QByteArray Category = "Category " + QByteArray::number(Random.bounded(categories));
        Docs << Item("Shape " + QByteArray::number(I), Category);
        Expected << Category;
    }
    TVectorEngine Engine;
    QTemporaryDir Dir;
    QVERIFY(Dir.isValid());
    const QString Path = Dir.filePath("lib.kvl");
    if (fromFile) {
        QVERIFY(WriteFile(Path, Library(Docs)));
        Engine.LoadLibraryFromFile(Path);
    } else {
        Engine.LoadLibraryFromBytes(Library(Docs));
    }
    QCOMPARE(Engine.GetLibraryItemCount(), Docs.size());
    QCOMPARE(Engine.GetLibraryIndexCount(), categories);
    for (qsizetype I = 0; I < Docs.size(); ++I)
        QCOMPARE(Engine.GetLibraryItemCategory(I).toLatin1(), Expected[I]);
    // The catalog files each name under the category its load found.
    QHash<QString, QByteArray> Filed;
    for (qsizetype K = 0; K < Engine.GetLibraryIndexCount(); ++K)
        for (const QString &Name : Engine.LibraryIndex.Contents[K].Identifiers)
            Filed.insert(Name, Engine.GetLibraryIndexItem(K).toLatin1());
    QCOMPARE(Filed.size(), Docs.size());
    for (qsizetype I = 0; I < Docs.size(); ++I)
        QCOMPARE(Filed.value(Engine.Signs.at(I)), Expected[I]);
}

// Loading replaces what the engine holds instead of adding to it: the same two items loaded twice
// must still be two, not four.
void TestEngine::reloadAndReplace() {
    const QByteArray First = Library({Item("x", "A"), Item("y", "B")});
    TVectorEngine Once, Twice;
    Once.LoadLibraryFromBytes(First);
    Twice.LoadLibraryFromBytes(First);
    Twice.LoadLibraryFromBytes(First);
    QCOMPARE(Twice.Signs, Once.Signs);
    QCOMPARE(Fixture::ItemBytes(Twice), Fixture::ItemBytes(Once));
    QCOMPARE(Twice.GetLibraryIndexCount(), Once.GetLibraryIndexCount());
    QCOMPARE(Twice.GetLibraryItemIndex("y"), 1);

    // A library with no items empties the engine; the index forgets old names.
    Twice.LoadLibraryFromBytes(Header(0));
    QCOMPARE(Twice.GetLibraryItemCount(), 0);
    QCOMPARE(Twice.GetLibraryIndexCount(), 0);
    QCOMPARE(Twice.GetLibraryItemIndex("x"), -1);
}

// One engine goes through all the outcomes in turn, so the order of the steps matters: each failed
// load starts from the library that the first step put there.
void TestEngine::loadFromFileOutcomes() {
    QTemporaryDir Dir;
    QVERIFY(Dir.isValid());
    const QString Good = Dir.filePath("good.kvl");
    const QString Text = Dir.filePath("notes.kvl");
    QVERIFY(WriteFile(Good, Library({Item("x", "A")})));
    QVERIFY(WriteFile(Text, "just some text, long enough to be a header"));

    TVectorEngine Engine;
    Engine.LoadLibraryFromFile(Good);
    QCOMPARE(Engine.LastLoadResult().Describe(), QString("loaded"));

    Engine.LoadLibraryFromFile(Dir.filePath("missing.kvl"));
    QCOMPARE(Engine.LastLoadResult().Kind, TLoadResult::Unreadable);
    QVERIFY2(Engine.LastLoadResult().Describe().startsWith("cannot be read: "),
             qPrintable(Engine.LastLoadResult().Describe()));
    QVERIFY(!Engine.LastLoadResult().Reason.isEmpty());

    Engine.LoadLibraryFromFile(Dir.path());
    // A directory exists but cannot be loaded. Only the failure is checked, not which kind of
    // failure is reported.
    QVERIFY(!Engine.LastLoadResult().IsLibrary());

    Engine.LoadLibraryFromFile(Text);
    QCOMPARE(Engine.LastLoadResult().Describe(), QString("not a library"));
    // The item of the first load is still there after a missing file, a directory and a text file:
    // a load that finds no library leaves the engine as it was.
    QCOMPARE(Engine.Signs, QStringList{"x"});

    // Taking three bytes off the end cuts into the second item while the header still announces
    // two. The first item is whole, hence "1 of 2".
    QVERIFY(WriteFile(Good, Library({Item("x", "A"), Item("y", "A")}).chopped(3)));
    Engine.LoadLibraryFromFile(Good);
    QCOMPARE(Engine.LastLoadResult().Describe(),
             QString("damaged: 1 of 2 items read (item 2 runs past the end of the file)"));
}

void TestEngine::itemAccessErrors() {
    TVectorEngine Engine;
    QVERIFY_THROWS_EXCEPTION(TListIndexError, Engine.GetLibraryItembyID(0));
    // The remarks field ends before byte 168, yet 191 bytes are still refused: it is not enough
    // that the field itself is present.
    const QByteArray Short(191, 'x');
    QVERIFY_THROWS_EXCEPTION(TStreamReadError, TVectorEngine::GetLibraryItemAuthor(Short));
    QVERIFY_THROWS_EXCEPTION(TStreamReadError, TVectorEngine::GetLibraryItemRemarks(Short));
    QByteArray Mutable = Short;
    QVERIFY_THROWS_EXCEPTION(TStreamReadError, TVectorEngine::SetLibraryItemRemarks(Mutable, "x"));
    // The setter has to throw before it writes, so that a failed call leaves the caller's bytes
    // unchanged.
    QCOMPARE(Mutable, Short);
}

void TestEngine::setRemarks() {
    TVectorEngine Engine;
    // The fixture's name is read back as the author, and its category is what the remarks field
    // holds; changing the remarks therefore touches the bytes the category came from.
    QByteArray Doc = Item("Name", "An old and long category", QByteArray("payload"));
    Engine.LoadLibraryFromBytes(Library({Doc}));
    const QByteArray Shared = Engine.ReadLibraryItem(0); // another holder of the same bytes

    // 120 characters: the first 100 are stored; the rest of the item is untouched.
    const QString Long = QString(60, 'a') + QString(60, 'b');
    // GetLibraryItembyID hands out the engine's own bytes for writing, so the change shows in the
    // next ReadLibraryItem. The array has to detach from Shared first, or the other holder would
    // see the new text.
    TVectorEngine::SetLibraryItemRemarks(Engine.GetLibraryItembyID(0), Long);
    QCOMPARE(TVectorEngine::GetLibraryItemRemarks(Engine.ReadLibraryItem(0)), Long.left(100));
    // The field is one length byte at offset 67 and up to 100 bytes of text from offset 68, so
    // byte 168 is the first one after it.
    QCOMPARE(Engine.ReadLibraryItem(0).mid(168), Doc.mid(168));
    QCOMPARE(TVectorEngine::GetLibraryItemAuthor(Engine.ReadLibraryItem(0)), QString("Name"));
    QCOMPARE(Shared, Doc); // only the changed item was copied

    // A short text keeps the old bytes after it in the field.
    TVectorEngine::SetLibraryItemRemarks(Engine.GetLibraryItembyID(0), QString::fromUtf8("Zoé"));
    // Length 3, the three bytes of "Zoé" in windows-1252, then an "a" left from the long text
    // before. The literal is split because "a" is a hex digit and would otherwise be taken into
    // the \xe9 escape.
    QCOMPARE(Engine.ReadLibraryItem(0).mid(67, 5), QByteArray("\x03Zo\xe9"
                                                              "a"));
    // Neither the catalog nor the names follow (the caller's business).
    QCOMPARE(Engine.GetLibraryIndexItem(0), QString("An old and long category"));
}

void TestEngine::codePages_data() {
    QTest::addColumn<QByteArray>("codePage");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");

    // Byte 0x80 is the euro sign in windows-1252 but a control code in Latin-1, so this row fails
    // if the bytes are merely widened.
    QTest::newRow("1252") << QByteArray("windows-1252") << QByteArray("Caf\xe9 \x80")
                          << QString::fromUtf8("Café €");
    QTest::newRow("1251") << QByteArray("windows-1251") << QByteArray("\xc4\xee\xec")
                          << QString::fromUtf8("Дом");
    QTest::newRow("1250") << QByteArray("windows-1250") << QByteArray("\xb9\x9c")
                          << QString::fromUtf8("ąś");
    // Two bytes make one character here: four bytes decode to two characters, and encoding has to
    // give the same four back.
    QTest::newRow("932") << QByteArray("windows-932") << QByteArray("\x93\xfa\x96\x7b")
                         << QString::fromUtf8("日本");
}

void TestEngine::codePages() {
    QFETCH(QByteArray, codePage);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QVERIFY(SetAnsiCodePage(codePage));
    QCOMPARE(AnsiCodePageName(), codePage);

    TVectorEngine Engine;
    // The same bytes serve as name and as category, so one load checks the decoding of both.
    Engine.LoadLibraryFromBytes(Library({Item(bytes, bytes)}));
    QCOMPARE(Engine.Signs, QStringList{text});
    QCOMPARE(Engine.GetLibraryIndexItem(0), text);
    TVectorEngine::SetLibraryItemRemarks(Engine.GetLibraryItembyID(0), text);
    // The way back: the text is encoded in the same code page. Offset 68 skips the length byte of
    // the field.
    QCOMPARE(Engine.ReadLibraryItem(0).mid(68, bytes.size()), bytes);

    // An unknown name is refused with false and leaves the code page in use as it was.
    QVERIFY(!SetAnsiCodePage("no-such-code-page"));
    QCOMPARE(AnsiCodePageName(), codePage);
}

void TestEngine::decodeMatchesConverter_data() {
    QTest::addColumn<QByteArray>("codePage");
    for (const char *Name : {"windows-1252", "windows-1250", "windows-1251", "windows-1253",
                             "windows-1255", "windows-1258", "windows-874", "windows-932",
                             "windows-936", "windows-949", "windows-950", "UTF-8"})
        QTest::newRow(Name) << QByteArray(Name);
}

// Decoding by table gives what the converter gives, for every byte value.
void TestEngine::decodeMatchesConverter() {
    QFETCH(QByteArray, codePage);
    QVERIFY(SetAnsiCodePage(codePage));
#ifdef Q_OS_WIN
    // The system's UTF-8 conversion replaces a broken sequence by its own
    // count of U+FFFD, not Qt's.
    if (codePage == "UTF-8")
        QSKIP("Windows' UTF-8 conversion is the reference here");
#endif
    QStringDecoder Reference(codePage.constData(), QStringConverter::Flag::Stateless);
    if (!Reference.isValid())
        QSKIP("This Qt has no converter of its own for this code page (built without ICU, as "
              "for Windows): there is nothing to compare with");
    QRandomGenerator Random(7);
    for (int Round = 0; Round < 3000; ++Round) {
        QByteArray Bytes(Random.bounded(51), Qt::Uninitialized);
        const bool Ascii = Round % 2 == 0;
        for (char &C : Bytes)
            C = char(Ascii ? Random.bounded(1, 128) : Random.bounded(256));
        if (Round < 256)
            Bytes = QByteArray(1, char(Round));
        Reference.resetState();
        const QString Text = Reference.decode(Bytes);
        QCOMPARE(DecodeAnsi(Bytes), Text);
        // One byte a character where the table gives Latin-1, as the pool keeps it.
        QByteArray Latin1(Bytes.size(), Qt::Uninitialized);
        const qsizetype Length = DecodeAnsiLatin1Into(Bytes, Latin1.data());
        QVarLengthArray<char16_t, 64> Units(Bytes.size());
        const bool ByTable = DecodeAnsiInto(Bytes, Units.data()) >= 0;
        const bool Narrow =
            std::all_of(Text.cbegin(), Text.cend(), [](QChar C) { return C.unicode() <= 0xFF; });
        QCOMPARE(Length >= 0, ByTable && Narrow);
        if (Length >= 0)
            QCOMPARE(QString::fromLatin1(Latin1), Text);
        TNamePool Pool;
        Pool.AppendDecoded(Bytes);
        QCOMPARE(Pool.At(0), Text);
    }
}

void TestEngine::libraryCodePages_data() {
    QTest::addColumn<QByteArray>("codePage");
    // The rows come from the list itself, so a code page added there is tested without a change
    // here.
    for (const QByteArray &Name : LibraryCodePages())
        QTest::newRow(Name.constData()) << Name;
}

// Each code page offered keeps ASCII as it is, gives a character one byte or
// two and has no state, and is known by its other names too.
void TestEngine::libraryCodePages() {
    QFETCH(QByteArray, codePage);
    QVERIFY(SetAnsiCodePage(codePage));
    QByteArray Ascii;
    for (char C = 0x20; C < 0x7F; ++C)
        Ascii += C;
    QCOMPARE(DecodeAnsi(Ascii), QString::fromLatin1(Ascii));
    QCOMPARE(EncodeAnsi(QString::fromLatin1(Ascii)), Ascii);
    QCOMPARE(LibraryCodePageNamed(codePage.toUpper()), codePage);
    QCOMPARE(LibraryCodePageNamed(""), QByteArray());
    QCOMPARE(LibraryCodePageNamed("UTF-16"), QByteArray());
    QCOMPARE(LibraryCodePageNamed("cp1251"), QByteArray("windows-1251"));
    UErrorCode Status = U_ZERO_ERROR;
    UConverter *Converter = ucnv_open(codePage.constData(), &Status);
#ifdef Q_OS_WIN
    // The Windows build's ICU has no data: it serves kivmerge-cli for the
    // widths of characters only, which are in its common library.
    if (Status == U_FILE_ACCESS_ERROR)
        QSKIP("This ICU has no converters to compare with (built without its data)");
#endif
    QVERIFY(U_SUCCESS(Status));
    const int MinBytes = ucnv_getMinCharSize(Converter);
    const int MaxBytes = ucnv_getMaxCharSize(Converter);
    const UConverterType Type = ucnv_getType(Converter);
    ucnv_close(Converter);
    QCOMPARE(MinBytes, 1);
    QVERIFY2(MaxBytes <= 2, qPrintable(QString::number(MaxBytes)));
    QVERIFY(Type == UCNV_SBCS || Type == UCNV_MBCS || Type == UCNV_LATIN_1);
}

void TestEngine::codePageForLocale_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QByteArray>("codePage");
    QTest::newRow("C") << "C" << QByteArray("windows-1252");
    QTest::newRow("de_DE") << "de_DE" << QByteArray("windows-1252");
    QTest::newRow("pl_PL") << "pl_PL" << QByteArray("windows-1250");
    QTest::newRow("ru_RU") << "ru_RU" << QByteArray("windows-1251");
    // The script counts as well as the language: Serbian in Latin letters shares the code page of
    // Polish, not that of Russian.
    QTest::newRow("sr_Latn_RS") << "sr_Latn_RS" << QByteArray("windows-1250");
    QTest::newRow("el_GR") << "el_GR" << QByteArray("windows-1253");
    QTest::newRow("tr_TR") << "tr_TR" << QByteArray("windows-1254");
    QTest::newRow("he_IL") << "he_IL" << QByteArray("windows-1255");
    QTest::newRow("ar_EG") << "ar_EG" << QByteArray("windows-1256");
    QTest::newRow("lt_LT") << "lt_LT" << QByteArray("windows-1257");
    QTest::newRow("vi_VN") << "vi_VN" << QByteArray("windows-1258");
    QTest::newRow("th_TH") << "th_TH" << QByteArray("windows-874");
    QTest::newRow("ja_JP") << "ja_JP" << QByteArray("windows-932");
    QTest::newRow("zh_CN") << "zh_CN" << QByteArray("windows-936");
    QTest::newRow("ko_KR") << "ko_KR" << QByteArray("windows-949");
    // The language is the same as for zh_CN, so here the territory decides between 936 and 950.
    QTest::newRow("zh_TW") << "zh_TW" << QByteArray("windows-950");
}

void TestEngine::codePageForLocale() {
    QFETCH(QString, locale);
    QFETCH(QByteArray, codePage);
    QCOMPARE(AnsiCodePageForLocale(QLocale(locale)), codePage);
    QVERIFY(SetAnsiCodePage(codePage)); // every one of them has a converter
}

// The sort keys behind GetLibraryItemIndex must agree with QCollator's equality.
// Windows has no ICU to ask: its table of names must take every name, and
// only those, that ICU's converters take here for one of the code pages.
void TestEngine::windowsCodePageNames() {
#ifdef Q_OS_WIN
    QSKIP("The table is held against ICU's names, which the Windows build leaves out; "
          "there, the code pages the system lacks are not offered at all");
#endif
    QHash<QByteArray, QByteArray> Listed; // lower-case name -> code page
    QSet<QByteArray> Pages;
    for (const TCodePageNames &Page : CodePageNames) {
        QVERIFY(LibraryCodePages().contains(Page.Name));
        QVERIFY(!Pages.contains(Page.Name));
        Pages.insert(Page.Name);
        if (QByteArray(Page.Name).startsWith("windows-"))
            QCOMPARE(QByteArray(Page.Name).mid(8).toUInt(), Page.Number);
        for (const QByteArray &Name : QByteArray(Page.Names).split(' ')) {
            QVERIFY2(!Listed.contains(Name.toLower()), Name.constData());
            Listed.insert(Name.toLower(), Page.Name);
            QCOMPARE(LibraryCodePageNamed(Name), QByteArray(Page.Name));
        }
        QVERIFY(Listed.contains(QByteArray(Page.Name)));
    }
    QCOMPARE(Pages.size(), LibraryCodePages().size());
    UErrorCode Status = U_ZERO_ERROR;
    for (int32_t I = 0; I < ucnv_countAvailable(); ++I) {
        const char *Converter = ucnv_getAvailableName(I);
        const uint16_t Count = ucnv_countAliases(Converter, &Status);
        for (uint16_t A = 0; U_SUCCESS(Status) && A < Count; ++A) {
            const QByteArray Name = ucnv_getAlias(Converter, A, &Status);
            QVERIFY2(LibraryCodePageNamed(Name) == Listed.value(Name.toLower()), Name.constData());
        }
        QVERIFY(U_SUCCESS(Status));
    }
}

void TestEngine::nameEquality_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("equal");

    const QString Zwsp = QString(QChar(0x200B));
#ifdef Q_OS_WIN
    // Windows' own rule, which names follow there, weighs width and a
    // zero-width space.
    constexpr bool IcuRule = false;
#else
    constexpr bool IcuRule = true;
#endif
    for (const QString Locale : {"en_US", "de_DE", "sv_SE", "ja_JP", "C"}) {
        auto Row = [&](const char *aTag, const QString &A, const QString &B, bool Equal) {
            QTest::addRow("%s %s", qPrintable(Locale), aTag) << Locale << A << B << Equal;
        };
        Row("same", "Shape 1", "Shape 1", true);
        Row("case", "shape", "Shape", false);
        Row("accent", QString::fromUtf8("résumé"), "resume", false);
        // Japanese collation does not weigh character width.
        Row("width", QString::fromUtf8("Ａ"), "A", IcuRule && Locale == "ja_JP");
        Row("digits", "Shape 2", "Shape 02", false);
        Row("composed", QString::fromUtf8("e\u0301"), QString::fromUtf8("é"), Locale != "C");
        Row("ignorable", "a" + Zwsp + "b", "ab", IcuRule && Locale != "C");
        // QCollator never calls an empty name equal to one that has only ignorable characters.
        Row("empty and ignorable", "", Zwsp, false);
        Row("empty and control", "", QStringLiteral("\x01"), false);
    }
}

void TestEngine::nameEquality() {
    QFETCH(QString, locale);
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(bool, equal);

    SetNameCollationLocale(QLocale(locale));
    QCollator Collator{QLocale(locale)};
    Collator.setCaseSensitivity(Qt::CaseSensitive);
    // Checks the table itself against QCollator first. Only then do the next two lines say
    // something about NamesEqual and NameSortKey.
    QCOMPARE(Collator.compare(a, b) == 0, equal);
    QCOMPARE(NamesEqual(a, b), equal);
    // Only equality of the keys is compared, in both directions: equal names need equal keys, and
    // different names need different ones. The order of the keys is not checked here.
    QCOMPARE(NameSortKey(a) == NameSortKey(b), equal);
}

// The hashed lookup returns what a first-match scan with QCollator returns,
// also after items were appended, and after a clear.
void TestEngine::itemIndexMatchesScan() {
    const QString Zwsp = QString(QChar(0x200B));
    QCollator Collator{QLocale(QLocale::English, QLocale::UnitedStates)};
    Collator.setCaseSensitivity(Qt::CaseSensitive);
    auto Scan = [&](const QStringList &aSigns, const QString &aName) -> qsizetype {
        for (qsizetype I = 0; I < aSigns.size(); ++I)
            if (Collator.compare(aSigns[I], aName) == 0)
                return I;
        return -1;
    };

    const QByteArray Zb = Zwsp.toUtf8();
    SetAnsiCodePage("UTF-8"); // lets a fixture hold characters without weight
    TVectorEngine Engine;
    Engine.LoadLibraryFromBytes(Library({Item("Shape 2", "A"), Item("shape 2", "A"),
                                         Item("Sh" + Zb + "ape 2", "B"), Item("Star", "B")}));
    TVectorEngine Source;
    Source.LoadLibraryFromBytes(Library(
        {Item("Star", "C"), Item("Moon", "C"), Item("Mo" + Zb + "on", "C"), Item("moon", "C")}));
    const QStringList Probes{"Shape 2", "shape 2", "Sh" + Zwsp + "ape 2", "Star",
                             "Moon",    "moon",    "Mo" + Zwsp + "on",    "Sun",
                             ""};
    for (const QString &Probe : Probes)
        QCOMPARE(Engine.GetLibraryItemIndex(Probe), Scan(Engine.Signs, Probe));
    Source.MergeLibraries(Engine);
#ifdef Q_OS_WIN
    // Windows' own rule weighs the zero-width space.
    QCOMPARE(Engine.Signs, (QStringList{"Shape 2", "shape 2", "Sh" + Zwsp + "ape 2", "Star", "Moon",
                                        "Mo" + Zwsp + "on", "moon"}));
#else
    QCOMPARE(Engine.Signs,
             (QStringList{"Shape 2", "shape 2", "Sh" + Zwsp + "ape 2", "Star", "Moon", "moon"}));
#endif
    for (const QString &Probe : Probes)
        QCOMPARE(Engine.GetLibraryItemIndex(Probe), Scan(Engine.Signs, Probe));
}

// A name is plain only where the collation calls two plain names equal
// exactly when they are the same: then their own bytes serve as their keys.
// Contractions of ASCII letters (Danish "aa", Czech "ch", Hungarian "cs")
// and the C locale's code units included.
void TestEngine::plainNames_data() {
    QTest::addColumn<QString>("locale");
    for (const char *Locale :
         {"C", "en_US", "de_DE", "sv_SE", "da_DK", "cs_CZ", "hu_HU", "tr_TR", "ja_JP", "fr_FR"})
        QTest::newRow(Locale) << QString::fromLatin1(Locale);
}

void TestEngine::plainNames() {
    QFETCH(QString, locale);
    SetNameCollationLocale(QLocale(locale));
    // A collation is looked at only once many names are to be keyed.
    QCOMPARE(IsPlainName(QStringLiteral("Shape 1")), locale == "C");
    ExpectNames(qsizetype(1) << 20);
    QCollator Collator{QLocale(locale)};
    Collator.setCaseSensitivity(Qt::CaseSensitive);
    // Printable ASCII, dense in letters that contract, cases, blanks and signs.
    const QString Alphabet = QStringLiteral("aAcChHsSzZiI \t-'.~ ");
    QRandomGenerator Random(20270103);
    auto Make = [&] {
        QString S;
        for (int I = Random.bounded(6); I > 0; --I)
            S += Alphabet[Random.bounded(int(Alphabet.size()))];
        return S;
    };
    for (int Round = 0; Round < 20000; ++Round) {
        const QString A = Make();
        const QString B = Round % 3 == 0 ? A : Make();
        if (!IsPlainName(A) || !IsPlainName(B))
            continue;
        if ((Collator.compare(A, B) == 0) != (A == B))
            QFAIL(qPrintable(QString("\"%1\" and \"%2\" are plain").arg(A, B)));
        QCOMPARE(IsPlainName(QLatin1StringView(A.toLatin1())), true);
    }
    // Never plain: what some collation may weigh as nothing, or as another.
    for (const QString &Name : {QStringLiteral("a\x01b"), QString::fromUtf8("e\u0301")})
        QCOMPARE(IsPlainName(Name), locale == "C" && Name.front() != u'e');
    QCOMPARE(IsPlainName(QString::fromUtf8("\u4e00")), false);
    // Where it counts: German names are plain, and none where ASCII letters contract.
#ifdef Q_OS_WIN
    // Windows' rule keys every name but the C locale's.
    QCOMPARE(IsPlainName(QStringLiteral("Shape 1")), locale == "C");
#else
    if (locale == "C" || locale == "en_US" || locale == "de_DE")
        QVERIFY(IsPlainName(QStringLiteral("Shape 1")));
#endif
    if (locale == "da_DK" || locale == "cs_CZ" || locale == "hu_HU")
        QVERIFY(!IsPlainName(QStringLiteral("Shape 1")));
}

// Lookups and merges by plain names' own bytes give what a scan with
// QCollator gives, also when a name that is not plain comes later and is
// equal to a plain one: in the target, as a source's name, as a probe, or as
// the name a copy takes from the one it replaces.
void TestEngine::plainNamesGiveWay_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QByteArrayList>("target");
    QTest::addColumn<QByteArrayList>("source");
    QTest::addColumn<QString>("probe");
    QTest::addColumn<bool>("late"); // the collation looked at only for the merge's many names
    const QByteArray Zwsp = QString(QChar(0x200B)).toUtf8();
    const QByteArray Composed = QString::fromUtf8("e\u0301").toUtf8();
    QByteArrayList Many{"Star"};
    for (int N = 0; N < 40000; ++N)
        Many << "Shape " + QByteArray::number(N);
    for (const char *Locale : {"C", "en_US", "de_DE", "da_DK"}) {
        auto Row = [&](const char *aTag, const QByteArrayList &aTarget,
                       const QByteArrayList &aSource, const QString &aProbe, bool aLate = false) {
            QTest::addRow("%s %s", Locale, aTag)
                << QString::fromLatin1(Locale) << aTarget << aSource << aProbe << aLate;
        };
        Row("plain found late", {"Star", "Moon"}, Many, "Shape 7", true);
        Row("all plain", {"Star", "Moon", "moon"}, {"Moon", "Sun", "star"}, "Sun");
        Row("a source's name equal to a plain one", {"Star", "Moon"},
            {"Sun", "St" + Zwsp + "ar", "Mo" + Zwsp + "on"}, "Moon");
        Row("a probe equal to a plain name", {"Star", "Moon"}, {"Sun"},
            QString::fromUtf8("Mo\u200Bon"));
        Row("in the target", {"Star", "St" + Zwsp + "ar x", "Moon"}, {"Moon", "Star"}, "Star");
        Row("composed", {"Caf\xc3\xa9", "Star"}, {"Caf" + Composed, "Cafe"}, "Cafe");
        Row("wide", {"Star", "\xe4\xb8\x80"}, {"\xe4\xb8\x80", "Star"}, "Star");
    }
}

void TestEngine::plainNamesGiveWay() {
    QFETCH(QString, locale);
    QFETCH(QByteArrayList, target);
    QFETCH(QByteArrayList, source);
    QFETCH(QString, probe);
    QFETCH(bool, late);
    SetNameCollationLocale(QLocale(locale));
    if (!late)
        ExpectNames(qsizetype(1) << 20);
    QCollator Collator{QLocale(locale)};
    Collator.setCaseSensitivity(Qt::CaseSensitive);
    const bool CodeUnits = locale == "C";
    auto Equal = [&](const QString &A, const QString &B) {
        // QCollator calls the empty name equal to no other.
        return CodeUnits || A.isEmpty() || B.isEmpty() ? A == B : Collator.compare(A, B) == 0;
    };
    auto Scan = [&](const QStringList &aSigns, const QString &aName) -> qsizetype {
        for (qsizetype I = 0; I < aSigns.size(); ++I)
            if (Equal(aSigns[I], aName))
                return I;
        return -1;
    };
    SetAnsiCodePage("UTF-8");
    auto Load = [](TVectorEngine &aEngine, const QByteArrayList &aNames) {
        QList<QByteArray> Docs;
        for (const QByteArray &Name : aNames)
            Docs << Item(Name, "C");
        aEngine.LoadLibraryFromBytes(Library(Docs));
    };
    TVectorEngine Target, Source;
    Load(Target, target);
    Load(Source, source);
    // The target indexed first, by its names alone.
    QCOMPARE(Target.GetLibraryItemIndex(Target.Signs.at(0)), 0);
    QStringList Expected = Target.Signs;
    const QStringList Before = Target.Signs;
    // Many names, all different, are scanned for among the target's own alone.
    const bool Few = source.size() < 1000;
    for (const QString &Name : Source.Signs)
        if (Few ? Scan(Expected, Name) < 0 : Scan(Before, Name) < 0)
            Expected << Name;
    Source.MergeLibraries(Target);
    QCOMPARE(Target.Signs, Expected);
    const QStringList Probes = (Few ? Expected : Before) + QStringList{probe, "Nothing"};
    for (const QString &Probe : Probes) {
        const qsizetype Known = Scan(Before, Probe);
        const qsizetype Found = Few || Known >= 0 ? Scan(Expected, Probe) : Expected.indexOf(Probe);
        QCOMPARE(Target.GetLibraryItemIndex(Probe), Found);
    }
    if (!Few)
        return;
    // A copy equal to the first name takes its place and its name.
    TVectorEngine Other;
    Load(Other, {target.front() + QString(QChar(0x200B)).toUtf8()});
    if (Equal(Other.Signs.at(0), Target.Signs.at(0))) {
        Target.ReplaceLibraryItem(0, Other, 0);
        Expected[0] = Other.Signs.at(0);
        QCOMPARE(Target.Signs, Expected);
        for (const QString &Probe : Probes)
            QCOMPARE(Target.GetLibraryItemIndex(Probe), Scan(Expected, Probe));
    }
}

namespace {
// The text up to the first zero: what a function that takes only a pointer sees.
QString Terminated(const QString &aText) {
    // Without a length, fromUtf16 reads on until it meets a zero, so a name that lacked its own
    // terminator would not come back equal.
    return QString::fromUtf16(reinterpret_cast<const char16_t *>(aText.utf16()));
}
} // namespace

// Loaded names lie side by side in the engine's pool. A name kept by a
// caller stays whole after its engine is gone, and changing one never
// changes another, or the engine's.
void TestEngine::namesOutliveTheirEngine() {
    QVERIFY(SetAnsiCodePage("windows-932")); // a few names need the full decoder
    QList<QByteArray> Items;
    QStringList Expected;
    for (int I = 0; I < 6000; ++I) {
        // The lengths vary with I % 37: item 10 becomes "Name 10" and ten times "x", the text
        // expected again further down.
        QByteArray Name = "Name " + QByteArray::number(I) + QByteArray(I % 37, 'x');
        QString Text = QString::fromLatin1(Name);
        // Six of the 6000 names, 3 to 5003, get four bytes that decode to two characters, so the
        // decoded text is shorter than its bytes.
        if (I % 1000 == 3) {
            Name += "\x93\xfa\x96\x7b";
            Text += QString::fromUtf8("日本");
        }
        Items.append(Item(Name, "C"));
        Expected.append(Text);
    }
    Items.append(Item(QByteArray(), "C")); // an empty name is not null
    Expected.append(QString(""));
    // Declared outside the block below, so these strings live on when the engine is destroyed at
    // its end.
    QStringList Kept;
    QString Last, Changed;
    {
        TVectorEngine Engine;
        Engine.LoadLibraryFromBytes(Library(Items));
        QCOMPARE(Engine.Signs, Expected);
        QVERIFY(!Engine.Signs.last().isNull());
        for (const QString &Name : Engine.Signs)
            QCOMPARE(Terminated(Name), Name);
        Kept = Engine.Signs;
        Last = Engine.Signs.at(4321);
        Changed = Engine.Signs.at(10);
        // Grows the copy by 40 characters and then writes into its first one. Names 10 and 11 are
        // checked after that, as the engine's own text and the name following it are what a write
        // in shared memory would spoil.
        Changed.append(QString(40, u'!'));
        Changed[0] = u'n';
        QCOMPARE(Engine.Signs.at(10), Expected.at(10));
        QCOMPARE(Engine.Signs.at(11), Expected.at(11));
        Engine.ClearLibrary();
    }
    QCOMPARE(Kept, Expected);
    QCOMPARE(Changed, QString("name 10xxxxxxxxxx") + QString(40, u'!'));
    // Drops the other names, so that Last alone is left for the changes that follow.
    Kept.clear();
    // The only name left of its block: changed where it lies, or moved.
    Last.append(u'?');
    QCOMPARE(Last, Expected.at(4321) + u'?');
    // Far more text than the name had, so the string has to find room elsewhere and take its old
    // content along.
    Last.append(QString(100000, u'y'));
    // The 100001 is the question mark and the 100000 letters.
    QCOMPARE(Last.size(), Expected.at(4321).size() + 100001);
    Last.truncate(3);
    // Squeezing gives spare memory back and may move the text again; the terminator must then
    // stand right after the three characters left.
    Last.squeeze();
    QCOMPARE(Last, QString("Nam"));
    QCOMPARE(Terminated(Last), QString("Nam"));
}

void TestEngine::itemPlaces_data() {
    QTest::addColumn<qint64>("offset");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<qint32>("input");
    // 2 to the power of 48 bytes, which is 256 TiB. The offset rows test the last value below it
    // and the value itself.
    constexpr qint64 Offsets = qint64(1) << 48;
    QTest::newRow("in a file") << qint64(24 + 8) << qint64(8192) << 0;
    QTest::newRow("held") << qint64(5) << qint64(300) << -1;
    QTest::newRow("last offset that fits") << Offsets - 1 << qint64(1) << 7;
    QTest::newRow("past 256 TiB") << Offsets << qint64(1) << 7;
    // The size 0xFFFFFFFF is the largest that 32 bits hold, and the next row is one more. The
    // input rows are set up the same way, with 65533 and 65534.
    QTest::newRow("largest size that fits") << qint64(32) << qint64(0xFFFFFFFF) << 1;
    QTest::newRow("4 GiB") << qint64(32) << qint64(0x100000000) << 1;
    QTest::newRow("a huge document") << qint64(32) << (qint64(1) << 61) << 2;
    QTest::newRow("last input that fits") << qint64(32) << qint64(10) << 65533;
    QTest::newRow("one input more") << qint64(32) << qint64(10) << 65534;
    QTest::newRow("everything large")
        << std::numeric_limits<qint64>::max() << std::numeric_limits<qint64>::max()
        << std::numeric_limits<qint32>::max();
}

// Each place comes back as it went in, among ordinary ones, however its
// numbers are kept; taking it off again leaves the rest as they were.
void TestEngine::itemPlaces() {
    QFETCH(qint64, offset);
    QFETCH(qint64, size);
    QFETCH(qint32, input);
    // Compares all four fields, so a place that loses only its category or its input is noticed as
    // well.
    auto Same = [](const TItemPlace &A, const TItemPlace &B) {
        return A.Offset == B.Offset && A.Size == B.Size && A.Input == B.Input &&
               A.Category == B.Category;
    };
    const TItemPlace Plain{100, 200, 3, 4};
    const TItemPlace Place{offset, size, input, 9};
    TItemTable Table;
    // The tested place goes in twice, so two equal ones must be kept side by side without
    // disturbing the plain one.
    Table.push_back(Plain);
    Table.push_back(Place);
    Table.push_back(Place);
    QVERIFY(Same(Table[0], Plain));
    QVERIFY(Same(Table[1], Place));
    QVERIFY(Same(Table[2], Place));
    // Takes off a tested place and puts a plain one in its position, then adds the tested one
    // again. The order is now plain, tested, plain, tested, and nothing of the removed entry may
    // show at 2.
    Table.pop_back();
    Table.push_back(Plain);
    Table.push_back(Place);
    QVERIFY(Same(Table[1], Place));
    QVERIFY(Same(Table[2], Plain));
    QVERIFY(Same(Table[3], Place));
    // Only the category changes; the offset next to it has to stay, also when it is one of the
    // large values.
    Table.SetCategory(3, 11);
    QCOMPARE(Table.Category(3), 11);
    QCOMPARE(Table[3].Offset, offset);
    // Overwrites in both directions: a plain place becomes the tested one at 0, and the tested one
    // becomes a small one at 1. The neighbour at 2 must not change.
    Table.Set(0, Place);
    Table.Set(1, TItemPlace{7, 8, -1, 1});
    QVERIFY(Same(Table[0], Place));
    QVERIFY(Same(Table[1], (TItemPlace{7, 8, -1, 1})));
    QVERIFY(Same(Table[2], Plain));
}

// Runs the tests with a QCoreApplication, so no display is needed. The class with Q_OBJECT is
// defined in this source file, which is why its moc output is included below.
QTEST_GUILESS_MAIN(TestEngine)
#include "tst_engine.moc"
