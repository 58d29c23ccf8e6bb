#!/bin/sh
# SPDX-License-Identifier: MIT
# The window as a screen reader reads it over AT-SPI: kivmerge with two
# libraries listed, on Xvfb, in a session bus of its own with the
# accessibility bus running; atspi-tree.py walks its accessible tree.
#
#   atspi-tree.sh KIVMERGE KVLGEN
#
# Exits 77 (skipped) where Xvfb, dbus-run-session, at-spi2-core or
# python3-pyatspi cannot be had.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
if [ -z "${KIVMERGE_ATSPI_SESSION:-}" ]; then
    for tool in Xvfb dbus-run-session /usr/libexec/at-spi-bus-launcher; do
        command -v "$tool" >/dev/null || { echo "skipped: $tool is missing"; exit 77; }
    done
    /usr/bin/python3 -c 'import pyatspi' 2>/dev/null || { echo "skipped: python3-pyatspi is missing"; exit 77; }
    display=:$((300 + $$ % 300))
    Xvfb "$display" -screen 0 1200x800x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb=$!
    trap 'kill $xvfb 2>/dev/null || true' EXIT
    sleep 1
    kill -0 $xvfb 2>/dev/null || { echo "skipped: Xvfb does not start"; exit 77; }
    status=0
    DISPLAY=$display KIVMERGE_ATSPI_SESSION=1 dbus-run-session -- "$0" "$@" || status=$?
    exit $status
fi
work=$(mktemp -d)
/usr/libexec/at-spi-bus-launcher --launch-immediately &
launcher=$!
program=
trap 'kill $program $launcher 2>/dev/null || true; rm -rf "$work"' EXIT
"$2" "$work" 2 10 256 5 42 >/dev/null
HOME=$work XDG_CONFIG_HOME=$work/config QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 \
    LC_ALL=C.UTF-8 LANGUAGE=en "$1" "$work/lib1.kvl" "$work/lib2.kvl" >/dev/null 2>&1 &
program=$!
/usr/bin/python3 "$here/atspi-tree.py"
