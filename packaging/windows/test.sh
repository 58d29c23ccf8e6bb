#!/bin/bash
# SPDX-License-Identifier: MIT
# Tests under Wine the Windows build that build.sh left in BUILD_DIR:
#
#   packaging/windows/test.sh BUILD_DIR [LINUX_BUILD_DIR]
#
# It builds the tests in BUILD_DIR/kivmerge (BUILD_TESTING=ON, the same tree,
# so only the tests are new) and runs them by ctest under Wine, each named
# with its result; merges a set of libraries made by the Linux build's
# kvlgen with the deployed kivmerge-cli.exe and with the Linux build's
# kivmerge-cli (LINUX_BUILD_DIR, build/ by default) and compares the two
# outputs byte for byte; and shows the deployed kivmerge.exe with those
# libraries under Wine on Xvfb, checks that the window is 417 x 373, and
# keeps a screenshot of the screen as BUILD_DIR/kivmerge-wine.png. Logs go
# to BUILD_DIR/logs/test-*.log. The exit status is 0 when all of it passes.
# KIVMERGE_JOBS is the number of parallel jobs (at most 8 by default).
# Installing packages needs root.
set -euo pipefail

Here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
Top=$(cd "$Here/../.." && pwd)
Triplet=x86_64-w64-mingw32

if [ $# -lt 1 ] || [ $# -gt 2 ]; then
    echo "usage: $0 BUILD_DIR [LINUX_BUILD_DIR]" >&2
    exit 64
fi
BuildDir=$(cd "$1" && pwd)
LinuxBuild=$(cd "${2:-$Top/build}" && pwd)
Tree=$BuildDir/kivmerge
Logs=$BuildDir/logs
mkdir -p "$Logs"
Cores=$(nproc)
Jobs=${KIVMERGE_JOBS:-$((Cores < 8 ? Cores : 8))}

Started=$SECONDS
say() { printf '[%4ds] %s\n' $((SECONDS - Started)) "$*"; }
fail() {
    printf '%s\n' "$@" >&2
    exit 1
}
logged() {
    local Log=$Logs/test-$1.log
    shift
    if ! "$@" >"$Log" 2>&1; then
        tail -n 40 "$Log" >&2
        fail "failed: $* (the whole output is in $Log)"
    fi
}

[ -f "$Tree/CMakeCache.txt" ] || fail "No Windows build in $Tree: run packaging/windows/build.sh $1 first."
[ -x "$BuildDir/deploy/kivmerge-cli.exe" ] && [ -x "$BuildDir/deploy/kivmerge.exe" ] ||
    fail "No deployed programs in $BuildDir/deploy: build.sh did not finish."
[ -x "$LinuxBuild/kivmerge-cli" ] && [ -x "$LinuxBuild/kvlgen" ] ||
    fail "No kivmerge-cli and kvlgen in $LinuxBuild: build Kivmerge for Linux there first."

# What the screenshot needs besides build.sh's packages.
Packages=(xvfb xauth xdotool x11-utils imagemagick)
Missing=()
for Package in "${Packages[@]}"; do
    dpkg-query -W -f '${Status}\n' "$Package" 2>/dev/null | grep -q '^install ok installed$' ||
        Missing+=("$Package")
done
if [ ${#Missing[@]} -gt 0 ]; then
    [ "$(id -u)" -eq 0 ] || fail "Missing packages (install them as root): ${Missing[*]}"
    say "installing ${Missing[*]}"
    logged apt-install env DEBIAN_FRONTEND=noninteractive \
        apt-get install -y --no-install-recommends "${Missing[@]}"
fi

# Wine as build.sh sets it up: a prefix of our own, Qt Test's output let
# through, and the build's DLLs found where CMake found them.
export WINEDEBUG=-all
export WINEDLLOVERRIDES='mscoree,mshtml=;winemenubuilder.exe=d'
export WINEARCH=win64
export WINEPREFIX=$BuildDir/wine-test
windows_path() { printf 'Z:%s' "${1//\//\\}"; }
rm -rf "$WINEPREFIX"
logged wineboot wineboot --init
wine reg add 'HKCU\Environment' /v QT_FORCE_STDERR_LOGGING /t REG_SZ /d 1 /f >/dev/null 2>&1
wineserver --wait

PrefixPath=$(sed -n 's/^CMAKE_PREFIX_PATH:[A-Z]*=//p' "$Tree/CMakeCache.txt")
[ -n "$PrefixPath" ] || fail "No CMAKE_PREFIX_PATH in $Tree/CMakeCache.txt."
WINEPATH=
IFS=';' read -r -a Prefixes <<<"$PrefixPath"
for Dir in "${Prefixes[@]/%//bin}" "${Prefixes[@]/%//lib}" \
    "$(dirname "$($Triplet-g++-posix -print-file-name=libstdc++-6.dll)")" \
    "$(dirname "$($Triplet-g++-posix -print-file-name=libwinpthread-1.dll)")"; do
    [ -d "$Dir" ] && WINEPATH="$WINEPATH${WINEPATH:+;}$(windows_path "$Dir")"
done
export WINEPATH

# --- The tests, by ctest under Wine -------------------------------------------

say "tests: configure and build (-j$Jobs)"
logged configure cmake -S "$Top" -B "$Tree" -DBUILD_TESTING=ON
logged build cmake --build "$Tree" --parallel "$Jobs"
say "tests: ctest under Wine (-j$Jobs)"
Status=0
ctest --test-dir "$Tree" -j "$Jobs" --output-on-failure >"$Logs/test-ctest.log" 2>&1 || Status=$?
# Each test once, by name, as ctest ends it.
sed -n 's/^ *[0-9]*\/[0-9]* Test *#[0-9]*: \([^ ]*\) \.*[* ]*\([A-Za-z].*\)$/    \1 \2/p' \
    "$Logs/test-ctest.log" | sort
grep -E '^[0-9]+% tests passed' "$Logs/test-ctest.log" | sed 's/^/    /'
if [ $Status -ne 0 ]; then
    grep -E '^(FAIL!|QFATAL|   Loc:|   Actual|   Expected)' "$Logs/test-ctest.log" | head -n 60 >&2 || true
    fail "ctest under Wine failed (the whole output is in $Logs/test-ctest.log)"
fi

# --- The same bytes as the Linux build ---------------------------------------

# Libraries of many shared names (so that copies are left out), a damaged
# one and a file that is not a library, merged keeping going.
Fixtures=$BuildDir/fixtures
rm -rf "$Fixtures"
mkdir -p "$Fixtures/in" "$Fixtures/out"
logged kvlgen "$LinuxBuild/kvlgen" "$Fixtures/in" 6 1500 300 400 7
head -c -1000 "$Fixtures/in/lib6.kvl" >"$Fixtures/in/damaged.kvl"
printf 'not a library, but long enough to be read as one\n' >"$Fixtures/in/text.kvl"
Inputs=(lib1.kvl lib2.kvl damaged.kvl lib3.kvl text.kvl lib4.kvl lib5.kvl lib6.kvl)
LinuxStatus=0
(cd "$Fixtures/in" && "$LinuxBuild/kivmerge-cli" merge -k -o ../out/linux.kvl "${Inputs[@]}") \
    >"$Logs/test-merge-linux.log" 2>&1 || LinuxStatus=$?
WindowsStatus=0
(cd "$Fixtures/in" && env -u WINEPATH wine "$BuildDir/deploy/kivmerge-cli.exe" merge -k \
    -o '..\out\windows.kvl' "${Inputs[@]}") >"$Logs/test-merge-windows.log" 2>&1 || WindowsStatus=$?
[ $WindowsStatus -eq $LinuxStatus ] ||
    fail "kivmerge-cli.exe ended with $WindowsStatus, kivmerge-cli with $LinuxStatus (see $Logs/test-merge-*.log)"
cmp "$Fixtures/out/linux.kvl" "$Fixtures/out/windows.kvl" ||
    fail "kivmerge-cli.exe and kivmerge-cli wrote different libraries from the same inputs."
say "kivmerge-cli.exe merge -k of ${#Inputs[@]} inputs ($(du -sh "$Fixtures/in" | cut -f1)):" \
    "the same $(stat -c %s "$Fixtures/out/linux.kvl") bytes as kivmerge-cli for Linux (exit $LinuxStatus)"

# --- The window on Xvfb ----------------------------------------------------------

Shot=$BuildDir/kivmerge-wine.png
rm -f "$Shot"
say "kivmerge.exe under Wine on Xvfb"
# Inside xvfb-run: starts the window with three of the libraries, waits for
# it, and photographs the screen once it has read them.
show_window() {
    env -u WINEPATH wine "$BuildDir/deploy/kivmerge.exe" lib1.kvl damaged.kvl text.kvl &
    local Program=$! Window
    Window=$(timeout 120 xdotool search --sync --onlyvisible --name '^Kivmerge$' | head -n 1) || true
    if [ -z "$Window" ]; then
        kill "$Program" 2>/dev/null || true
        wineserver --kill || true
        echo "no window named Kivmerge appeared"
        return 1
    fi
    sleep 5
    xwininfo -id "$Window"
    import -window root -strip -define png:exclude-chunks=date,time "$Shot"
    kill "$Program" 2>/dev/null || true
    wineserver --kill || true
}
export -f show_window
export BuildDir Shot
(cd "$Fixtures/in" && xvfb-run -a -s "-screen 0 640x480x24 -dpi 96 -nolisten tcp" \
    bash -c show_window) >"$Logs/test-window.log" 2>&1 ||
    fail "kivmerge.exe did not show its window under Wine: $(tail -n 5 "$Logs/test-window.log")"
Size=$(sed -n -e 's/^ *Width: *//p' -e 's/^ *Height: *//p' "$Logs/test-window.log" | paste -sd x)
[ "$Size" = 417x373 ] || fail "kivmerge.exe's window is $Size under Wine, not 417x373."
[ -s "$Shot" ] || fail "No screenshot was taken."
say "kivmerge.exe's window is $Size; the screen is in $Shot"
say "done"
