// SPDX-License-Identifier: MIT
#include "RecordChecksum.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace {

// Computes XXH64 with seed 0, piece by piece through Add and Value or in one call through Of. Both
// ways run whole 32-byte stripes through four lanes in Stripes, then Finish folds in the lanes,
// the total length and the tail of under 32 bytes. As they share those functions and the same
// starting lanes, the way the bytes are cut into pieces does not change the value.
constexpr quint64 P1 = 0x9E3779B185EBCA87ull;
constexpr quint64 P2 = 0xC2B2AE3D27D4EB4Full;
constexpr quint64 P3 = 0x165667B19E3779F9ull;
constexpr quint64 P4 = 0x85EBCA77C2B2AE63ull;
constexpr quint64 P5 = 0x27D4EB2F165667C5ull;

inline quint64 RotateLeft(quint64 aValue, int aBits) {
    return (aValue << aBits) | (aValue >> (64 - aBits));
}

inline quint64 Word(const char *aData) {
    // Read as little-endian whatever the machine, so the same bytes give the same value
    // everywhere; aData need not be aligned.
    return qFromLittleEndian<quint64>(aData);
}

inline quint64 Round(quint64 aLane, quint64 aInput) {
    return RotateLeft(aLane + aInput * P2, 31) * P1;
}

inline quint64 MergeLane(quint64 aHash, quint64 aLane) {
    return (aHash ^ Round(0, aLane)) * P1 + P4;
}

// Whole stripes of 32 bytes; returns where the rest starts.
inline const char *Stripes(quint64 (&aLane)[4], const char *aData, const char *aEnd) {
    quint64 L0 = aLane[0], L1 = aLane[1], L2 = aLane[2], L3 = aLane[3];
    for (; aEnd - aData >= 32; aData += 32) {
        L0 = Round(L0, Word(aData));
        L1 = Round(L1, Word(aData + 8));
        L2 = Round(L2, Word(aData + 16));
        L3 = Round(L3, Word(aData + 24));
    }
    aLane[0] = L0;
    aLane[1] = L1;
    aLane[2] = L2;
    aLane[3] = L3;
    return aData;
}

quint64 Finish(const quint64 (&aLane)[4], quint64 aTotal, const char *aRest, qint64 aRestSize) {
    quint64 Hash;
    // The total decides, not the rest: 32 bytes leave an empty rest but have filled the lanes,
    // while fewer never reached them.
    if (aTotal >= 32) {
        Hash = RotateLeft(aLane[0], 1) + RotateLeft(aLane[1], 7) + RotateLeft(aLane[2], 12) +
               RotateLeft(aLane[3], 18);
        for (const quint64 Lane : aLane)
            Hash = MergeLane(Hash, Lane);
    } else {
        Hash = P5; // aLane[2] is the seed, 0
    }
    Hash += aTotal;
    const char *End = aRest + aRestSize;
    // A rest of 15 bytes goes in as one 8-byte word, one 4-byte word and 3 single bytes.
    for (; End - aRest >= 8; aRest += 8)
        Hash = RotateLeft(Hash ^ Round(0, Word(aRest)), 27) * P1 + P4;
    if (End - aRest >= 4) {
        Hash ^= quint64(qFromLittleEndian<quint32>(aRest)) * P1;
        Hash = RotateLeft(Hash, 23) * P2 + P3;
        aRest += 4;
    }
    for (; aRest < End; ++aRest) {
        // Without the cast, a byte from 0x80 up would be sign-extended where char is signed.
        Hash ^= quint64(static_cast<unsigned char>(*aRest)) * P5;
        Hash = RotateLeft(Hash, 11) * P1;
    }
    Hash ^= Hash >> 33;
    Hash *= P2;
    Hash ^= Hash >> 29;
    Hash *= P3;
    Hash ^= Hash >> 32;
    return Hash;
}

} // namespace

TRecordChecksum::TRecordChecksum() : Lane{P1 + P2, P2, 0, 0 - P1} {}

void TRecordChecksum::Add(const char *aData, qint64 aSize) {
    if (aSize <= 0)
        return;
    Total += quint64(aSize);
    const char *End = aData + aSize;
    // With 20 bytes waiting and 50 coming in, 12 complete the waiting stripe, 32 go through
    // Stripes directly and 6 are left waiting.
    if (WaitingSize > 0) {
        const int Taken = int(std::min<qint64>(Stripe - WaitingSize, aSize));
        std::memcpy(Waiting + WaitingSize, aData, size_t(Taken));
        WaitingSize += Taken;
        aData += Taken;
        if (WaitingSize < Stripe)
            return;
        const char *Full = reinterpret_cast<const char *>(Waiting);
        Stripes(Lane, Full, Full + Stripe);
        WaitingSize = 0;
    }
    aData = Stripes(Lane, aData, End);
    WaitingSize = int(End - aData);
    if (WaitingSize > 0)
        std::memcpy(Waiting, aData, size_t(WaitingSize));
}

quint64 TRecordChecksum::Value() const {
    // Changes no state, so more bytes may be added afterwards.
    return Finish(Lane, Total, reinterpret_cast<const char *>(Waiting), WaitingSize);
}

quint64 TRecordChecksum::Of(const char *aData, qint64 aSize) {
    // Must match the constructor's lanes, or Of and Add would disagree.
    quint64 Lane[4] = {P1 + P2, P2, 0, 0 - P1};
    const char *End = aData + std::max<qint64>(aSize, 0);
    const char *Rest = Stripes(Lane, aData, End);
    return Finish(Lane, quint64(End - aData), Rest, End - Rest);
}
