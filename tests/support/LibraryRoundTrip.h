// SPDX-License-Identifier: MIT
// The checks the fuzz target makes on every input, shared with the tests that
// replay what the fuzzer found.
#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>

class TVectorEngine;

namespace RoundTrip {

// Hands out its bytes like a pipe: no size, no seeking, and in pieces of
// aPiece bytes and of 4 KiB by turns, so that headers and sizes arrive split
// while a long item still comes in few reads.
class TPipeDevice : public QIODevice {
public:
    explicit TPipeDevice(const QByteArray &aBytes, qint64 aPiece = 4096);
    bool isSequential() const override { return true; }
    bool waitForReadyRead(int) override { return Pos < Bytes.size(); }

protected:
    qint64 readData(char *aData, qint64 aMaxSize) override;
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray Bytes;
    qint64 Pos = 0;
    qint64 Piece;
    bool Small = true;
};

// Empty when every check holds, otherwise what failed. Loading aBytes from
// memory and from a pipe that hands out aPipePiece bytes at a time must agree
// and keep the engine's invariants; a
// library that loads must survive save and reload with every item, name,
// category and the order, and saving the reloaded copy must give the same bytes.
QString Check(const QByteArray &aBytes, qint64 aPipePiece);

// What every engine promises after any load or merge, however it ended: empty
// when it holds.
QString Invariants(TVectorEngine &aEngine);

} // namespace RoundTrip
