#!/bin/sh
# SPDX-License-Identifier: MIT
# Renders the hicolor PNG icons and the Windows icon from share/kivmerge.svg.
# The results are committed, so that a build needs no SVG renderer; run this
# again after changing the SVG (needs rsvg-convert from librsvg2-bin and
# ImageMagick's convert).
set -eu
cd "$(dirname "$0")/.."
for size in 16 22 24 32 48 64 128 256; do
    mkdir -p "icons/hicolor/${size}x${size}/apps"
    rsvg-convert -w "$size" -h "$size" kivmerge.svg -o "icons/hicolor/${size}x${size}/apps/kivmerge.png"
done
# -strip: no time stamps in the files, so that rendering again changes nothing.
for size in 16 22 24 32 48 64 128 256; do
    convert "icons/hicolor/${size}x${size}/apps/kivmerge.png" -strip "icons/hicolor/${size}x${size}/apps/kivmerge.png"
done
mkdir -p ../platform/windows
convert icons/hicolor/16x16/apps/kivmerge.png icons/hicolor/24x24/apps/kivmerge.png \
    icons/hicolor/32x32/apps/kivmerge.png icons/hicolor/48x48/apps/kivmerge.png \
    icons/hicolor/64x64/apps/kivmerge.png icons/hicolor/256x256/apps/kivmerge.png \
    ../platform/windows/kivmerge.ico
