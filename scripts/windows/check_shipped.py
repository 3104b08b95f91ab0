#!/usr/bin/env python3
"""Fails when a shipped file names a folder of the machine that built it.

  check_shipped.py [--forbid TEXT]... [--stack STACK.json] FILE...

Looks for each TEXT, and for the usual build-machine folders (/root/, /home/, /tmp/, the
stack cache, a stack's work folder), in 8-bit and UTF-16 strings alike. With --stack, also
checks that OpenSSL's "built on:" line carries the OpenSSL source package's fixed time and
that OpenSSL's folders are the administrators' folder the stack gives it.
"""

import argparse
import re
import sys
import time

ALWAYS = ["/root/", "/home/", "/tmp/", ".cache/rigscout", ".building.", "/build/windows/"]
OPENSSL_HOME = "C:/Program Files/Halvex/Rigscout/OpenSSL"


def strings(data):
    for m in re.finditer(rb"[\x20-\x7e]{6,}", data):
        yield m.group().decode("ascii")
    for m in re.finditer(rb"(?:[\x20-\x7e]\x00){6,}", data):
        yield m.group().decode("utf-16-le")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--forbid", action="append", default=[])
    parser.add_argument("--stack")
    parser.add_argument("files", nargs="+")
    args = parser.parse_args()
    forbidden = [f for f in ALWAYS + args.forbid if f]
    openssl_epoch = None
    if args.stack:
        import json
        parts = {p["part"]: p for p in json.load(open(args.stack))["parts"]}
        if "openssl" in parts:
            openssl_epoch = parts["openssl"]["source_date_epoch"]
    problems = 0
    for path in args.files:
        data = open(path, "rb").read()
        found = set()
        built_on = []
        dirs = []
        for s in strings(data):
            for f in forbidden:
                if f in s:
                    found.add(s.strip()[:160])
            if s.startswith("built on: "):
                built_on.append(s)
            for key in ("OPENSSLDIR: ", "ENGINESDIR: ", "MODULESDIR: "):
                if s.startswith(key):
                    dirs.append(s)
        for s in sorted(found):
            print(f"{path}: names a build folder: {s}")
            problems += 1
        if openssl_epoch is not None:
            want = "built on: " + time.strftime("%a %b %e %H:%M:%S %Y UTC", time.gmtime(openssl_epoch))
            for s in built_on:
                if s != want:
                    print(f"{path}: OpenSSL's build time is not its source's: {s!r}, expected {want!r}")
                    problems += 1
            for s in dirs:
                if OPENSSL_HOME not in s:
                    print(f"{path}: OpenSSL folder outside {OPENSSL_HOME}: {s}")
                    problems += 1
    if problems:
        sys.exit(1)
    print(f"ok: {len(args.files)} shipped files name no build folder")


if __name__ == "__main__":
    main()
