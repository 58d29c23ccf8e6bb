// SPDX-License-Identifier: MIT
#include "EnginePair.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KIVMERGE_HAS_ASAN 1
#endif
#endif
#ifndef KIVMERGE_HAS_ASAN
#define KIVMERGE_HAS_ASAN 0
#endif

TEnginePair::TEnginePair()
    : TargetOwned(std::make_unique<TVectorEngine>()),
      SourceOwned(std::make_unique<TVectorEngine>()) {
    TargetEngine = TargetOwned.get();
    SourceEngine = SourceOwned.get();
}

TEnginePair::~TEnginePair() {
    // Cleared before the engine is freed, so that the global never points at a dead engine.
    TargetEngine = nullptr;
    TargetOwned.reset();
    SourceEngine = nullptr;
    SourceOwned.reset();
}

// Where the engines are released, Target() and Source() must not be called afterwards; the two
// globals stay valid until the destructor clears them.
void TEnginePair::LeaveToExit() {
#if !defined(__SANITIZE_ADDRESS__) && !KIVMERGE_HAS_ASAN
    (void)TargetOwned.release();
    (void)SourceOwned.release();
#endif
}
