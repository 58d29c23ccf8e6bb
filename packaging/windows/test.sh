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
# to BUILD_DIR/logs/test-*.log. Each check runs whatever the one before it
# gave; the exit status is 0 when all of them pass, 1 otherwise.
# KIVMERGE_JOBS is the number of parallel jobs (at most 8 by default).
# Installing packages needs root.
set -euo pipefail

# Inside xvfb-run, from below: starts the window with some of the libraries
# (in the current folder), waits for it, and photographs the screen once it
# has read them.
if [ "${1:-}" = --show-window ]; then
    Deploy=$2 Shot=$3
    shift 3
    env -u WINEPATH wine "$Deploy/kivmerge.exe" "$@" &
    Program=$!
    Window=$(timeout 120 xdotool search --sync --onlyvisible --name '^Kivmerge$' | head -n 1) || true
    if [ -z "$Window" ]; then
        kill "$Program" 2>/dev/null || true
        echo "no window named Kivmerge appeared"
        exit 1
    fi
    sleep 5
    xwininfo -id "$Window"
    import -window root -strip -define png:exclude-chunks=date,time "$Shot"
    kill "$Program" 2>/dev/null || true
    exit 0
fi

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

# What the tests and the screenshot need besides build.sh's packages.
Packages=(xvfb xauth xdotool x11-utils imagemagick fonts-dejavu-core)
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
# One server and one set of Wine's own processes (services.exe, rpcss.exe
# and the like) for all the tests, started here: started by a test, they
# would hold its output open, and ctest would wait for them to end.
wineserver --persistent </dev/null >/dev/null 2>&1
wine cmd.exe /c exit </dev/null >/dev/null 2>&1
wine net start rpcss </dev/null >/dev/null 2>&1 || true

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

Failed=()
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
# What failed, told now; the other checks run all the same.
if [ $Status -ne 0 ]; then
    grep -E '^(FAIL!|QFATAL)' "$Logs/test-ctest.log" | head -n 80 | sed 's/^/    /' >&2 || true
    Failed+=("ctest under Wine (the whole output is in $Logs/test-ctest.log)")
fi

# --- The same bytes as the Linux build ---------------------------------------

# Libraries of many shared names (so that copies are left out), one of
# names in Windows-1252 that differ in case, accents and digits (which the
# two systems' collations must order alike), a damaged one and a file that
# is not a library, merged keeping going. Left out: pairs that Windows' rule
# calls one name and ICU two ("Straße" and "Strasse", "Œuvre" and "Oeuvre"),
# where the two builds differ by design (tst_windowstext shows Windows' rule).
Fixtures=$BuildDir/fixtures
rm -rf "$Fixtures"
mkdir -p "$Fixtures/in" "$Fixtures/out"
logged kvlgen "$LinuxBuild/kvlgen" "$Fixtures/in" 6 1500 300 400 7
python3 - "$Fixtures/in/names.kvl" <<'EOF'
import struct, sys
names = ["Caf\u00e9", "cafe", "Cafe", "\u00c4rger", "Arger", "Zebra", "\u00e9clair", "Eclair",
         "Stra\u00dfe", "Shape 10", "Shape 9", "shape 9", "\u0152uvre",
         "na\u00efve", "naive", "Se\u00f1or", "Senor", "Shape 1", "Shape 01"]
def item(name, number):
    doc = b"\x06KiVDoc" + bytes(5) + struct.pack("<i", 3)
    doc += bytes([len(name)]) + name.encode("cp1252").ljust(50, b"\0")
    doc += bytes([6]) + b"Accent".ljust(100, b"\0") + bytes([number]) * 64
    return struct.pack("<q", len(doc)) + doc
with open(sys.argv[1], "wb") as out:
    out.write(b"\x06KiVLib" + bytes(5) + struct.pack("<iii", 1, 36, len(names)))
    out.write(b"".join(item(n, i) for i, n in enumerate(names)))
EOF
head -c -1000 "$Fixtures/in/lib6.kvl" >"$Fixtures/in/damaged.kvl"
printf 'not a library, but long enough to be read as one\n' >"$Fixtures/in/text.kvl"
Inputs=(lib1.kvl names.kvl lib2.kvl damaged.kvl lib3.kvl text.kvl lib4.kvl lib5.kvl lib6.kvl)
LinuxStatus=0
(cd "$Fixtures/in" && "$LinuxBuild/kivmerge-cli" merge -k -o ../out/linux.kvl "${Inputs[@]}") \
    >"$Logs/test-merge-linux.log" 2>&1 || LinuxStatus=$?
WindowsStatus=0
(cd "$Fixtures/in" && env -u WINEPATH wine "$BuildDir/deploy/kivmerge-cli.exe" merge -k \
    -o '..\out\windows.kvl' "${Inputs[@]}") >"$Logs/test-merge-windows.log" 2>&1 || WindowsStatus=$?
if [ $WindowsStatus -ne $LinuxStatus ]; then
    Failed+=("kivmerge-cli.exe ended with $WindowsStatus, kivmerge-cli with $LinuxStatus (see $Logs/test-merge-*.log)")
elif ! cmp "$Fixtures/out/linux.kvl" "$Fixtures/out/windows.kvl"; then
    # Which items differ, as kivmerge-cli lists them.
    diff <("$LinuxBuild/kivmerge-cli" list "$Fixtures/out/linux.kvl") \
        <("$LinuxBuild/kivmerge-cli" list "$Fixtures/out/windows.kvl") >"$Logs/test-merge-diff.log" || true
    sed -n '1,20s/^/    /p' "$Logs/test-merge-diff.log" >&2
    Failed+=("kivmerge-cli.exe and kivmerge-cli wrote different libraries from the same inputs ($Fixtures/out; $Logs/test-merge-diff.log)")
else
    say "kivmerge-cli.exe merge -k of ${#Inputs[@]} inputs ($(du -sh "$Fixtures/in" | cut -f1)):" \
        "the same $(stat -c %s "$Fixtures/out/linux.kvl") bytes as kivmerge-cli for Linux (exit $LinuxStatus)"
fi

# --- The window on Xvfb ----------------------------------------------------------

Shot=$BuildDir/kivmerge-wine.png
rm -f "$Shot"
# A server of its own, whose desktop is the Xvfb display.
wineserver --kill || true
wineserver --wait || true
say "kivmerge.exe under Wine on Xvfb"
if (cd "$Fixtures/in" && xvfb-run -a -s "-screen 0 640x480x24 -dpi 96 -nolisten tcp" \
    bash "$Here/test.sh" --show-window "$BuildDir/deploy" "$Shot" lib1.kvl names.kvl damaged.kvl \
    text.kvl) >"$Logs/test-window.log" 2>&1; then
    Size=$(sed -n -e 's/^ *Width: *//p' -e 's/^ *Height: *//p' "$Logs/test-window.log" | paste -sd x)
    if [ "$Size" != 417x373 ]; then
        Failed+=("kivmerge.exe's window is $Size under Wine, not 417x373.")
    elif [ ! -s "$Shot" ]; then
        Failed+=("No screenshot of kivmerge.exe was taken.")
    else
        say "kivmerge.exe's window is $Size; the screen is in $Shot"
    fi
else
    Failed+=("kivmerge.exe did not show its window under Wine: $(tail -n 5 "$Logs/test-window.log")")
fi
wineserver --kill || true

if [ ${#Failed[@]} -gt 0 ]; then
    printf 'failed: %s\n' "${Failed[@]}" >&2
    exit 1
fi
say "done"
