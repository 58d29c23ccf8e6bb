// SPDX-License-Identifier: MIT
// Qt Test under Wine: widgets take real key presses offscreen, and files
// keep the bytes written to them (no text-mode line ends).
#include <QFile>
#include <QLineEdit>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTest>

// Two Qt Test cases: one types into a line edit and reads its text back, the other writes a row's
// bytes through QSaveFile and compares them with what QFile reads from the same path. The rows
// come from the _data function, which Qt Test calls before the test of that name.
class TSmoke : public QObject {
    Q_OBJECT

private slots:
    void lineEditTakesKeys() {
        QLineEdit Edit;
        Edit.show();
        QVERIFY(QTest::qWaitForWindowExposed(&Edit));
        QTest::keyClicks(&Edit, QStringLiteral("Stars.kvl"));
        QTest::keyClick(&Edit, Qt::Key_Backspace);
        QCOMPARE(Edit.text(), QStringLiteral("Stars.kv"));
    }

    void savedBytesStayAsWritten_data() {
        QTest::addColumn<QByteArray>("Bytes");
        QTest::newRow("line feeds") << QByteArray("a\nb\n");
        QTest::newRow("carriage return, line feed") << QByteArray("\r\n\r\n");
        // The length 3 keeps the zero byte inside; without it the array would end there.
        QTest::newRow("Ctrl+Z and a zero byte") << QByteArray("\x1a\0z", 3);
    }
    void savedBytesStayAsWritten() {
        QFETCH(QByteArray, Bytes);
        const QTemporaryDir Dir;
        QVERIFY(Dir.isValid());
        const QString Path = Dir.filePath(QStringLiteral("out.kvl"));
        QSaveFile Out(Path);
        QVERIFY(Out.open(QIODevice::WriteOnly));
        QCOMPARE(Out.write(Bytes), Bytes.size());
        // QSaveFile puts the file under its name at commit, so reading must wait for it.
        QVERIFY(Out.commit());
        QFile In(Path);
        QVERIFY(In.open(QIODevice::ReadOnly));
        QCOMPARE(In.readAll(), Bytes);
    }
};

QTEST_MAIN(TSmoke)
#include "tst_smoke.moc"
