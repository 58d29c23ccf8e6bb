#!/bin/sh
# SPDX-License-Identifier: MIT
# Benchmarks the window's preview against the merge and save itself, on the
# inputs bench/run.sh generates (case 3: three libraries of 120,000 items).
#
#   bench/preview.sh [BUILD_DIR] [CASES]     e.g. bench/preview.sh build 3
#
# For each case: the merge and save through the window, the preview's dry
# run and the filling of its table (medians of three runs, offscreen), their
# ratios to the merge, and the longest wait of the event loop in each.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
cases=${2:-3}
data="$here/data"
gen="$build/kvlgen"
bench="$build/bench_preview"
[ -x "$gen" ] && [ -x "$bench" ] || { echo "bench: build kvlgen and bench_preview first ($build)" >&2; exit 1; }

params() {
    case $1 in
    2) echo "30000 256 10000" ;;
    3) echo "120000 256 10000" ;;
    *) echo "bench: unknown case $1" >&2; exit 1 ;;
    esac
}

printf '| case | rows | merge | dry run | dry run/merge | fill | fill/merge | longest wait, dry run | longest wait, fill |\n'
printf '|---|---|---|---|---|---|---|---|---|\n'
for c in $cases; do
    set -- $(params "$c")
    dir="$data/case$c"
    [ -f "$dir/lib3.kvl" ] || "$gen" "$dir" 3 "$1" "$2" "$3" 42
    out="$data/preview$c.kvl"
    "$bench" "$out" "$dir/lib1.kvl" "$dir/lib2.kvl" "$dir/lib3.kvl" 2>/dev/null | awk -v c="$c" '{
        printf "| %s | %d | %.3f s | %.3f s | %.2f | %.3f s | %.2f | %.0f ms | %.0f ms |\n",
            c, $6, $1, $2, $2 / $1, $3, $3 / $1, $4, $5 }'
    rm -f "$out"
done
