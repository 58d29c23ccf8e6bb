#!/bin/sh
# SPDX-License-Identifier: MIT
# Photographs the window for the AppStream metadata: the program of
# BUILD-FOLDER under Xvfb, with three example libraries (the same bytes every
# time) in its list, at its designed size (main-window.png) and enlarged, with
# the preview of their merge (preview.png). Run it again when the window's
# look changes, and give the metainfo the sizes it prints (tst_release
# compares them with the files).
#   share/screenshots/make.sh [--frame] [BUILD-FOLDER]
# needs xvfb (xvfb-run), xdotool, imagemagick (import) and python3; --frame
# runs openbox, whose frame around the window the pictures then take in.
set -eu
here=$(cd "$(dirname "$0")" && pwd)

if [ "${1:-}" = "--in-display" ]; then
    build=$2
    libraries=$3
    frame=""
    if [ "$4" = "--frame" ]; then
        openbox --config-file /dev/null >/dev/null 2>&1 &
        manager=$!
        frame=-frame
        sleep 1
    fi
    "$build/kivmerge" "$libraries/Shapes.kvl" "$libraries/Arrows.kvl" \
        "$libraries/Old shapes.kvl" &
    program=$!
    window=$(xdotool search --sync --onlyvisible --name '^Kivmerge$' | head -n 1)
    # In the corner, so that the enlarged window fits the screen; the pointer
    # out of the way; the libraries read.
    xdotool windowmove "$window" 0 0
    xdotool windowfocus "$window"
    xdotool mousemove 0 0
    sleep 2
    # shoot NAME: the window as the screen shows it, without the dates that
    # ImageMagick writes into a PNG, so that the same look gives the same file
    shoot() {
        import -window "$window" $frame -strip -define png:exclude-chunks=date,time \
            "$here/$1"
    }
    shoot main-window.png
    # Enlarged, the preview appears beside the list; its button is its first
    # control, at the top of it (see PlacesFor in window/MainLayout.cpp).
    width=1280
    height=720
    xdotool windowsize "$window" $width $height
    sleep 1
    wider=$((width - 417))
    pane=$((320 + (wider - 320) * 2 / 3))
    xdotool mousemove --window "$window" $((417 + wider - pane + 20)) 42 click 1
    xdotool mousemove 0 0
    sleep 2
    shoot preview.png
    kill "$program"
    wait "$program" || true
    if [ -n "$frame" ]; then
        kill "$manager"
    fi
    exit 0
fi

frame=""
if [ "${1:-}" = "--frame" ]; then
    frame=--frame
    shift
fi
build=$(cd "${1:-$here/../../build}" && pwd)
[ -x "$build/kivmerge" ] || {
    echo "make.sh: no kivmerge in $build; build it first" >&2
    exit 1
}
for tool in xvfb-run xdotool import python3 ${frame:+openbox}; do
    command -v $tool >/dev/null || {
        echo "make.sh: needs $tool" >&2
        exit 1
    }
done
# A fixed folder, as the enlarged window shows the libraries' folder; an
# existing one is left alone.
libraries=/tmp/kivmerge-examples
config=$(mktemp -d)
trap 'rm -rf "$config" "$libraries"' EXIT
trap 'exit 1' INT TERM HUP
mkdir "$libraries" || {
    trap 'rm -rf "$config"' EXIT
    echo "make.sh: $libraries exists; remove it first" >&2
    exit 1
}

# Each library: the header, then each item as its size and its document,
# whose bytes follow from the item's name and version only. Square is the
# same in Shapes and in Old shapes, Circle and "Star 5 points" differ, and
# Arrows has Circle as Shapes has it.
python3 - "$libraries" <<'EOF'
import hashlib, struct, sys

def item(name, category, size, version=1):
    doc = bytearray(b"\x06KiVDoc" + bytes(5) + struct.pack("<i", 3))
    doc += bytes([len(name)]) + name.encode("ascii").ljust(50, b"\0")
    doc += bytes([len(category)]) + category.encode("ascii").ljust(100, b"\0")
    seed = hashlib.sha256(f"{name}/{version}".encode()).digest()
    while len(doc) < size:
        seed = hashlib.sha256(seed).digest()
        doc += seed
    return struct.pack("<q", size) + bytes(doc[:size])

libraries = {
    "Shapes.kvl": [
        ("Circle", "Basic shapes", 2816), ("Ellipse", "Basic shapes", 3072),
        ("Hexagon", "Polygons", 4352), ("Pentagon", "Polygons", 3840),
        ("Rectangle", "Basic shapes", 1792), ("Rounded rectangle", "Basic shapes", 2560),
        ("Square", "Basic shapes", 1536), ("Star 5 points", "Stars", 5120),
        ("Star 12 points", "Stars", 9216), ("Triangle", "Polygons", 2048)],
    "Arrows.kvl": [
        ("Arrow down", "Arrows", 2304), ("Arrow left", "Arrows", 2304),
        ("Arrow right", "Arrows", 2304), ("Arrow up", "Arrows", 2304),
        ("Circle", "Basic shapes", 2816), ("Curved arrow", "Arrows", 6400),
        ("Double arrow", "Arrows", 3328)],
    "Old shapes.kvl": [
        ("Circle", "Basic shapes", 2304, 2), ("Cloud", "Symbols", 7680),
        ("Heart", "Symbols", 4608), ("Speech bubble", "Callouts", 5376),
        ("Square", "Basic shapes", 1536), ("Star 5 points", "Stars", 4864, 2)],
}
for file, items in libraries.items():
    head = b"\x06KiVLib" + bytes(5) + struct.pack("<iii", 1, 36, len(items))
    with open(f"{sys.argv[1]}/{file}", "wb") as out:
        out.write(head + b"".join(item(*i) for i in items))
EOF

# The same look wherever it runs: English, Qt's own style, 96 dpi, no
# settings of the user's.
env -u LANGUAGE -u QT_QPA_PLATFORMTHEME -u QT_STYLE_OVERRIDE -u XDG_CURRENT_DESKTOP \
    -u QT_SCALE_FACTOR -u QT_SCREEN_SCALE_FACTORS -u QT_AUTO_SCREEN_SCALE_FACTOR \
    LC_ALL=C.UTF-8 QT_QPA_PLATFORM=xcb QT_STYLE_OVERRIDE=Fusion \
    XDG_CONFIG_HOME="$config" \
    xvfb-run -a -s "-screen 0 1600x1000x24 -dpi 96 -nolisten tcp" \
    sh "$0" --in-display "$build" "$libraries" "$frame"
for picture in main-window.png preview.png; do
    size=$(python3 -c 'import struct, sys; d = open(sys.argv[1], "rb").read(24); print("%d x %d" % struct.unpack(">II", d[16:24]))' "$here/$picture")
    echo "make.sh: share/screenshots/$picture, $size"
done
