#!/usr/bin/env python3
"""Holds the Windows checker, run under Wine, against the Linux one: for every mock
machine given, the same exit code and the same results JSON, time stamps aside.
Each machine is judged with the built-in database, and every third one also with
--db. Prints one line per disagreement and a closing count.

  compare_checkers.py LINUX_RIGSCOUT WINDOWS_RIGSCOUT_EXE DATABASE MOCK...
"""

import concurrent.futures
import json
import os
import subprocess
import sys
import tempfile

linux, windows, database, *mocks = sys.argv[1:]
IGNORED = ("Timestamp", "Timestamp_str")


def run(command, out):
    # No pipes: the helper processes Wine starts would hold them open.
    done = subprocess.run(command + ["--json", out], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                          timeout=120)
    try:
        with open(out, encoding="utf-8") as f:
            doc = json.load(f)
        for key in IGNORED:
            doc.pop(key, None)
    except (OSError, ValueError):
        doc = None
    return done.returncode, doc


def compare(case):
    index, mock, extra = case
    with tempfile.TemporaryDirectory() as tmp:
        args = ["--mock", mock] + extra
        a = run([linux] + args, os.path.join(tmp, "linux.json"))
        b = run(["wine", windows] + args, os.path.join(tmp, "windows.json"))
    if a == b:
        return None
    what = "exit code %s vs %s" % (a[0], b[0]) if a[0] != b[0] else "results JSON differs"
    if a[0] == b[0] and a[1] and b[1]:
        keys = [k for k in a[1] if a[1].get(k) != b[1].get(k)]
        what += " in " + ", ".join(keys)
    return "%s %s: %s" % (os.path.basename(mock), " ".join(extra), what)


cases = [(i, m, []) for i, m in enumerate(mocks)] + [(i, m, ["--db", database]) for i, m in enumerate(mocks) if i % 3 == 0]
with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 2) as pool:
    failures = [r for r in pool.map(compare, cases) if r]
for line in failures:
    print("DIFFERS:", line)
print("checker comparison: %d passed, %d failed" % (len(cases) - len(failures), len(failures)))
sys.exit(1 if failures else 0)
