#!/bin/sh
# SPDX-License-Identifier: MIT
# Benchmarks kivmerge-cli merge against cat of the same inputs.
#
#   bench/run.sh [BUILD_DIR] [CASES]     e.g. bench/run.sh build "1 2 3"
#   BEFORE=old/kivmerge-cli bench/run.sh build "1 2 3"
#
# Generates the inputs once into bench/data (deterministic), then for each
# case reports the median wall time of the merge and of cat (hyperfine), their
# ratio, and the merge's peak RSS (median of three /usr/bin/time runs). The
# merge makes its output durable (fdatasync before the rename), so cat is also
# timed with the same sync: "cat+sync". With bench_window built, the same merge
# through the window (offscreen) is timed as well, with the longest time the
# event loop waited for a turn. With BEFORE set to another kivmerge-cli, that
# binary is timed in the same hyperfine run, and its peak RSS measured too, so
# that before and after are compared side by side on the same machine state.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
cases=${2:-"1 2 3"}
data="$here/data"
cli="$build/kivmerge-cli"
gen="$build/kvlgen"
for tool in hyperfine /usr/bin/time jq; do
    command -v "$tool" >/dev/null || { echo "bench: $tool is missing (apt-get install hyperfine time jq)" >&2; exit 1; }
done
[ -x "$cli" ] && [ -x "$gen" ] || { echo "bench: build kivmerge-cli and kvlgen first ($build)" >&2; exit 1; }

params() {
    case $1 in
    1) echo "12500 8192 4000" ;;   # about 300 MB in three libraries
    2) echo "30000 256 10000" ;;
    3) echo "120000 256 10000" ;;
    4) echo "131072 8192 40000" ;; # about 3.2 GB in three libraries
    *) echo "bench: unknown case $1" >&2; exit 1 ;;
    esac
}

before=${BEFORE:-}
if [ -n "$before" ]; then
    printf '| case | before (median) | merge/before | before peak RSS |\n|---|---|---|---|\n' >"$data/before.md"
fi
printf '| case | inputs | merge (median) | cat | merge/cat | cat+sync | merge/(cat+sync) | peak RSS | RSS / input | window | window/merge | longest wait |\n'
printf '|---|---|---|---|---|---|---|---|---|---|---|---|\n'
for c in $cases; do
    set -- $(params "$c")
    dir="$data/case$c"
    if [ ! -f "$dir/lib3.kvl" ]; then
        "$gen" "$dir" 3 "$1" "$2" "$3" 42
    fi
    inputs="$dir/lib1.kvl $dir/lib2.kvl $dir/lib3.kvl"
    out="$data/out$c.kvl"
    json="$data/case$c.json"
    runs=7
    [ "$c" = 4 ] && runs=3
    set -- -n merge "$cli merge --quiet -o $out $inputs"
    [ -n "$before" ] && set -- "$@" -n before "$before merge --quiet -o $data/before$c.kvl $inputs"
    hyperfine --style none --warmup 1 --runs $runs --export-json "$json" "$@" \
        -n cat "cat $inputs > $data/cat$c.kvl" \
        -n catsync "cat $inputs > $data/cat$c.kvl && sync --data $data/cat$c.kvl" >/dev/null
    merge=$(jq '.results[] | select(.command=="merge") | .median' "$json")
    catt=$(jq '.results[] | select(.command=="cat") | .median' "$json")
    cats=$(jq '.results[] | select(.command=="catsync") | .median' "$json")
    window="- -"
    if [ -x "$build/bench_window" ]; then
        window=$("$build/bench_window" "$data/window$c.kvl" $inputs 2>/dev/null)
        rm -f "$data/window$c.kvl"
    fi
    rss=$(for i in 1 2 3; do /usr/bin/time -f %M "$cli" merge --quiet -o "$out" $inputs 2>&1 >/dev/null | tail -1; done | sort -n | sed -n 2p)
    insize=$(cat $inputs | wc -c)
    echo "$window" | awk -v c="$c" -v m="$merge" -v k="$catt" -v y="$cats" -v r="$rss" -v s="$insize" '{
        w = ($1 == "-") ? "-" : sprintf("%.3f s", $1)
        wr = ($1 == "-") ? "-" : sprintf("%.2f", $1 / m)
        g = ($2 == "-") ? "-" : sprintf("%.0f ms", $2)
        printf "| %s | %.0f MB | %.3f s | %.3f s | %.2f | %.3f s | %.2f | %.0f MiB | %.2f | %s | %s | %s |\n",
            c, s/1e6, m, k, m/k, y, m/y, r/1024, r*1024/s, w, wr, g }'
    if [ -n "$before" ]; then
        old=$(jq '.results[] | select(.command=="before") | .median' "$json")
        cmp -s "$out" "$data/before$c.kvl" || echo "bench: case $c: the outputs differ" >&2
        orss=$(for i in 1 2 3; do /usr/bin/time -f %M "$before" merge --quiet -o "$data/before$c.kvl" $inputs 2>&1 >/dev/null | tail -1; done | sort -n | sed -n 2p)
        awk -v c="$c" -v o="$old" -v m="$merge" -v r="$orss" 'BEGIN { printf "| %s | %.3f s | %.2f | %.0f MiB |\n", c, o, m/o, r/1024 }' >>"$data/before.md"
        rm -f "$data/before$c.kvl"
    fi
    rm -f "$data/cat$c.kvl" "$out"
done
[ -z "$before" ] || { echo; cat "$data/before.md"; }
