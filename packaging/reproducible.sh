#!/bin/sh
# SPDX-License-Identifier: MIT
# Builds the Debian packages twice, from two copies of the sources in folders
# of different names (the second with its files dated now, as a fresh
# checkout is) and in different time zones, and compares the packages byte for
# byte, the -dbgsym packages too; fails when any differs. diffoscope, when it
# is installed, tells what differs. As Debian's package builders do, it sets
# SOURCE_DATE_EPOCH to the date of the newest release (midnight UTC of the day
# of the first "## VERSION — DATE" of CHANGELOG.md, as the build dates the
# packages' files; rcc dates the files it builds into the programs by it) and
# the umask to 022 (cpack gives the members of a package the modes of its own
# files).
#   packaging/reproducible.sh [FOLDER]
# builds in FOLDER (by default a temporary folder, removed afterwards).
set -eu
sources=$(cd "$(dirname "$0")/.." && pwd)
if [ $# -gt 0 ]; then
    work=$1
    mkdir -p "$work"
else
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
fi
work=$(cd "$work" && pwd)
started=$(date +%s)
released=$(sed -n 's/^## [^ ]* — \([0-9-]*\)$/\1/p' "$sources/CHANGELOG.md" | head -n 1)
if [ -z "$released" ]; then
    echo "reproducible.sh: CHANGELOG.md holds no release" >&2
    exit 1
fi
SOURCE_DATE_EPOCH=$(date -u -d "$released 00:00:00" +%s)
export SOURCE_DATE_EPOCH
umask 022

# build FOLDER SOURCES-NAME BUILD-NAME TZ [TAR-OPTION]
build() {
    mkdir -p "$1/$2"
    tar -C "$sources" --exclude='./build*' --exclude=./.git --exclude=./.cache -cf - . |
        tar -C "$1/$2" -x ${5:-} -f -
    (
        export TZ="$4"
        cmake -S "$1/$2" -B "$1/$3" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
            -DBUILD_TESTING=OFF -DKIVMERGE_BUILD_BENCH=OFF >"$1/configure.log" &&
            cmake --build "$1/$3" >"$1/build.log" &&
            cd "$1/$3" && cpack -G DEB >"$1/cpack.log"
    ) || {
        tail -n 40 "$1"/*.log >&2
        echo "reproducible.sh: the build in $1 failed" >&2
        exit 1
    }
}
build "$work/first" src build UTC
build "$work/second-build" kivmerge-sources out/packages Etc/GMT+12 -m

status=0
count=0
for package in "$work"/first/build/*.deb "$work"/first/build/*.ddeb; do
    [ -e "$package" ] || continue
    count=$((count + 1))
    name=$(basename "$package")
    other="$work/second-build/out/packages/$name"
    if [ ! -e "$other" ]; then
        echo "$name: only in the first build"
        status=1
    elif cmp -s "$package" "$other"; then
        echo "$name: identical ($(sha256sum <"$package" | cut -c1-16))"
    else
        echo "$name: DIFFERS"
        if command -v diffoscope >/dev/null; then diffoscope "$package" "$other" || true; fi
        status=1
    fi
done
if [ "$count" -eq 0 ]; then
    echo "reproducible.sh: no package was built" >&2
    status=1
fi
echo "reproducible.sh: $count packages compared in $(($(date +%s) - started)) s"
exit $status
