// SPDX-License-Identifier: MIT
// What the tests of the main window share: a window of its own for each
// test, in a folder of its own, its dialogs answered through its hooks, and
// the list read and driven as a user does.
#pragma once

#include <QApplication>
#include <QFont>
#include <QIcon>
#include <QMimeData>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>

#include "LibraryFixtures.h"
#include "MainUnit.h"

struct TMessage {
    QMessageBox::Icon Icon;
    QString Text;
};

// Closes whatever dialog is open, so that a failed check cannot leave a test hanging.
inline void CloseOpenDialogs() {
    for (QWidget *Window : QApplication::topLevelWidgets()) {
        if (auto *Dialog = qobject_cast<QDialog *>(Window); Dialog && Dialog->isVisible())
            Dialog->reject();
    }
}

inline QStringList Names(const QByteArray &aLibrary) {
    QStringList Result;
    for (const Fixture::TParsedItem &Item : Fixture::Parse(aLibrary))
        Result.append(QString::fromLatin1(Item.Name));
    return Result;
}

// A row of the window's list as it is shown, read as a list item would be.
class TShownEntry {
public:
    explicit TShownEntry(const QModelIndex &aIndex) : Index(aIndex) {}
    bool isValid() const { return Index.isValid(); }
    // The whole entry in one line, as a screen reader says it.
    QString text() const { return Index.data(Qt::AccessibleTextRole).toString(); }
    QString status() const { return Index.data(TLibraryListModel::StatusRole).toString(); }
    QString toolTip() const { return Index.data(Qt::ToolTipRole).toString(); }
    QIcon icon() const { return Index.data(Qt::DecorationRole).value<QIcon>(); }
    QFont font() const { return Index.data(Qt::FontRole).value<QFont>(); }

private:
    QPersistentModelIndex Index;
};

// The window and its folder; a test class derives from it and QObject.
class TWindowFixture {
protected:
    // Before the first test.
    static void StartTests() {
        // The dialogs' folders are remembered in a settings file of the tests' own.
        QStandardPaths::setTestModeEnabled(true);
#ifdef Q_OS_WIN
        // The registry keeps no settings of a program without an organization.
        QCoreApplication::setOrganizationName(QStringLiteral("Kivmerge tests"));
#endif
    }

    // Before each test: a new folder, a new window, no answers.
    void StartTest() {
        Dir = std::make_unique<QTemporaryDir>();
        QVERIFY(Dir->isValid());
        OpenAnswers.clear();
        SaveAnswers.clear();
        SaveAsked = 0;
        Messages.clear();
        Summaries.clear();
        StopWhenClosed = false;
        FoldersShown.clear();
        FileManagerStarts = true;
        Form = std::make_unique<TMainform>();
        AnswerHooks();
    }

    void EndTest() {
        CloseOpenDialogs();
        Form.reset();
        Dir.reset();
    }

    std::unique_ptr<QTemporaryDir> Dir;
    std::unique_ptr<TMainform> Form;
    QStringList OpenAnswers;
    QStringList SaveAnswers;
    int SaveAsked = 0;
    QList<TMessage> Messages;
    QList<TMergeSummary> Summaries;
    bool StopWhenClosed = false;
    // The folders asked to be shown, and whether a file manager shows them.
    QStringList FoldersShown;
    bool FileManagerStarts = true;

    QString PathOf(const QString &aName) const { return Dir->filePath(aName); }

    TShownEntry Shown(int aRow) const {
        return TShownEntry(Form->ListBox1->model()->index(aRow, 0));
    }
    int ShownRows() const { return Form->ListBox1->model()->rowCount(); }
    // Makes aRow the current and only selected entry, as a click does.
    void SelectRow(int aRow) {
        Form->ListBox1->selectionModel()->setCurrentIndex(Form->ListBox1->model()->index(aRow, 0),
                                                          QItemSelectionModel::ClearAndSelect);
    }

    // A library file whose items are named by aNames, each carrying aTag as
    // payload so that a test can tell which library an item came from.
    QString MakeLibrary(const QString &aFile, const QStringList &aNames, const QByteArray &aTag) {
        QList<QByteArray> Items;
        for (const QString &Name : aNames)
            Items.append(Fixture::Item(Name.toLatin1(), "Shapes", aTag));
        const QString Path = PathOf(aFile);
        if (!Fixture::WriteFile(Path, Fixture::Library(Items)))
            qFatal("cannot write a fixture");
        return Path;
    }

    QString MakeFile(const QString &aFile, const QByteArray &aBytes) {
        const QString Path = PathOf(aFile);
        if (!Fixture::WriteFile(Path, aBytes))
            qFatal("cannot write a fixture");
        return Path;
    }

    // Three items declared, the third cut short.
    QString MakeDamaged(const QString &aFile) {
        QByteArray Bytes = Fixture::Header(3) +
                           Fixture::Record(Fixture::Item("c1", "Shapes", "C")) +
                           Fixture::Record(Fixture::Item("c2", "Shapes", "C"));
        Bytes += Fixture::Record(Fixture::Item("c3", "Shapes", "C")).left(100);
        return MakeFile(aFile, Bytes);
    }

    // The payload tag of each item of an output library, by name.
    QHash<QString, QByteArray> Tags(const QString &aPath) {
        QHash<QString, QByteArray> Result;
        for (const Fixture::TParsedItem &Item : Fixture::Parse(Fixture::ReadFile(aPath)))
            Result.insert(QString::fromLatin1(Item.Name), Item.Document.mid(192));
        return Result;
    }

    void AddThroughDialog(const QStringList &aPaths) {
        for (const QString &Path : aPaths) {
            OpenAnswers.append(Path);
            Form->Button1->click();
        }
        WaitForChecks();
    }

    void WaitForChecks() { QTRY_VERIFY_WITH_TIMEOUT(!Form->IsChecking(), 20000); }

    void AnswerHooks() {
        // An answer names one file or several, split by '|'; empty is a cancel.
        Form->AskOpenFiles = [this]() -> QStringList {
            const QString Answer = OpenAnswers.isEmpty() ? QString() : OpenAnswers.takeFirst();
            return Answer.isEmpty() ? QStringList() : Answer.split(QLatin1Char('|'));
        };
        Form->AskSaveFile = [this] {
            ++SaveAsked;
            return SaveAnswers.isEmpty() ? QString() : SaveAnswers.takeFirst();
        };
        Form->ShowMessage = [this](QMessageBox::Icon aIcon, const QString &aText) {
            Messages.append({aIcon, aText});
        };
        Form->ShowSummary = [this](const TMergeSummary &aSummary) { Summaries.append(aSummary); };
        Form->AskStopMerge = [this] { return StopWhenClosed; };
        Form->ShowFolder = [this](const QString &aFolder) {
            FoldersShown.append(aFolder);
            return FileManagerStarts;
        };
    }

    void MergeTo(const QString &aOutput) {
        SaveAnswers.append(aOutput);
        Form->Button2->click();
    }

    // Selects the entries at aRows, as Ctrl+clicks do.
    void SelectRows(const QList<int> &aRows) {
        Form->ListBox1->clearSelection();
        for (const int Row : aRows)
            Form->ListBox1->selectionModel()->select(Form->ListBox1->model()->index(Row, 0),
                                                     QItemSelectionModel::Select |
                                                         QItemSelectionModel::Rows);
    }

    QList<int> SelectedRows() const {
        QList<int> Rows;
        for (const QModelIndex &Index : Form->ListBox1->selectionModel()->selectedRows())
            Rows.append(Index.row());
        std::sort(Rows.begin(), Rows.end());
        return Rows;
    }

    // Drops the entries at aRows on the list at aAt, as a drag within it does.
    void DragRows(const QList<int> &aRows, QPoint aAt) {
        QModelIndexList Indexes;
        for (const int Row : aRows)
            Indexes.append(Form->ListBox1->model()->index(Row, 0));
        std::unique_ptr<QMimeData> Data(Form->ListBox1->model()->mimeData(Indexes));
        QWidget *Target = Form->ListBox1->viewport();
        // What a drag that starts in the list offers.
        const Qt::DropActions Offered = Qt::MoveAction | Qt::CopyAction;
        QDragEnterEvent Enter(aAt, Offered, Data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(Target, &Enter);
        QDropEvent Drop(QPointF(aAt), Offered, Data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(Target, &Drop);
        QVERIFY(Drop.isAccepted());
        // The rows were moved, not taken away by the drag as well.
        QCOMPARE(Drop.dropAction(), Qt::CopyAction);
    }
};
