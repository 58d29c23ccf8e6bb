#!/bin/bash
# SPDX-License-Identifier: MIT
# Builds a fuzz target with clang 14 and runs it on a fresh seed corpus.
#   fuzz/run.sh [SECONDS [MAX_RUNS]]      defaults: 1800 seconds, 10 million runs
# KIVMERGE_FUZZ_TARGET=fuzz_merge fuzzes whole merges instead of the reader.
# KIVMERGE_FUZZ_JOBS=N runs N fuzzing processes side by side (libFuzzer's fork
# mode, which stops at the time limit; MAX_RUNS then does not apply).
# The corpus grows in fuzz/corpus-run/corpus; crashes, leaks, timeouts and
# out-of-memory inputs land in fuzz/corpus-run/artifacts. Exits non-zero when
# the fuzzer found anything.
set -eu
cd "$(dirname "$0")/.."
SECONDS_TO_RUN=${1:-1800}
MAX_RUNS=${2:-10000000}
BUILD=${KIVMERGE_FUZZ_BUILD:-build-fuzz}
TARGET=${KIVMERGE_FUZZ_TARGET:-fuzz_library_reader}
WORK=fuzz/corpus-run
[ "$TARGET" = fuzz_library_reader ] || WORK=fuzz/corpus-run-$TARGET
JOBS=${KIVMERGE_FUZZ_JOBS:-1}
PARALLEL=()
[ "$JOBS" -gt 1 ] && PARALLEL=(-fork="$JOBS")

if [ ! -f "$BUILD/build.ninja" ]; then
    CC=clang-14 CXX=clang++-14 cmake -S . -B "$BUILD" -G Ninja -DKIVMERGE_FUZZ=ON \
        -DBUILD_TESTING=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build "$BUILD" --target "$TARGET" make_seed_corpus

mkdir -p "$WORK/corpus" "$WORK/artifacts"
if [ "$TARGET" = fuzz_merge ]; then
    # Code page, locale, flags, then items: library, name, category, payload.
    mkdir -p "$WORK/seeds"
    printf '\0\1\2\0\5Item1\1A\2\1\5item1\1B\0\0\5Item2\1A\1\1\5Item1\0\0' >"$WORK/seeds/two"
    printf '\5\4\7\0\4x 10\0\0\1\3x 9\0\0\2\4x 10\0\0\3\5X 010\0\0\361\60\0' >"$WORK/seeds/cut"
else
    "$BUILD/fuzz/make_seed_corpus" "$WORK/seeds"
fi

# New inputs go to the first directory; the seeds are read, never changed.
set +e
"$BUILD/fuzz/$TARGET" "$WORK/corpus" "$WORK/seeds" \
    -max_total_time="$SECONDS_TO_RUN" -runs="$MAX_RUNS" \
    -rss_limit_mb=2048 -malloc_limit_mb=256 -timeout=5 -max_len=16384 \
    -artifact_prefix="$WORK/artifacts/" -print_final_stats=1 "${PARALLEL[@]}" \
    2>&1 | tee "$WORK/last-run.log"
status=${PIPESTATUS[0]}
set -e
found=$(find "$WORK/artifacts" -type f | wc -l)
echo "fuzz/run.sh: $found finding(s) in $WORK/artifacts"
[ "$status" -eq 0 ] && [ "$found" -eq 0 ]
