// SPDX-License-Identifier: MIT
// What the window shows of a merge while it runs and before it writes: one
// story of its progress, and the preview of its result.
#include <QApplication>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include "LibraryFixtures.h"
#include "MainUnit.h"

class TPreviewTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> Dir;
    std::unique_ptr<TMainform> Form;
    QStringList Messages;
    QList<TMergeSummary> Summaries;
    QString SaveAnswer;

    QString MakeLibrary(const QString &aFile, const QStringList &aNames, const QByteArray &aTag,
                        const QByteArray &aCategory = "Shapes") {
        QList<QByteArray> Items;
        for (const QString &Name : aNames)
            Items.append(Fixture::Item(Name.toLatin1(), aCategory, aTag));
        const QString Path = Dir->filePath(aFile);
        if (!Fixture::WriteFile(Path, Fixture::Library(Items)))
            qFatal("cannot write a fixture");
        return Path;
    }

    void MergeTo(const QString &aOutput) {
        SaveAnswer = aOutput;
        Form->Button2->click();
    }

    // The leading number of a text, as the window writes a percentage.
    static int LeadingNumber(const QString &aText) {
        qsizetype End = 0;
        while (End < aText.size() && aText.at(End).isDigit())
            ++End;
        return End == 0 ? -1 : aText.left(End).toInt();
    }

private slots:
    void init() {
        Dir = std::make_unique<QTemporaryDir>();
        QVERIFY(Dir->isValid());
        Messages.clear();
        Summaries.clear();
        Form = std::make_unique<TMainform>();
        Form->AskSaveFile = [this] { return SaveAnswer; };
        Form->ShowMessage = [this](QMessageBox::Icon, const QString &aText) {
            Messages.append(aText);
        };
        Form->ShowSummary = [this](const TMergeSummary &aSummary) { Summaries.append(aSummary); };
        Form->ShowFolder = [](const QString &) {};
    }

    void cleanup() {
        Form.reset();
        Dir.reset();
    }

    // ------------------------------------------------------------ one progress story

    // Once a new merge starts, nothing of the last one stays in sight, and
    // the title and the status line tell the same figure all the way.
    void progressTellsOneStory() {
        QStringList Inputs;
        for (const char *Tag : {"A", "B", "C"}) {
            QStringList Names;
            for (int I = 0; I < 300; ++I)
                Names.append(QStringLiteral("%1 %2").arg(QLatin1String(Tag)).arg(I));
            Inputs.append(MakeLibrary(QLatin1String(Tag) + QStringLiteral(".kvl"), Names, Tag));
        }
        Form->AddLibraries(Inputs);
        const QString Output = Dir->filePath(QStringLiteral("out.kvl"));
        MergeTo(Output);
        QCOMPARE(Summaries.size(), 1);
        QCOMPARE(Form->Label1->text(), QStringLiteral("Finished..."));
        const QString LastStatus = Form->StatusLine->accessibleDescription();

        QStringList Seen;
        bool First = true;
        connect(Form.get(), &TMainform::RunProgressed, this, [&](const TRunProgress &) {
            const QString Status = Form->StatusLine->accessibleDescription();
            const QString Title = Form->windowTitle();
            if (First) {
                First = false;
                QCOMPARE(Form->Label1->text(), QStringLiteral("Progress..."));
                QCOMPARE(Form->ProgressBar1->value(), 0);
            }
            QVERIFY(Status != LastStatus);
            QCOMPARE(LeadingNumber(Title), LeadingNumber(Status));
            QVERIFY2(LeadingNumber(Status) >= 0, qPrintable(Status));
            Seen.append(Status);
        });
        MergeTo(Output);
        QVERIFY(!First);
        QCOMPARE(Summaries.size(), 2);
        QCOMPARE(LeadingNumber(Seen.constLast()), 100);
        QCOMPARE(Form->Label1->text(), QStringLiteral("Finished..."));
    }
};

QTEST_MAIN(TPreviewTest)
#include "tst_preview.moc"
