// SPDX-License-Identifier: MIT
// The window's progress as a screen reader has it: what Label1 and the status
// line say is what they are called, and a merge tells it a handful of times
// and paints the bar a frame at a time, never once per item.
#include <QAccessible>
#include <QAccessibleBridge>
#include <QAccessibleBridgePlugin>
#include <QLineEdit>
#include <QPushButton>
#include <QtPlugin>

#include "SummaryDialog.h"
#include "WindowFixture.h"

// Every accessibility event the window sends, as a platform's bridge to the
// screen readers gets it. QAccessible::installUpdateHandler would be called
// only while a screen reader is active, which the offscreen platform never
// is; a bridge is given every event.
struct TSentEvent {
    QObject *Object;
    QAccessible::Event Type;
};
static QList<TSentEvent> SentEvents;

class TCountingBridge : public QAccessibleBridge {
public:
    void setRootObject(QAccessibleInterface *) override {}
    void notifyAccessibilityUpdate(QAccessibleEvent *aEvent) override {
        SentEvents.append({aEvent->object(), aEvent->type()});
    }
};

class TCountingBridgePlugin : public QAccessibleBridgePlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.qt-project.Qt.QAccessibleBridgeFactoryInterface" FILE
                          "CountingBridge.json")
public:
    QAccessibleBridge *create(const QString &) override {
        // Qt keeps a bridge for the life of the process and never deletes it:
        // held here, it is not lost (LeakSanitizer counts it otherwise).
        static TCountingBridge *const Bridge = new TCountingBridge;
        return Bridge;
    }
};

Q_IMPORT_PLUGIN(TCountingBridgePlugin)

namespace {

qsizetype Sent(QObject *aObject, QAccessible::Event aType) {
    return std::count_if(SentEvents.cbegin(), SentEvents.cend(), [&](const TSentEvent &aEvent) {
        return aEvent.Object == aObject && aEvent.Type == aType;
    });
}

QString AccessibleName(QWidget *aWidget) {
    QAccessibleInterface *Interface = QAccessible::queryAccessibleInterface(aWidget);
    return Interface ? Interface->text(QAccessible::Name) : QString();
}

class TPaintCounter : public QObject {
public:
    int Paints = 0;
    bool eventFilter(QObject *, QEvent *aEvent) override {
        if (aEvent->type() == QEvent::Paint)
            ++Paints;
        return false;
    }
};

} // namespace

class TProgressReadoutTest : public QObject, public TWindowFixture {
    Q_OBJECT

    // Three libraries of aItems items each, none of their names shared, in the list.
    void ListThreeLibraries(int aItems) {
        QStringList Inputs;
        for (const char *Tag : {"A", "B", "C"}) {
            QStringList Names;
            for (int I = 0; I < aItems; ++I)
                Names.append(QStringLiteral("%1 %2").arg(QLatin1String(Tag)).arg(I));
            Inputs.append(MakeLibrary(QLatin1String(Tag) + QStringLiteral(".kvl"), Names, Tag));
        }
        Form->AddLibraries(Inputs);
        WaitForChecks();
    }

private slots:
    void initTestCase() { StartTests(); }
    void init() { StartTest(); }
    void cleanup() { EndTest(); }

    void readersHearWhatTheLabelsSay_data() {
        QTest::addColumn<QString>("moment");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("status"); // %1: the output
        QTest::newRow("listed") << "listed"
                                << "Progress..."
                                << "3 libraries in the list";
        QTest::newRow("written") << "written"
                                 << "Finished..."
                                 << "30 items from 3 libraries written to %1";
        QTest::newRow("cancelled") << "cancelled"
                                   << "Nothing was written"
                                   << "The merge was cancelled; nothing was written.";
        QTest::newRow("previewed") << "previewed"
                                   << "Nothing was written"
                                   << "Preview: 30 items from 3 libraries; nothing was written.";
    }

    void readersHearWhatTheLabelsSay() {
        QFETCH(QString, moment);
        QFETCH(QString, label);
        QFETCH(QString, status);
        ListThreeLibraries(10);
        const QString Output = PathOf(QStringLiteral("out.kvl"));
        if (moment == QLatin1String("written")) {
            MergeTo(Output);
        } else if (moment == QLatin1String("cancelled")) {
            connect(Form.get(), &TMainform::RunProgressed, this, [&] { Form->CancelMerge(); });
            MergeTo(Output);
        } else if (moment == QLatin1String("previewed")) {
            Form->resize(1100, 600);
            Form->Preview->PreviewButton->click();
        }
        QCOMPARE(Form->Label1->text(), label);
        QCOMPARE(AccessibleName(Form->Label1), label);
        QCOMPARE(AccessibleName(Form->StatusLine), status.arg(Output));
    }

    // The line may show a long text elided; a reader hears all of it.
    void readersHearTheWholeStatus() {
        const QString Long = QString(300, QLatin1Char('x')) + QStringLiteral("end.kvl");
        Form->RunProgress(TRunProgress{TRunPhase::Reading, 0, 2, PathOf(Long), 1, 2});
        QVERIFY(Form->StatusLine->text().contains(QChar(0x2026)));
        QCOMPARE(AccessibleName(Form->StatusLine),
                 QStringLiteral("50 % of the merge done. Reading library 1 of 2: ") + Long);
    }

    // A merge of 6,000 items tells the bar's value, the status line and
    // Label1 to screen readers only at the pace they are told, whatever
    // Label1 said meanwhile, and paints the bar only at its frames: with
    // screen readers told an hour apart, as the run starts and ends only,
    // and with a frame an hour apart, the bar is painted at those only.
    void aMergeTellsAndPaintsAtItsPace_data() {
        QTest::addColumn<int>("frameMs");
        QTest::addColumn<int>("tellMs");
        QTest::newRow("a frame at every turn, told an hour apart") << 0 << 3'600'000;
        QTest::newRow("a frame an hour apart") << 3'600'000 << 3'600'000;
    }

    void aMergeTellsAndPaintsAtItsPace() {
        QFETCH(int, frameMs);
        QFETCH(int, tellMs);
        ListThreeLibraries(2000);
        Form->show();
        QVERIFY(QTest::qWaitForWindowExposed(Form.get()));
        QCoreApplication::processEvents();
        Form->Readout->Pace = {frameMs, tellMs};
        TPaintCounter BarPaints;
        Form->ProgressBar1->installEventFilter(&BarPaints);
        QStringList LabelTexts;
        connect(Form.get(), &TMainform::RunProgressed, this, [&] {
            if (!LabelTexts.contains(Form->Label1->text()))
                LabelTexts.append(Form->Label1->text());
        });
        SentEvents.clear();
        MergeTo(PathOf(QStringLiteral("out.kvl")));
        QCOMPARE(Summaries.size(), 1);
        QVERIFY2(Sent(Form->ProgressBar1, QAccessible::ValueChanged) <= 2,
                 qPrintable(QString::number(Sent(Form->ProgressBar1, QAccessible::ValueChanged))));
        QVERIFY(Sent(Form->StatusLine, QAccessible::NameChanged) <= 2);
        QVERIFY(Sent(Form->StatusLine, QAccessible::DescriptionChanged) <= 2);
        // Label1 says "Kivmerge is merging...", "Progress : 0 %" to "Progress : 99 %".
        QVERIFY2(LabelTexts.size() > 10, qPrintable(LabelTexts.join(QLatin1String(", "))));
        QVERIFY(Sent(Form->Label1, QAccessible::NameChanged) <= 2);
        if (frameMs > 0)
            QVERIFY2(BarPaints.Paints <= 3, qPrintable(QString::number(BarPaints.Paints)));
        else
            QVERIFY(BarPaints.Paints > 3); // a frame at every turn shows the bar moving
        Form->ProgressBar1->removeEventFilter(&BarPaints);
        // What the bar tells at the end is what it shows: the save's position 0.
        QAccessibleInterface *Bar = QAccessible::queryAccessibleInterface(Form->ProgressBar1);
        QCOMPARE(Bar->valueInterface()->currentValue().toInt(), 0);
        QCOMPARE(Form->ProgressBar1->value(), 0);
        QCOMPARE(Form->GetProgressMax(), 6000);
    }

    // The filters of the preview and of the summary, and the buttons that
    // empty them, say what they are.
    void filtersAndTheirClearButtonsAreNamed() {
        ListThreeLibraries(10);
        MergeTo(PathOf(QStringLiteral("out.kvl")));
        QCOMPARE(Summaries.size(), 1);
        TSummaryDialog Summary(QStringLiteral("Kivmerge"), Summaries.at(0));
        Form->resize(1100, 600);
        Form->show();
        Summary.show();
        for (auto [Field, Name] : {std::pair{Form->Preview->Filter, "Filter by name or category"},
                                   std::pair{Summary.Filter, "Filter by name"}}) {
            QTest::keyClicks(Field, QStringLiteral("A"));
            QCOMPARE(AccessibleName(Field), QLatin1String(Name));
            QAccessibleInterface *Interface = QAccessible::queryAccessibleInterface(Field);
            QStringList Buttons;
            for (int I = 0; I < Interface->childCount(); ++I)
                if (Interface->child(I)->role() == QAccessible::Button)
                    Buttons.append(Interface->child(I)->text(QAccessible::Name));
            QCOMPARE(Buttons, QStringList{QStringLiteral("Clear the filter")});
        }
    }

    // Telling a reader a text again that it already has is no event.
    void theSameStatusIsToldOnce() {
        SentEvents.clear();
        for (int I = 0; I < 3; ++I)
            Form->RunProgress(
                TRunProgress{TRunPhase::Reading, 0, 2, QStringLiteral("a.kvl"), 1, 2});
        QCOMPARE(Sent(Form->StatusLine, QAccessible::NameChanged), 1);
        QCOMPARE(Sent(Form->StatusLine, QAccessible::DescriptionChanged), 1);
    }
};

QTEST_MAIN(TProgressReadoutTest)
#include "tst_progressreadout.moc"
