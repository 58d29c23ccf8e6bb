#!/bin/sh
# SPDX-License-Identifier: MIT
# Benchmarks the window's preview against the merge and save itself and
# against kivmerge-cli merge -n, on the inputs bench/run.sh generates.
#
#   bench/preview.sh [BUILD_DIR] [CASES]     e.g. bench/preview.sh build "3 5 6"
#
# For each case, in a window of 1400 x 800 (offscreen): the merge and save
# through the window, the preview's dry run and the filling of its table
# (medians of three runs), the longest wait of the event loop in each, and
# kivmerge-cli merge -n of the same list (hyperfine, median), with the
# preview (dry run and filling) over it.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
cases=${2:-3}
data="$here/data"
gen="$build/kvlgen"
bench="$build/bench_preview"
cli="$build/kivmerge-cli"
[ -x "$gen" ] && [ -x "$bench" ] && [ -x "$cli" ] || { echo "bench: build kvlgen, kivmerge-cli and bench_preview first ($build)" >&2; exit 1; }
command -v hyperfine >/dev/null && command -v jq >/dev/null || { echo "bench: hyperfine and jq are missing" >&2; exit 1; }

# LIBRARIES ITEMS ITEM_SIZE SHARED, as bench/run.sh has them.
params() {
    case $1 in
    2) echo "3 30000 256 10000" ;;
    3) echo "3 120000 256 10000" ;;
    5) echo "1000 1000 256 100" ;;
    6) echo "3 1000000 192 10000" ;;
    *) echo "bench: unknown case $1" >&2; exit 1 ;;
    esac
}

printf '| case | rows | merge | dry run | fill | longest wait, dry run | longest wait, fill | cli merge -n | (dry run + fill)/cli |\n'
printf '|---|---|---|---|---|---|---|---|---|\n'
for c in $cases; do
    set -- $(params "$c")
    dir="$data/case$c"
    [ -f "$dir/lib$1.kvl" ] || "$gen" "$dir" "$1" "$2" "$3" "$4" 42 >&2
    inputs=$(i=1; while [ "$i" -le "$1" ]; do printf '%s ' "$dir/lib$i.kvl"; i=$((i + 1)); done)
    out="$data/preview$c.kvl"
    json="$data/preview$c.json"
    hyperfine -N --style none --warmup 1 --runs 5 --export-json "$json" \
        -n cli "$cli merge -n --quiet -o $out $inputs" >/dev/null
    cli_n=$(jq '.results[0].median' "$json")
    "$bench" "$out" $inputs 2>/dev/null | awk -v c="$c" -v n="$cli_n" '{
        printf "| %s | %d | %.3f s | %.3f s | %.3f s | %.0f ms | %.0f ms | %.3f s | %.2f |\n",
            c, $6, $1, $2, $3, $4, $5, n, ($2 + $3) / n }'
    rm -f "$out" "$json"
done
