// SPDX-License-Identifier: MIT
#include "RecordChecksum.h"

#include <QRandomGenerator>

#include <new>

#define XXH_STATIC_LINKING_ONLY // the streaming state's size, the secret's generation
#include <xxhash.h>
#ifdef KIVMERGE_HAS_XXH3_DISPATCH
// The widest vector code the processor runs (AVX2, AVX-512), chosen at run
// time; the same values as the portable code.
#include <xxh_x86dispatch.h>
#endif

namespace {

static_assert(sizeof(XXH3_state_t) <= sizeof(TRecordChecksum) && alignof(XXH3_state_t) <= 64);

struct TSecret {
    unsigned char Bytes[XXH3_SECRET_DEFAULT_SIZE];
};

// Made on first use, once: every checksum of the process is taken with it.
const TSecret &Secret() {
    static const TSecret Made = [] {
        quint32 Seed[16];
        QRandomGenerator::system()->fillRange(Seed);
        TSecret Secret;
        XXH3_generateSecret(Secret.Bytes, sizeof Secret.Bytes, Seed, sizeof Seed);
        return Secret;
    }();
    return Made;
}

XXH3_state_t *StateOf(unsigned char *aState) {
    return std::launder(reinterpret_cast<XXH3_state_t *>(aState));
}

const XXH3_state_t *StateOf(const unsigned char *aState) {
    return std::launder(reinterpret_cast<const XXH3_state_t *>(aState));
}

} // namespace

TRecordChecksum::TRecordChecksum() {
    // The state keeps a pointer to the secret, which lives as long as the process.
    const TSecret &Key = Secret();
    XXH3_64bits_reset_withSecret(new (State) XXH3_state_t, Key.Bytes, sizeof Key.Bytes);
}

void TRecordChecksum::Add(const char *aData, qint64 aSize) {
    if (aSize > 0)
        XXH3_64bits_update(StateOf(State), aData, size_t(aSize));
}

quint64 TRecordChecksum::Value() const {
    return XXH3_64bits_digest(StateOf(State));
}

quint64 TRecordChecksum::Of(const char *aData, qint64 aSize) {
    const TSecret &Key = Secret();
    return XXH3_64bits_withSecret(aData, aSize > 0 ? size_t(aSize) : 0, Key.Bytes,
                                  sizeof Key.Bytes);
}
