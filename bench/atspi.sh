#!/bin/sh
# SPDX-License-Identifier: MIT
# What a screen reader listening costs a merge through the window: bench_window
# on the X server of Xvfb (the accessibility bridge is the X platform's), in
# a session bus of its own with the accessibility bus running, timed without
# an AT-SPI client and with one that listens to every object and window
# event (bench/atspi-listener.py). Needs Xvfb, dbus-run-session,
# at-spi2-core and python3-pyatspi (apt-get install xvfb dbus-x11
# at-spi2-core python3-pyatspi).
#
#   bench/atspi.sh BUILD_DIR INPUT...      prints: without, with, with/without,
#                                          and the events the client got
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
shift
if [ -z "${KIVMERGE_ATSPI_SESSION:-}" ]; then
    for tool in Xvfb dbus-run-session /usr/libexec/at-spi-bus-launcher; do
        command -v "$tool" >/dev/null || { echo "bench: $tool is missing" >&2; exit 1; }
    done
    display=:$((200 + $$ % 100))
    Xvfb "$display" -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb=$!
    trap 'kill $xvfb 2>/dev/null || true' EXIT
    sleep 1
    DISPLAY=$display KIVMERGE_ATSPI_SESSION=1 dbus-run-session -- "$0" "$build" "$@" 2>/dev/null
    exit
fi
/usr/libexec/at-spi-bus-launcher --launch-immediately &
launcher=$!
sleep 1
out=$(mktemp -d)
trap 'kill $launcher 2>/dev/null || true; rm -rf "$out"' EXIT
export QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
without=$("$build/bench_window" "$out/out.kvl" "$@" 2>/dev/null)
/usr/bin/python3 "$here/atspi-listener.py" "$out/ready" >"$out/events" &
listener=$!
while [ ! -s "$out/ready" ]; do sleep 0.1; done
sleep 1
with=$("$build/bench_window" "$out/out.kvl" "$@" 2>/dev/null)
kill -TERM $listener
wait $listener || true
echo "$without $with" | awk '{ printf "without %.3f s, with %.3f s: %.2f\n", $1, $4, $4 / $1 }'
head -5 "$out/events"
