// SPDX-License-Identifier: MIT
// The checksum a load takes of each item document it reads, and a save takes
// again of the bytes it copies: a save can then write only bytes that were
// loaded, whatever the file's times say.
#pragma once

#include <QtGlobal>

// 64 bits over a document's bytes, in any number of pieces: XXH3 keyed with
// a secret drawn at random the first time the process takes a checksum, so
// that a rewrite made to keep an item's checksum needs the secret (README
// says what the check cannot tell). The secret is the same for every library
// of the process, so two copies of an item compare within a run; a value
// means nothing to another process and is never written.
class TRecordChecksum {
public:
    TRecordChecksum();
    void Add(const char *aData, qint64 aSize);
    quint64 Value() const;
    // The checksum of bytes at hand, in one piece.
    static quint64 Of(const char *aData, qint64 aSize);

private:
    // XXH3's streaming state, whose header stays out of this one.
    alignas(64) unsigned char State[576];
};
