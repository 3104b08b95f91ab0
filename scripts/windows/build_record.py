#!/usr/bin/env python3
"""What a Windows build was made from, and whether it may be signed as a release.

  build_record.py write BUILD_DIR ROOT STATE_BEFORE -- GIVEN_ARG...
      BUILD_DIR/build-record.json: the commit of ROOT, whether its tree was clean both
      before the build (STATE_BEFORE, from `build_record.py state ROOT`) and after it, the
      -D settings given, the CMake cache value of every RIGSCOUT_* setting and the build
      type, and the test settings in force
  build_record.py state ROOT
      one line: the commit and the `git status --porcelain` counts, for STATE_BEFORE
  build_record.py check [--unsigned] [--as WHO] ROOT BUILD_DIR...
      whether every build is a release build of ROOT's commit: its tree was clean, its
      commit is ROOT's HEAD and no test setting is in force (read again from its CMake
      cache). Each failure is one line naming the build and saying "not clean", "another
      commit" or "test setting NAME=VALUE"; exit 1 on any. With --unsigned a failure is
      one line and exit 0: an unsigned release may be made from any build. WHO names the
      caller in the messages (default: dist).

Test settings: a loopback or private address (127.0.0.0/8, ::1, localhost, 10/8,
172.16/12, 192.168/16) in any RIGSCOUT_*_BASE or RIGSCOUT_*_URL setting,
RIGSCOUT_TRUSTED_CERTS other than the checkout's net/certs/trusted.pem, a sanitizer, and a
build type other than Release. The defaults are release settings.
"""

import ipaddress
import json
import os
import re
import subprocess
import sys
import urllib.parse

RECORD = "build-record.json"
PRIVATE = [ipaddress.ip_network(n) for n in ("127.0.0.0/8", "::1/128", "10.0.0.0/8", "172.16.0.0/12", "192.168.0.0/16")]


def git(root, *args):
    return subprocess.run(["git", "-C", root, *args], check=True, capture_output=True, text=True).stdout


def state(root):
    """(commit, changed tracked files, untracked files) of ROOT's working tree."""
    commit = git(root, "rev-parse", "HEAD").strip()
    lines = [l for l in git(root, "status", "--porcelain").splitlines() if l]
    untracked = sum(1 for l in lines if l.startswith("??"))
    return commit, len(lines) - untracked, untracked


def read_cache(path):
    values = {}
    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f:
            m = re.match(r"^([A-Za-z0-9_]+)(?::[A-Z]+)?=(.*)$", line.rstrip("\n"))
            if m:
                values[m.group(1)] = m.group(2)
    return values


def settings_of(cache):
    """The settings a record keeps: every RIGSCOUT_* value and the build type."""
    kept = {k: v for k, v in cache.items() if k.startswith("RIGSCOUT_")}
    kept["CMAKE_BUILD_TYPE"] = cache.get("CMAKE_BUILD_TYPE", "")
    return dict(sorted(kept.items()))


def private_host(url):
    try:
        host = urllib.parse.urlsplit(url).hostname or ""
    except ValueError:
        return ""
    if host == "localhost" or host.endswith(".localhost"):
        return "a loopback address"
    try:
        address = ipaddress.ip_address(host)
    except ValueError:
        return ""
    for net in PRIVATE:
        if address.version == net.version and address in net:
            return "a loopback address" if address.is_loopback else "a private address"
    return ""


def test_settings(cache):
    """["NAME=VALUE (why)", ...] for every test setting in the cache."""
    found = []
    for name, value in sorted(cache.items()):
        if re.match(r"^RIGSCOUT_\w*(_BASE|_URL)$", name) and value:
            why = private_host(value)
            if why:
                found.append(f"{name}={value} ({why})")
    source = cache.get("CMAKE_HOME_DIRECTORY", "")
    trusted = cache.get("RIGSCOUT_TRUSTED_CERTS", "")
    default = os.path.join(source, "net/certs/trusted.pem")
    if trusted and os.path.normpath(trusted) != os.path.normpath(default):
        found.append(f"RIGSCOUT_TRUSTED_CERTS={trusted} (not the default {default})")
    if cache.get("RIGSCOUT_SANITIZE"):
        found.append(f"RIGSCOUT_SANITIZE={cache['RIGSCOUT_SANITIZE']} (a sanitizer build)")
    build_type = cache.get("CMAKE_BUILD_TYPE", "")
    if build_type != "Release":
        found.append(f"CMAKE_BUILD_TYPE={build_type or '(empty)'} (not Release)")
    return found


def cmd_state(root):
    print(" ".join(str(v) for v in state(root)))


def cmd_write(build, root, before, given):
    commit0, changed0, untracked0 = before.split()
    commit, changed, untracked = state(root)
    cache = read_cache(os.path.join(build, "CMakeCache.txt"))
    record = {
        "commit": commit,
        # A tree that changed while the build ran is as good as dirty.
        "clean": commit0 == commit and int(changed0) + int(untracked0) + changed + untracked == 0,
        "changed": max(int(changed0), changed),
        "untracked": max(int(untracked0), untracked),
        "source": os.path.abspath(root),
        "given": given,
        "settings": settings_of(cache),
        "test_settings": test_settings(cache),
        "source_date_epoch": int(os.environ.get("SOURCE_DATE_EPOCH", "0")),
    }
    if commit0 != commit:
        record["commit_at_start"] = commit0
    tmp = os.path.join(build, RECORD + ".tmp")
    with open(tmp, "w", encoding="utf-8") as f:
        json.dump(record, f, indent=2, sort_keys=True)
        f.write("\n")
    os.replace(tmp, os.path.join(build, RECORD))


def failures(root, build):
    """The reasons BUILD is not a release build of ROOT's commit, each one line."""
    path = os.path.join(build, RECORD)
    try:
        record = json.load(open(path, encoding="utf-8"))
    except (OSError, ValueError):
        return [f"no build record ({path}): not built by scripts/windows/build.sh, so neither its commit nor"
                " its tree is known"]
    found = []
    if not record.get("clean"):
        found.append(f"not clean: built from a tree with {record.get('changed', '?')} changed and"
                     f" {record.get('untracked', '?')} untracked files")
    head = state(root)[0]
    if record.get("commit") != head:
        found.append(f"another commit: built from {record.get('commit', '?')[:12]}, this is {head[:12]}")
    # Read again: a setting changed in the cache after the build would not be in the record.
    cache_path = os.path.join(build, "CMakeCache.txt")
    try:
        cache = read_cache(cache_path)
    except OSError:
        cache = {}
        found.append(f"no CMake cache ({cache_path})")
    for setting in test_settings(cache) if cache else record.get("test_settings", []):
        found.append(f"test setting {setting}")
    # A program newer than the record was made by something else than build.sh.
    for exe in ("rigscout.exe", "rigscoutgui.exe"):
        program = os.path.join(build, "app", exe)
        if os.path.exists(program) and os.path.getmtime(program) > os.path.getmtime(path):
            found.append(f"not clean: app/{exe} was built after its record, not by scripts/windows/build.sh")
    return found


def cmd_check(args):
    unsigned, who = False, "dist"
    while args[:1] in (["--unsigned"], ["--as"]):
        if args[0] == "--unsigned":
            unsigned, args = True, args[1:]
        else:
            who, args = args[1], args[2:]
    if len(args) < 2:
        sys.exit(__doc__)
    root, *builds = args
    bad = []
    for build in builds:
        bad += [f"{build}: {why}" for why in failures(root, build)]
    if not bad:
        return 0
    if unsigned:
        print(f"windows.sh {who}: an unsigned release of builds that are not release builds of this commit: "
              + "; ".join(bad))
        return 0
    for line in bad:
        print(f"windows.sh {who}: refusing to sign {line}", file=sys.stderr)
    return 1


def main():
    args = sys.argv[1:]
    if not args:
        sys.exit(__doc__)
    cmd, args = args[0], args[1:]
    if cmd == "state" and len(args) == 1:
        cmd_state(args[0])
    elif cmd == "write" and len(args) >= 4 and args[3] == "--":
        cmd_write(args[0], args[1], args[2], args[4:])
    elif cmd == "check":
        sys.exit(cmd_check(args))
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
