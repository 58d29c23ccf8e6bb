#!/usr/bin/python3
# SPDX-License-Identifier: MIT
# One AT-SPI client that listens to every object and window event, as a
# screen reader does, and counts them by kind; prints the counts when stopped
# (SIGTERM). Writes "listening" to the file named by its argument once it is
# registered.
import collections
import signal
import sys

import pyatspi
from gi.repository import GLib

counts = collections.Counter()


def on_event(event):
    counts[event.type] += 1


def stop():
    print(f"{sum(counts.values())} events")
    for kind, count in counts.most_common():
        print(f"{count} {kind}")
    sys.stdout.flush()
    pyatspi.Registry.stop()
    return GLib.SOURCE_REMOVE


pyatspi.Registry.registerEventListener(on_event, "object", "window")
# The registry's main loop runs Python's own signal handlers only between events.
GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, stop)
with open(sys.argv[1], "w") as ready:
    ready.write("listening\n")
pyatspi.Registry.start()
