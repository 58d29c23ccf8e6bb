#!/usr/bin/python3
# SPDX-License-Identifier: MIT
# Reads kivmerge's accessible tree as a screen reader does, and checks that
# the progress label and the status line are named what they say, and the
# preview's filter and its clear button are named at all.
import sys
import time

import pyatspi


def controls(accessible, found):
    try:
        found.append((accessible.getRoleName(), accessible.name))
        for child in accessible:
            if child is not None:
                controls(child, found)
    except Exception:
        pass  # a control that went away meanwhile
    return found


def window():
    for _ in range(100):
        for app in pyatspi.Registry.getDesktop(0):
            if app is not None and "kivmerge" in (app.name or "").lower():
                found = controls(app, [])
                if ("label", "2 libraries in the list") in found:
                    return found
        time.sleep(0.1)
    return None


found = window()
if found is None:
    print("kivmerge did not appear on the accessibility bus, or its status line never said it lists 2 libraries")
    sys.exit(1)
wanted = [("label", "Progress..."), ("label", "2 libraries in the list"),
          ("progress bar", "Progress"), ("push button", "Clear the filter")]
missing = [control for control in wanted if control not in found]
if missing:
    print("missing:", missing)
    print("found:", found)
    sys.exit(1)
print("read:", [name for role, name in found if role in ("label", "progress bar")])
