// SPDX-License-Identifier: MIT
// The check of the list's entries, as the window shows it: what each kind of
// file is found to be, said as a real load says it, and checks that never
// wait on a file that is not a regular one.
#include <QDir>
#include <QFileInfo>
#include <QTest>

#include <optional>

#include "LoaderSaver.h"
#include "NamedPipe.h"
#include "WindowFixture.h"

class TEntryCheckerTest : public QObject, public TWindowFixture {
    Q_OBJECT

private slots:
    void initTestCase() { StartTests(); }
    void init() { StartTest(); }
    void cleanup() { EndTest(); }

    void entriesAreCheckedWhenAdded_data() {
        QTest::addColumn<QByteArray>("bytes"); // empty: no file at all
        QTest::addColumn<QString>("told");     // the start of the tooltip, empty for none
        const QByteArray Good =
            Fixture::Library({Fixture::Item("a", "x", "payload"), Fixture::Item("b", "y")});
        QTest::newRow("library") << Good << "";
        QTest::newRow("empty library") << Fixture::Header(0) << "";
        QTest::newRow("missing") << QByteArray() << "cannot be read: ";
        QTest::newRow("short") << QByteArray("KiVLib") << "not a library";
        QTest::newRow("other file") << QByteArray(300, 'x') << "not a library";
        QTest::newRow("version 2") << Fixture::Header(0, 0, 2) << "not a library";
        QTest::newRow("cut short") << Good.left(Good.size() - 1) << "damaged: 1 of 2 items read";
        QTest::newRow("size cut off")
            << Fixture::Header(1) + QByteArray(4, '\0') << "damaged: 0 of 1 items read";
        QTest::newRow("size 0") << Fixture::Header(1) + Fixture::Record(0, QByteArray())
                                << "damaged: 0 of 1 items read";
        QTest::newRow("item under 192 bytes")
            << Fixture::Header(1) + Fixture::Record(100, QByteArray(100, '\0'))
            << "damaged: 0 of 1 items read";
        QTest::newRow("huge size") << Fixture::Header(1) + Fixture::Record(qint64(1) << 62, "")
                                   << "damaged: 0 of 1 items read";
    }

    void entriesAreCheckedWhenAdded() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, told);
        const QString Path = bytes.isEmpty() ? PathOf(QStringLiteral("missing.kvl"))
                                             : MakeFile(QStringLiteral("entry.kvl"), bytes);
        AddThroughDialog({Path});
        const TShownEntry Entry = Shown(0);
        QVERIFY(Entry.isValid());
        QCOMPARE(Entry.icon().isNull(), told.isEmpty());
        // The file name first, the folder after it; the whole path in the tooltip.
        QVERIFY2(Entry.text().startsWith(QFileInfo(Path).fileName() + QStringLiteral(" \u2014 ")),
                 qPrintable(Entry.text()));
        QVERIFY(Entry.text().endsWith(QDir::toNativeSeparators(Dir->path())));
        const QStringList Tip = Entry.toolTip().split(QLatin1Char('\n'));
        QCOMPARE(Tip.value(0), Path);
        if (told.isEmpty()) {
            const QString Count = QStringLiteral("%1 items").arg(Fixture::Parse(bytes).size());
            QCOMPARE(Tip.value(1), Count);
            QVERIFY(Entry.text().contains(Count));
        } else {
            QVERIFY2(Tip.value(1).startsWith(told), qPrintable(Entry.toolTip()));
            // The quick check says what a real load says.
            TVectorEngine Engine;
            Engine.LoadLibraryFromFile(Path);
            QCOMPARE(Tip.value(1), Engine.LastLoadResult().Describe());
        }
    }

    void entryChecksNeverBlock_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("told");
        QTest::newRow("fifo") << "fifo"
                              << "cannot be read: is not a regular file";
        QTest::newRow("device") << "device"
                                << "cannot be read: is not a regular file";
        QTest::newRow("folder") << "folder"
                                << "cannot be read: is a folder";
    }

    void entryChecksNeverBlock() {
        QFETCH(QString, kind);
        QFETCH(QString, told);
        QString Path;
        // No writer ever comes: a check that waited for one would never end.
        std::optional<Fixture::TNamedPipe> Pipe;
        if (kind == QLatin1String("fifo")) {
            Pipe.emplace(Dir->path(), QStringLiteral("pipe.kvl"));
            QVERIFY(Pipe->Valid());
            Path = Pipe->Path();
        } else if (kind == QLatin1String("device")) {
#ifdef Q_OS_WIN
            Path = QStringLiteral("\\\\.\\NUL");
#else
            Path = QStringLiteral("/dev/zero");
#endif
        } else {
            Path = PathOf(QStringLiteral("folder.kvl"));
            QVERIFY(QDir(Dir->path()).mkdir(QStringLiteral("folder.kvl")));
        }
        // Many entries return at once; they are checked afterwards, a few at a time.
        QStringList Many(300, MakeLibrary(QStringLiteral("a.kvl"), {"a"}, "A"));
        Many.insert(1, Path);
        Form->AddLibraries(Many);
        QCOMPARE(ShownRows(), 301);
        QVERIFY(Form->IsChecking());
        QVERIFY(Shown(300).text().startsWith(QStringLiteral("a.kvl \u2014 ")));
        QVERIFY(!Shown(300).text().contains(QStringLiteral("1 item")));
        WaitForChecks();
        const TShownEntry Entry = Shown(1);
        QVERIFY(!Entry.icon().isNull());
        QCOMPARE(Entry.toolTip(), Path + QLatin1Char('\n') + told);
        QVERIFY(Shown(300).text().contains(QStringLiteral("1 item")));

        // The merge passes over it the same way.
        const QString Output = PathOf(QStringLiteral("out.kvl"));
        MergeTo(Output);
        QCOMPARE(Names(Fixture::ReadFile(Output)), QStringList{"a"});
        QVERIFY2(Summaries.value(0).Text.contains(Path + QStringLiteral(": ") + told),
                 qPrintable(Summaries.value(0).Text));
    }
};

QTEST_MAIN(TEntryCheckerTest)
#include "tst_entrychecker.moc"
