#!/bin/sh
# SPDX-License-Identifier: MIT
# Checks the packages that `cpack -G DEB` made in a build folder: lintian with
# its pedantic tags on all four, the -dbgsym packages with the packages their
# documentation links to; the desktop entry and the AppStream metadata; the
# changelogs, made from CHANGELOG.md, and CHANGELOG.md itself in each package;
# the README and the JSON Schemas in kivmerge-cli; no path of the sources or
# the build folder in any of them; the hardening of the programs, their debug
# symbols apart (found by build ID) and no .comment section left in them.
#   packaging/check-packages.sh BUILD-FOLDER
set -eu
build=${1:?usage: packaging/check-packages.sh BUILD-FOLDER}
sources=$(cd "$(dirname "$0")/.." && pwd)
cli=$(ls "$build"/kivmerge-cli_*.deb)
window=$(ls "$build"/kivmerge_*.deb)

# dbgsym PACKAGE: the file of its -dbgsym package
dbgsym() {
    echo "${1%/*}/$(dpkg-deb -f "$1" Package)-dbgsym_$(dpkg-deb -f "$1" Version)_$(dpkg-deb -f "$1" Architecture).ddeb"
}
lintian --pedantic --display-info --fail-on error,warning,info,pedantic \
    "$cli" "$window" "$(dbgsym "$cli")" "$(dbgsym "$window")"

rm -rf "$build/deb"
for package in "$cli" "$window"; do
    dpkg-deb -x "$package" "$build/deb"
    dpkg-deb -x "$(dbgsym "$package")" "$build/deb"
    name=$(dpkg-deb -f "$package" Package)
    doc="$build/deb/usr/share/doc/$name"
    if ! gzip -dc "$doc/CHANGELOG.md.gz" | cmp -s - "$sources/CHANGELOG.md"; then
        echo "$name: $doc/CHANGELOG.md.gz is not CHANGELOG.md" >&2
        exit 1
    fi
    gzip -dc "$doc/changelog.gz" >"$build/deb/changelog"
    newest=$(dpkg-parsechangelog -l "$build/deb/changelog" -S Version)
    if [ "$newest" != "$(dpkg-deb -f "$package" Version)" ]; then
        echo "$name: its changelog's newest entry is $newest" >&2
        exit 1
    fi
done
for file in "$build"/deb/usr/share/doc/kivmerge-cli/README.md.gz \
    "$build"/deb/usr/share/kivmerge/schema/kivmerge-list.schema.json \
    "$build"/deb/usr/share/kivmerge/schema/kivmerge-merge-report.schema.json; do
    if [ ! -s "$file" ]; then
        echo "$file: not in the packages" >&2
        exit 1
    fi
done
# No path of this machine in any file or control file (md5sums).
for package in "$cli" "$window" "$(dbgsym "$cli")" "$(dbgsym "$window")"; do
    dpkg-deb -e "$package" "$build/deb/DEBIAN-$(dpkg-deb -f "$package" Package)"
done
folder=$(cd "$build" && pwd)
if grep -rlF -e "$sources" -e "$folder" "$build/deb"; then
    echo "check-packages.sh: the files above hold the path $sources or $folder" >&2
    exit 1
fi
desktop-file-validate "$build"/deb/usr/share/applications/*.desktop
appstreamcli validate --no-net "$build"/deb/usr/share/metainfo/*.metainfo.xml

for program in "$build"/deb/usr/bin/*; do
    # Debian 12's C start files (crt1.o, crti.o) carry no IBT/SHSTK marks, so
    # no program linked on it has them, whatever -fcf-protection does.
    hardening-check --nocfprotection "$program"
    if readelf -S --wide "$program" | grep -q ' \.comment '; then
        echo "$program: has a .comment section" >&2
        exit 1
    fi
    if readelf -S --wide "$program" | grep -q ' \.debug_info '; then
        echo "$program: has its debug symbols in it" >&2
        exit 1
    fi
    id=$(readelf -n "$program" | sed -n 's/^ *Build ID: //p')
    symbols="$build/deb/usr/lib/debug/.build-id/$(echo "$id" | cut -c1-2)/$(echo "$id" | cut -c3-).debug"
    if [ -z "$id" ] || ! readelf -S --wide "$symbols" 2>/dev/null | grep -q ' \.debug_info '; then
        echo "$program: no debug symbols under its build ID ($id)" >&2
        exit 1
    fi
done
echo "check-packages.sh: $(basename "$cli"), $(basename "$window") and their -dbgsym packages are fine"
