#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Compiles every unit of a build folder that has no object yet, each on its
own, and prints those that fail with their first error: a failing library
keeps ninja from ever trying the units of the targets that link it.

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
    result = subprocess.run(entry["command"], shell=True, cwd=entry["directory"],
                            capture_output=True, text=True)
    if result.returncode == 0:
        return None
    for line in result.stderr.splitlines():
        if re.search(r": (fatal )?error: ", line):
            return line
    return result.stderr.strip().splitlines()[-1] if result.stderr.strip() else "failed"


def relative(path):
    path = os.path.realpath(path)
    return os.path.relpath(path, source) if path.startswith(source + os.sep) else path


# moc's output appears only once the libraries a target links are built.
entries = [e for e in entries if os.path.exists(os.path.join(e["directory"], e["file"]))]
todo = [e for e in entries if not os.path.exists(output_of(e))]
with ThreadPoolExecutor(max_workers=jobs) as pool:
    errors = list(pool.map(first_error, todo))
failed = sorted((relative(e["file"]), err) for e, err in zip(todo, errors) if err)
tried = len(entries)
for unit, err in failed:
    err = re.sub(r"^(?:\.\./)*", "", err)
    print(f"    {unit}\n        {err.replace(source + os.sep, '')}")
print(f"    {len(failed)} of {tried} units fail; {tried - len(failed)} compile")
sys.exit(1 if failed else 0)
