// SPDX-License-Identifier: MIT
// Library files built in code, byte by byte, for the tests.
#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QList>
#include <QString>

class TVectorEngine;
struct TMergeReport;

namespace Fixture {

// An item document: the 192-byte header with name and category (as raw
// ANSI bytes), then aPayload.
QByteArray Item(const QByteArray &aName, const QByteArray &aCategory,
                const QByteArray &aPayload = QByteArray());

// One item record: the 8-byte size, then the document.
QByteArray Record(const QByteArray &aDocument);
QByteArray Record(qint64 aSize, const QByteArray &aBytes);

// The 24-byte container header.
QByteArray Header(qint32 aObjectCount, qint32 aThemeCount = 0, qint32 aVersion = 1,
                  const QByteArray &aSignature = QByteArray("\x06KiVLib", 7));

// A whole library of these documents, in this order.
QByteArray Library(const QList<QByteArray> &aDocuments);
// Every item's bytes, wherever the engine keeps them.
QList<QByteArray> ItemBytes(const TVectorEngine &aEngine);

// The name/category pairs of a library's items, in file order, parsed
// independently of the engine.
struct TParsedItem {
    QByteArray Name;
    QByteArray Category;
    QByteArray Document;
};
QList<TParsedItem> Parse(const QByteArray &aLibrary, qint32 *aThemeCount = nullptr);

bool WriteFile(const QString &aPath, const QByteArray &aBytes);
// Renames aFrom to aTo, replacing the file there, as POSIX's rename does on
// every system (the C library's rename does not replace on Windows).
bool RenameOver(const QString &aFrom, const QString &aTo);

// What the engine writes for this list of libraries, on the path both front
// ends take: the first library into a target engine, every further one
// through a source engine merged into it.
QByteArray EngineMerge(const QList<QByteArray> &aLibraries);

// What a first-wins merge of these files must give, worked out without the
// engine: the first library is the base, taken whole; names compare by their
// bytes (the tests' names are plain ASCII, which the collation tells apart
// exactly by code units); a file is damaged when its last item is cut off.
struct TFirstWins {
    QList<QByteArray> Written;  // documents in the order the output holds them
    QList<QByteArray> Statuses; // "loaded", "damaged", "not-a-library"
    QList<qint64> Read, Added;
    struct TDuplicate {
        QByteArray Name;
        qsizetype Kept;
        QList<qsizetype> Dropped;
    };
    QList<TDuplicate> Duplicates; // natural order of names
};
TFirstWins FirstWinsModel(const QList<QByteArray> &aFiles);

// A device that takes aLimit bytes, then fails the way a full disk does.
class TFailingDevice : public QIODevice {
public:
    explicit TFailingDevice(qint64 aLimit) : Limit(aLimit) { open(QIODevice::WriteOnly); }
    QByteArray Written;

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *aData, qint64 aSize) override;

private:
    qint64 Limit;
};
QByteArray ReadFile(const QString &aPath);

// The words of a failed run's error, empty when the run did not fail.
QString FailureText(const TMergeReport &aReport);

} // namespace Fixture
