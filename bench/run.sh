#!/bin/sh
# SPDX-License-Identifier: MIT
# Benchmarks kivmerge-cli merge against cat of the same inputs.
#
#   bench/run.sh [BUILD_DIR] [CASES]     e.g. bench/run.sh build "1 2 3 5 6 pipe"
#   BEFORE=old/kivmerge-cli bench/run.sh build "1 2 3"
#
# Generates the inputs once into bench/data (deterministic), then for each
# case reports the median wall time of the merge and of cat (hyperfine), their
# ratio, and the merge's peak RSS (median of three /usr/bin/time runs). The
# merge makes its output durable (fdatasync before the rename), so cat is also
# timed with the same sync: "cat+sync". With bench_window built, the same merge
# through the window (offscreen) is timed as well, at the designed size and
# enlarged to 1400 x 800 ("wide"), with the longest time the event loop
# waited for a turn, and how far the title's figure strayed from the time
# gone by (points; bench_window). With BEFORE set to another kivmerge-cli, that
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

# LIBRARIES ITEMS ITEM_SIZE SHARED for kvlgen.
params() {
    case $1 in
    1) echo "3 12500 8192 4000" ;;   # about 300 MB in three libraries
    2) echo "3 30000 256 10000" ;;
    3 | 3de) echo "3 120000 256 10000" ;; # 3de: the same, merged under de_DE.UTF-8
    3shared) echo "3 120000 256 40000" ;; # many names shared: many copies left out
    4) echo "3 131072 8192 40000" ;; # about 3.2 GB in three libraries
    5) echo "1000 1000 256 100" ;;   # a thousand small libraries, beside 5few
    5few) echo "10 100000 256 10000" ;; # the same items in ten libraries
    6) echo "3 1000000 192 10000" ;; # three million small items: memory per item
    pipe) echo "2 8000 65536 8000" ;; # the second library through a pipe, all its items left out
    *) echo "bench: unknown case $1" >&2; exit 1 ;;
    esac
}

# The inputs of a case, generated once; 3de merges those of case 3.
inputs_of() {
    set -- "${1%de}" $(params "$1")
    dir="$data/case$1"
    if [ ! -f "$dir/lib$2.kvl" ]; then
        "$gen" "$dir" "$2" "$3" "$4" "$5" 42 >&2
    fi
    i=1
    while [ "$i" -le "$2" ]; do
        printf '%s ' "$dir/lib$i.kvl"
        i=$((i + 1))
    done
}

before=${BEFORE:-}
mkdir -p "$data"
: >"$data/notes.md"
if [ -n "$before" ]; then
    printf '| case | before (median) | merge/before | before peak RSS |\n|---|---|---|---|\n' >"$data/before.md"
fi
printf '| case | inputs | merge (median) | cat | merge/cat | cat+sync | merge/(cat+sync) | peak RSS | RSS / input | window | window/merge | longest wait | wide | wide/merge | longest wait, wide | figure strayed |\n'
printf '|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|\n'
for c in $cases; do
    inputs=$(inputs_of "$c")
    out="$data/out$c.kvl"
    json="$data/case$c.json"
    runs=7
    case $c in 4 | 6 | pipe) runs=3 ;; 5) runs=5 ;; esac
    # The locale the merges run in: names are then equal as its collation
    # says (ICU), not as code units are.
    locale=
    if [ "$c" = 3de ]; then
        if ! locale -a 2>/dev/null | grep -qix 'de_DE\.utf-\?8'; then
            echo "bench: case 3de needs the de_DE.UTF-8 locale (localedef -i de_DE -f UTF-8 de_DE.UTF-8)" >&2
            continue
        fi
        locale="env LC_ALL=de_DE.UTF-8 "
    fi
    # What the merge and its rivals run: a pipe case hands the second
    # library over through a pipe.
    if [ "$c" = pipe ]; then
        first=${inputs%% *}
        second=${inputs#* }
        second=${second% }
        merge_of() { echo "cat $second | $locale$1 merge --quiet -o $2 $first /dev/stdin"; }
    else
        merge_of() { echo "$locale$1 merge --quiet -o $2 $inputs"; }
    fi
    set -- -n merge "$(merge_of "$cli" "$out")"
    [ -n "$before" ] && set -- "$@" -n before "$(merge_of "$before" "$data/before$c.kvl")"
    # Case 5 is timed beside the same items in ten libraries, in one run.
    if [ "$c" = 5 ]; then
        few=$(inputs_of 5few)
        set -- "$@" -n few "$cli merge --quiet -o $data/few.kvl $few"
        [ -n "$before" ] && set -- "$@" -n beforefew "$before merge --quiet -o $data/few.kvl $few"
    fi
    hyperfine --style none --warmup 1 --runs $runs --export-json "$json" "$@" \
        -n cat "cat $inputs > $data/cat$c.kvl" \
        -n catsync "cat $inputs > $data/cat$c.kvl && sync --data $data/cat$c.kvl" >/dev/null
    merge=$(jq '.results[] | select(.command=="merge") | .median' "$json")
    catt=$(jq '.results[] | select(.command=="cat") | .median' "$json")
    cats=$(jq '.results[] | select(.command=="catsync") | .median' "$json")
    if [ "$c" = 5 ]; then
        fewt=$(jq '.results[] | select(.command=="few") | .median' "$json")
        awk -v m="$merge" -v f="$fewt" 'BEGIN { printf "case 5: 1,000 x 1,000 items %.3f s, 10 x 100,000 items %.3f s: %.2f x\n", m, f, m/f }' >>"$data/notes.md"
        if [ -n "$before" ]; then
            bf=$(jq '.results[] | select(.command=="beforefew") | .median' "$json")
            bm=$(jq '.results[] | select(.command=="before") | .median' "$json")
            awk -v m="$bm" -v f="$bf" 'BEGIN { printf "case 5 before: 1,000 x 1,000 items %.3f s, 10 x 100,000 items %.3f s: %.2f x\n", m, f, m/f }' >>"$data/notes.md"
        fi
        rm -f "$data/few.kvl"
    fi
    window="- - -"
    wide="- - -"
    if [ -x "$build/bench_window" ] && [ "$c" != pipe ]; then
        window=$($locale "$build/bench_window" "$data/window$c.kvl" $inputs 2>/dev/null)
        wide=$($locale "$build/bench_window" --size 1400x800 "$data/window$c.kvl" $inputs 2>/dev/null)
        rm -f "$data/window$c.kvl"
    fi
    # Through sh: a pipe case's peak is its largest process's.
    rss=$(for i in 1 2 3; do /usr/bin/time -f %M sh -c "$(merge_of "$cli" "$out")" 2>&1 >/dev/null | tail -1; done | sort -n | sed -n 2p)
    insize=$(cat $inputs | wc -c)
    echo "$window $wide" | awk -v c="$c" -v m="$merge" -v k="$catt" -v y="$cats" -v r="$rss" -v s="$insize" '
    function secs(v) { return (v == "-") ? "-" : sprintf("%.3f s", v) }
    function ratio(v) { return (v == "-") ? "-" : sprintf("%.2f", v / m) }
    function ms(v) { return (v == "-") ? "-" : sprintf("%.0f ms", v) }
    {
        stray = ($3 == "-") ? "-" : sprintf("%.0f / %.0f", $3, $6)
        printf "| %s | %.0f MB | %.3f s | %.3f s | %.2f | %.3f s | %.2f | %.0f MiB | %.2f | %s | %s | %s | %s | %s | %s | %s |\n",
            c, s/1e6, m, k, m/k, y, m/y, r/1024, r*1024/s, secs($1), ratio($1), ms($2),
            secs($4), ratio($4), ms($5), stray }'
    if [ -n "$before" ]; then
        old=$(jq '.results[] | select(.command=="before") | .median' "$json")
        cmp -s "$out" "$data/before$c.kvl" || echo "bench: case $c: the outputs differ" >&2
        orss=$(for i in 1 2 3; do /usr/bin/time -f %M sh -c "$(merge_of "$before" "$data/before$c.kvl")" 2>&1 >/dev/null | tail -1; done | sort -n | sed -n 2p)
        awk -v c="$c" -v o="$old" -v m="$merge" -v r="$orss" 'BEGIN { printf "| %s | %.3f s | %.2f | %.0f MiB |\n", c, o, m/o, r/1024 }' >>"$data/before.md"
        rm -f "$data/before$c.kvl"
    fi
    rm -f "$data/cat$c.kvl" "$out"
done
[ -z "$before" ] || { echo; cat "$data/before.md"; }
[ ! -s "$data/notes.md" ] || { echo; cat "$data/notes.md"; }
