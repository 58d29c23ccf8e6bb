// SPDX-License-Identifier: MIT
// The checksum a load takes of each item document it reads, and a save takes
// again of the bytes it copies: a save can then write only bytes that were
// loaded, whatever the file's times say.
#pragma once

#include <QtGlobal>

// 64 bits over a document's bytes, in any number of pieces (the 64-bit hash
// known as XXH64, seed 0). Not proof against someone who crafts a collision;
// it tells a rewritten or shifted document from the one loaded.
class TRecordChecksum {
public:
    TRecordChecksum();
    void Add(const char *aData, qint64 aSize);
    quint64 Value() const;
    // The checksum of bytes at hand, in one piece.
    static quint64 Of(const char *aData, qint64 aSize);

private:
    static constexpr int Stripe = 32;
    quint64 Lane[4];
    unsigned char Waiting[Stripe];
    int WaitingSize = 0;
    quint64 Total = 0;
};
