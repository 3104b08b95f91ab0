#!/usr/bin/env python3
"""Writes stack.json: what a Windows stack was built from, for the bills of materials.

  stack_record.py OUT ARCH RECIPE PART=UNPACKED_SOURCE:SOURCE_PACKAGE_FOLDER... [--qt-log LOG]

For every part: the Debian source package and version (from its changelog), its fixed
time, the licence of its main files (debian/copyright), and the SHA-256 of the .dsc and of
every file the .dsc names, so a later build can prove it used the very same sources. With
--qt-log, the third-party code bundled in qtbase that was compiled for the target: every
qt_attribution.json whose files the cross compiler compiled, as the build log shows.
"""

import glob
import hashlib
import json
import os
import re
import subprocess
import sys


def sha256(path):
    h = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            h.update(block)
    return h.hexdigest()


def changelog(src, field):
    return subprocess.run(["dpkg-parsechangelog", "-l", os.path.join(src, "debian/changelog"), "-S", field],
                          check=True, capture_output=True, text=True).stdout.strip()


def main_licence(src):
    """The License of the 'Files: *' paragraph of a machine-readable debian/copyright."""
    try:
        text = open(os.path.join(src, "debian/copyright"), encoding="utf-8", errors="replace").read()
    except OSError:
        return ""
    for para in re.split(r"\n\s*\n", text):
        if re.search(r"^Files:\s*\*\s*$", para, re.M):
            m = re.search(r"^License:\s*(.+)$", para, re.M)
            if m:
                return m.group(1).strip()
    return ""


def source_files(folder):
    dscs = glob.glob(os.path.join(folder, "*.dsc"))
    if len(dscs) != 1:
        sys.exit(f"stack_record: expected one .dsc in {folder}, found {len(dscs)}")
    dsc = dscs[0]
    files = [{"name": os.path.basename(dsc), "sha256": sha256(dsc)}]
    in_sums = False
    for line in open(dsc, encoding="utf-8", errors="replace"):
        if line.startswith("Checksums-Sha256:"):
            in_sums = True
            continue
        if in_sums:
            if not line.startswith(" "):
                break
            digest, _size, name = line.split()
            actual = sha256(os.path.join(folder, name))
            if actual != digest:
                sys.exit(f"stack_record: {name} does not match its .dsc")
            files.append({"name": name, "sha256": actual})
    return files


def compiled_sources(log, triple):
    """Paths under qtbase/ of the files the target compilers compiled."""
    compiled = set()
    pattern = re.compile(r"(?:^|/)qtbase/(\S+\.(?:c|cc|cpp|S))$")
    for line in open(log, encoding="utf-8", errors="replace"):
        words = line.split()
        if not words or not os.path.basename(words[0]).startswith(triple) or "-c" not in words:
            continue
        for word in words[1:]:
            m = pattern.search(word)
            if m:
                compiled.add(os.path.normpath(m.group(1)))
    return compiled


def included_sources(qt_src, compiled):
    """Files that compiled sources pull in by #include "...", followed a few levels deep:
    Qt builds some bundled code, the hash functions among them, and its data tables inside
    its own files rather than on their own."""
    found = set()
    todo = set(compiled)
    for _ in range(4):
        more = set()
        for rel in todo:
            try:
                text = open(os.path.join(qt_src, rel), encoding="utf-8", errors="replace").read()
            except OSError:
                continue
            for name in re.findall(r'^\s*#\s*include\s+"([^"]+)"', text, re.M):
                target = os.path.normpath(os.path.join(os.path.dirname(rel), name))
                if target not in found and os.path.isfile(os.path.join(qt_src, target)):
                    more.add(target)
        found |= more
        todo = more
    return found


def bundled_in_qt(qt_src, log, triple):
    compiled = compiled_sources(log, triple)
    compiled |= included_sources(qt_src, compiled)
    found = []
    for path in sorted(glob.glob(os.path.join(qt_src, "src", "**", "qt_attribution.json"), recursive=True)):
        folder = os.path.relpath(os.path.dirname(path), qt_src)
        # Some of Debian's attribution files hold raw control characters inside strings.
        data = json.loads(open(path, encoding="utf-8").read(), strict=False)
        for entry in data if isinstance(data, list) else [data]:
            base = os.path.normpath(os.path.join(folder, entry.get("Path", "")))
            files = entry.get("Files", [])
            if isinstance(files, str):
                files = files.split()
            listed = [os.path.normpath(os.path.join(base, f)) for f in files]
            if listed:
                used = any(f in compiled or any(c.startswith(f + "/") for c in compiled) for f in listed)
            else:
                used = any(c.startswith(base + "/") for c in compiled)
            if used:
                item = {k: entry[k] for k in ("Id", "Name", "Version", "LicenseId", "Homepage",
                                              "DownloadLocation", "Copyright") if k in entry}
                item["Folder"] = base
                found.append(item)
    return found


def main():
    args = sys.argv[1:]
    qt_log = None
    if "--qt-log" in args:
        i = args.index("--qt-log")
        qt_log = args[i + 1]
        del args[i:i + 2]
    out, arch, recipe, *parts = args
    triple = f"{arch}-w64-mingw32"
    record = {"arch": arch, "recipe": int(recipe), "parts": []}
    for given in parts:
        name, paths = given.split("=", 1)
        src, folder = paths.split(":", 1)
        version = changelog(src, "Version")
        part = {
            "part": name,
            "source_package": changelog(src, "Source"),
            "version": version,
            "upstream_version": re.sub(r"-[^-]*$", "", version.split(":", 1)[-1]),
            "source_date_epoch": int(changelog(src, "Timestamp")),
            "licence": main_licence(src),
            "source_files": source_files(folder),
        }
        if name == "qtbase" and qt_log:
            part["bundled"] = bundled_in_qt(src, qt_log, triple)
        record["parts"].append(part)
    record["source_date_epoch"] = max(p["source_date_epoch"] for p in record["parts"])
    with open(out + ".tmp", "w", encoding="utf-8") as f:
        json.dump(record, f, indent=2, sort_keys=True)
        f.write("\n")
    os.replace(out + ".tmp", out)


if __name__ == "__main__":
    main()
