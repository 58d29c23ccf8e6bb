// SPDX-License-Identifier: MIT
// The window's real dialogs: the open and save dialogs remember where they
// were and what was chosen, message boxes fit the screen, and Qt's own file
// dialog is never accepted by the Enter that closes its completion list.
#include <QCompleter>
#include <QDir>
#include <QLineEdit>
#include <QScopeGuard>
#include <QScreen>
#include <QSettings>
#include <QTest>

#include "WindowFixture.h"

class TFileDialogsTest : public QObject, public TWindowFixture {
    Q_OBJECT

private slots:
    void initTestCase() { StartTests(); }
    void init() { StartTest(); }
    void cleanup() { EndTest(); }

    void realDialogsRememberTheLastName() {
        Form.reset();
        Form = std::make_unique<TMainform>(); // with its own dialogs
        Form->ShowSummary = [](const TMergeSummary &) {};
        QFileDialog *Open = Form->OpenDialog1();
        QCOMPARE(Open->windowTitle(), QStringLiteral("Select KIV libraries to be merged"));
        QCOMPARE(Open->nameFilters(), QStringList{QStringLiteral("Kivara Library (*.kvl)")});
        QCOMPARE(Form->SaveDialog1()->nameFilters(), Open->nameFilters());
        QCOMPARE(Form->SaveDialog1()->defaultSuffix(), QStringLiteral("kvl"));
        QVERIFY(Form->SaveDialog1()->testOption(QFileDialog::DontConfirmOverwrite));

        const QString First = MakeLibrary(QStringLiteral("first.kvl"), {"a"}, "A");
        QStringList SeenAtStart;
        auto Answer = [&](QFileDialog *aDialog, const QString &aTyped) {
            QMetaObject::invokeMethod(
                this,
                [&, aDialog, aTyped] {
                    if (aDialog->isVisible()) {
                        SeenAtStart.append(aDialog->selectedFiles().value(0));
                        aDialog->selectFile(aTyped);
                        static_cast<QDialog *>(aDialog)->accept();
                    }
                    CloseOpenDialogs();
                },
                Qt::QueuedConnection);
        };
        Answer(Open, First);
        Form->Button1->click();
        Answer(Open, First);
        Form->Button1->click();
        // Listed by their native names.
        const QString NativeFirst = QDir::toNativeSeparators(First);
        QCOMPARE(Form->Libraries(), QStringList({NativeFirst, NativeFirst}));
        // The folder is remembered for the next run of the program.
        QCOMPARE(QSettings().value(QStringLiteral("Dialogs/OpenFolder")).toString(), Dir->path());
        QCOMPARE(SeenAtStart.value(1), First);

        // Several files at once, as the dialog's views select them.
        const QString Second = MakeLibrary(QStringLiteral("second.kvl"), {"b"}, "B");
        auto *View = Open->findChild<QAbstractItemView *>(QStringLiteral("listView"));
        QVERIFY(View);
        QCOMPARE(View->selectionMode(), QAbstractItemView::ExtendedSelection);
        QMetaObject::invokeMethod(
            this,
            [&] {
                if (auto *Edit = Open->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))) {
                    QCOMPARE(View->selectionMode(), QAbstractItemView::ExtendedSelection);
                    // A typed name of a file that does not exist yet is kept too.
                    Edit->setText(QStringLiteral("\"second.kvl\" \"new one.kvl\" \"first.kvl\""));
                    static_cast<QDialog *>(Open)->accept();
                }
                CloseOpenDialogs();
            },
            Qt::QueuedConnection);
        Form->Button1->click();
        QTRY_VERIFY(!Form->IsChecking());
        QCOMPARE(Form->Libraries(),
                 QStringList({NativeFirst, NativeFirst, QDir::toNativeSeparators(Second),
                              QDir::toNativeSeparators(PathOf(QStringLiteral("new one.kvl"))),
                              NativeFirst}));
        QCOMPARE(
            Form->ListBox1->model()->index(3, 0).data(TLibraryListModel::StatusRole).toString(),
            QStringLiteral("missing"));
        Form->ListBox1->selectAll();
        QTest::keyClick(Form->ListBox1, Qt::Key_Delete);
        QVERIFY(Form->Libraries().isEmpty());
        Form->ListEdits()->undo();
        QCOMPARE(Form->Libraries().size(), 5);

        // A name typed without extension gets ".kvl"; an existing file is
        // replaced without a question.
        Answer(Form->SaveDialog1(), PathOf(QStringLiteral("merged")));
        Form->Button2->click();
        const QString Output = PathOf(QStringLiteral("merged.kvl"));
        QCOMPARE(Names(Fixture::ReadFile(Output)), QStringList({"a", "b"}));
        Answer(Form->SaveDialog1(), Output);
        Form->Button2->click();
        QCOMPARE(SeenAtStart.value(3), Output);
    }

    // A box lists a thousand names and still fits the screen; nothing of the
    // list is lost, the details hold all of it.
    void messageBoxesFitTheScreen_data() {
        QTest::addColumn<int>("lines");
        QTest::addColumn<int>("lineLength");
        QTest::newRow("a few") << 3 << 20;
        QTest::newRow("a thousand") << 1000 << 60;
        QTest::newRow("long lines") << 40 << 1000;
    }

    void messageBoxesFitTheScreen() {
        QFETCH(int, lines);
        QFETCH(int, lineLength);
        QStringList Lines;
        for (int I = 0; I < lines; ++I)
            Lines.append(QStringLiteral("/in/%1.kvl: not a library ").arg(I) +
                         QString(lineLength, QLatin1Char('y')));
        const QString Text = Lines.join(QLatin1Char('\n'));
        const QRect Screen = QGuiApplication::primaryScreen()->availableGeometry();
        const auto Box =
            MakeMessageBox(Form.get(), QStringLiteral("Kivmerge"), QMessageBox::Warning, Text);
        Box->show();
        QVERIFY2(Box->height() <= Screen.height(), qPrintable(QString::number(Box->height())));
        QVERIFY2(Box->width() <= Screen.width(), qPrintable(QString::number(Box->width())));
        QVERIFY(Box->text().count(QLatin1Char('\n')) < MaxBoxLines);
        if (lines <= MaxBoxLines) {
            QCOMPARE(Box->text(), Text);
            QVERIFY(Box->detailedText().isEmpty());
        } else {
            QVERIFY2(Box->text().endsWith(QStringLiteral("\u2026 and %1 more lines, in the details")
                                              .arg(lines - (MaxBoxLines - 1))),
                     qPrintable(Box->text()));
            QVERIFY(Box->detailedText().startsWith(Text));
        }
        Box->hide();
    }

    // ------------------------------------------------------------ Qt's file dialog

    void enterInTheCompletionListNeverAcceptsTheDialog() {
        MakeLibrary(QStringLiteral("shapes.kvl"), {"a"}, "A");
        MakeLibrary(QStringLiteral("shadows.kvl"), {"b"}, "B");
        Form.reset();
        Form = std::make_unique<TMainform>();
        QFileDialog *Dialog = Form->OpenDialog1();
        Dialog->setOption(QFileDialog::DontUseNativeDialog);
        Dialog->setDirectory(Dir->path());
        QString Chosen = QStringLiteral("<none>");
        bool Checked = false;
        QMetaObject::invokeMethod(
            this,
            [&] {
                auto Finish = qScopeGuard([&] { CloseOpenDialogs(); });
                auto *Edit = Dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
                QVERIFY(Edit && Edit->completer());
                QAbstractItemView *Popup = Edit->completer()->popup();
                Dialog->activateWindow();
                QVERIFY(QTest::qWaitForWindowActive(Dialog));
                Edit->setFocus();
                // The first letter makes the dialog read the folder; the list
                // opens at a later one.
                QTest::keyClicks(Edit, QStringLiteral("sh"));
                QTRY_VERIFY_WITH_TIMEOUT(
                    Edit->completer()->completionCount() > 0 || Popup->isVisible(), 10000);
                QTest::keyClick(Edit, Qt::Key_A);
                QTRY_VERIFY_WITH_TIMEOUT(Popup->isVisible(), 10000);
                QTest::keyClick(Popup, Qt::Key_Return);
                QVERIFY(Dialog->isVisible());
                QVERIFY(!Popup->isVisible());
                QCOMPARE(Edit->text(), QStringLiteral("sha"));
                // With a name highlighted, Enter takes it, and still only closes the list.
                QTest::keyClick(Edit, Qt::Key_Backspace);
                QTRY_VERIFY_WITH_TIMEOUT(Popup->isVisible(), 10000);
                QTest::keyClick(Popup, Qt::Key_Down);
                QTest::keyClick(Popup, Qt::Key_Return);
                QVERIFY(Dialog->isVisible());
                QVERIFY(!Popup->isVisible());
                QVERIFY2(Edit->text().endsWith(QStringLiteral(".kvl")), qPrintable(Edit->text()));
                // And when the dialog closes with the list open, the list goes too.
                QTest::keyClick(Edit, Qt::Key_Backspace);
                QTRY_VERIFY_WITH_TIMEOUT(Popup->isVisible(), 10000);
                Dialog->reject();
                QVERIFY(!Popup->isVisible());
                Checked = true;
            },
            Qt::QueuedConnection);
        const QStringList Paths = Form->AskOpenFiles();
        QVERIFY(Checked);
        QVERIFY(Paths.isEmpty());
    }
};

QTEST_MAIN(TFileDialogsTest)
#include "tst_filedialogs.moc"
