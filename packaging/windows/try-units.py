#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Compiles every unit of a build folder, each on its own, and prints those
that fail with their first error, and those that warn with their first
warning: a failing library keeps ninja from ever trying the units of the
targets that link it.

    try-units.py BUILD_FOLDER SOURCE_FOLDER JOBS
"""
import json
import os
import re
import shlex
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

build, source, jobs = sys.argv[1], os.path.realpath(sys.argv[2]), int(sys.argv[3])
with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as f:
    entries = json.load(f)


def output_of(entry):
    if "output" in entry:
        return os.path.join(entry["directory"], entry["output"])
    words = shlex.split(entry["command"])
    # windres names its output last, without -o.
    out = words[words.index("-o") + 1] if "-o" in words else words[-1]
    return os.path.join(entry["directory"], out)


def first_error(entry):
    """The first error, or None and the first warning of a unit that compiles."""
    result = subprocess.run(entry["command"], shell=True, cwd=entry["directory"],
                            capture_output=True, text=True)
    lines = result.stderr.splitlines()
    if result.returncode == 0:
        return None, next((l for l in lines if ": warning: " in l), None)
    for line in lines:
        if re.search(r": (fatal )?error: ", line):
            return line, None
    return (lines[-1] if lines else "failed"), None


def relative(path):
    path = os.path.realpath(path)
    return os.path.relpath(path, source) if path.startswith(source + os.sep) else path


# moc's output appears only once the libraries a target links are built.
entries = [e for e in entries if os.path.exists(os.path.join(e["directory"], e["file"]))]
# Every unit again, those ninja built too, so that their warnings are seen:
# -Werror would make them errors.
with ThreadPoolExecutor(max_workers=jobs) as pool:
    results = list(pool.map(first_error, entries))
failed = sorted((relative(e["file"]), err) for e, (err, _) in zip(entries, results) if err)
warned = sorted((relative(e["file"]), w) for e, (err, w) in zip(entries, results) if w)


def show(line):
    return re.sub(r"^(?:\.\./)*", "", line).replace(source + os.sep, "")


for unit, err in failed:
    print(f"    {unit}\n        {show(err)}")
print(f"    {len(failed)} of {len(entries)} units fail; {len(entries) - len(failed)} compile")
if warned:
    print("Units that compile with a warning (an error under KIVMERGE_WERROR), the first one:")
    for unit, warning in warned:
        print(f"    {unit}\n        {show(warning)}")
sys.exit(1 if failed else 0)
