#!/usr/bin/python3
"""Writes the CycloneDX bill of materials (JSON, CycloneDX 1.6) of a Rigscout release file.

  make_bom.py windows --stack STACK.json --arch ARCH --name FOLDER [--epoch N] --out OUT.cdx.json NAME=PATH...
  make_bom.py deb --root STAGE [--epoch N] --out OUT.cdx.json

windows: the files of the zip, given as make_zip.py takes them (NAME=PATH, named FOLDER/NAME
  in the bill, as the zip holds them); the third-party parts come from the stack's
  stack.json, the compilers' runtime and RapidJSON from the installed Debian packages.
deb: every regular file under STAGE, the package's staged install, named by its installed
  path, except the bill itself; the libraries the programs link are found from the
  programs and named by the Debian packages that own them.

Both: the fonts compiled into the window program, a file component with its SHA-256 for
every shipped file, metadata.timestamp from --epoch (default: SOURCE_DATE_EPOCH) and a
serial number derived from the content, so the same inputs give the same bytes.
Exit 1 with a message when a version, a licence or a file cannot be found.
"""

import argparse
import datetime
import glob
import json
import os
import re
import struct
import subprocess
import tarfile
import sys
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cdxlib  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
PROP = "rigscout:"

# The window program, on Linux and on Windows, carries the interface fonts as compiled-in
# resources (ui/CMakeLists.txt).
GUI_PROGRAMS = ("rigscoutgui", "rigscoutgui.exe")
FONTS = "ui/resources/HalvexSans-*.ttf"
# tools/make_fonts.py makes them from Noto Sans as Debian's fonts-noto-core ships it.
FONT_ORIGIN = ("Noto Sans", "fonts-noto")
# Every build takes RapidJSON from here (machine/CMakeLists.txt links just this folder
# for the Windows builds).
RAPIDJSON_HEADER = "/usr/include/rapidjson/rapidjson.h"
# The qtbase folder of Qt Test, which the stack builds for the project's Windows test
# programs alone: code bundled there is linked into no shipped program.
QT_TEST_FOLDER = "src/testlib"

# What the mingw-w64 compilers link statically into every Windows program (the toolchain
# files link with -static -static-libgcc -static-libstdc++): the library the linker takes
# for each part, and the paragraph of the owning package's copyright that covers it.
WINDOWS_RUNTIME = [
    ("mingw-w64-runtime", "libmingw32.a", "*"),
    ("winpthreads", "libwinpthread.a", "mingw-w64-libraries/winpthreads/*"),
    ("libstdc++", "libstdc++.a", "*"),
    ("libgcc", "libgcc.a", "*"),
]

# Debian's short licence names (debian/copyright) that differ from SPDX's; GNU names are
# converted by rule below, and the rest, mostly spelt as SPDX spells them, pass through
# (check_bom.py holds every identifier to SPDX's list).
DEBIAN_LICENCES = {
    "expat": "MIT",
    "public-domain": "LicenseRef-public-domain",
    "bsd-2-clause": "BSD-2-Clause",
    "bsd-3-clause": "BSD-3-Clause",
    "zlib": "Zlib",
    # JsonCpp's own name for "MIT, or public domain where that is recognised".
    "expat_or_publicdomain_or_dualexpatpd": "MIT OR LicenseRef-public-domain",
}
SPDX_WORD = re.compile(r"^[A-Za-z0-9][A-Za-z0-9.+-]*$")
GNU_LICENCE = re.compile(r"^(A?GPL|LGPL)-(\d+)(?:\.(\d+))?(\+?)$", re.I)
# Debian's copyright files of these source packages are prose, not machine-readable: the
# licence of the runtime libraries that the programs link from them.
PROSE_LICENCES = [
    (re.compile(r"^gcc(-\d+|-mingw-w64)$"), "GPL-3.0-or-later WITH GCC-exception-3.1"),
    (re.compile(r"^glibc$"), "LGPL-2.1-or-later"),
]


class Stop(Exception):
    pass


# --- Versions and names ------------------------------------------------------------------

def upstream(version):
    """The upstream part of a Debian version, without Debian's repack mark."""
    v = version.split(":", 1)[-1]
    if "-" in v:
        v = v.rsplit("-", 1)[0]
    return re.sub(r"[+~.](dfsg|ds|repack)\d*$", "", v)


def deb_purl(source, version):
    return f"pkg:deb/debian/{source}@{urllib.parse.quote(version, safe='.-_~')}?arch=source"


def product_version():
    text = open(os.path.join(ROOT, "CMakeLists.txt"), encoding="utf-8").read()
    m = re.search(r"^project\(Rigscout VERSION ([0-9.]+)", text, re.M)
    if not m:
        raise Stop("CMakeLists.txt: no project(Rigscout VERSION ...)")
    return m.group(1)


# --- Licences ----------------------------------------------------------------------------

def dep5_licence(text, pattern):
    """The License of the paragraph whose Files lists PATTERN; None when the file is not
    machine-readable (DEP-5) or no paragraph lists it."""
    paragraphs = [p for p in re.split(r"\n[ \t]*\n", text.strip()) if p.strip()]
    if not paragraphs or not re.match(r"Format:", paragraphs[0]):
        return None
    for para in paragraphs[1:]:
        fields, name = {}, None
        for line in para.splitlines():
            if line[:1] in (" ", "\t") and name:
                fields[name].append(line.strip())
            elif ":" in line:
                name, value = line.split(":", 1)
                name = name.strip().lower()
                fields[name] = [value.strip()]
        # License's first line is the short name; the lines after it, the text.
        if pattern in " ".join(fields.get("files", [])).split() and fields.get("license", [""])[0]:
            return fields["license"][0]
    return None


def debian_to_spdx(short, where):
    known = DEBIAN_LICENCES.get(short.strip().lower())
    if known:
        return known
    words = re.split(r"\s+(or|and)\s+", short.strip(), flags=re.I)
    out = []
    for i, word in enumerate(words):
        if i % 2:
            out.append(word.upper())
            continue
        key = word.lower()
        m = GNU_LICENCE.match(word)
        if key in DEBIAN_LICENCES and " " not in DEBIAN_LICENCES[key]:
            out.append(DEBIAN_LICENCES[key])
        elif m:
            family, major, minor, later = m.groups()
            out.append(f"{family.upper()}-{major}.{minor or '0'}-{'or-later' if later else 'only'}")
        elif SPDX_WORD.match(word) and not word.endswith("+"):
            out.append(word)
        else:
            raise Stop(f"{where}: no SPDX name for Debian's licence name '{word}' (in '{short}'); "
                       "add it to DEBIAN_LICENCES in scripts/sbom/make_bom.py")
    return " ".join(out)


def spdx_expression(text):
    """TEXT as an SPDX expression (operators upper-cased), or None when it is not one."""
    words = text.replace("(", " ( ").replace(")", " ) ").split()
    out, want_operand, depth = [], True, 0
    for w in words:
        if w in ("(", ")"):
            depth += 1 if w == "(" else -1
            if depth < 0:
                return None
            out.append(w)
        elif w.upper() in ("AND", "OR", "WITH"):
            if want_operand:
                return None
            out.append(w.upper())
            want_operand = True
        elif SPDX_WORD.match(w):
            if not want_operand:
                return None
            out.append(w)
            want_operand = False
        else:
            return None
    if want_operand or depth:
        return None
    return " ".join(out).replace("( ", "(").replace(" )", ")")


def licence_choice(expression):
    # A lone identifier goes in as an id, which the schema checks against SPDX's list.
    if SPDX_WORD.match(expression) and expression not in ("NONE", "NOASSERTION"):
        return [{"license": {"id": expression, "acknowledgement": "declared"}}]
    return [{"expression": expression, "acknowledgement": "declared"}]


def package_licence(package, source, pattern="*"):
    path = f"/usr/share/doc/{package.split(':')[0]}/copyright"
    try:
        text = open(path, encoding="utf-8", errors="replace").read()
    except OSError as e:
        raise Stop(f"{package}: cannot read its licence: {e}")
    short = dep5_licence(text, pattern)
    if short:
        return debian_to_spdx(short, path)
    for rule, expression in PROSE_LICENCES:
        if rule.match(source):
            return expression
    raise Stop(f"{path}: no licence for the files '{pattern}' of {package}")


# --- Debian packages ---------------------------------------------------------------------

def run(cmd):
    try:
        return subprocess.run(cmd, check=True, capture_output=True, text=True).stdout
    except (OSError, subprocess.CalledProcessError) as e:
        detail = getattr(e, "stderr", "") or str(e)
        raise Stop(f"{' '.join(cmd)}: {detail.strip()}")


def owner_of(path):
    """The installed package (with its architecture) that holds PATH."""
    tried = []
    for p in (path, os.path.realpath(path)):
        tried += [p, p[4:] if p.startswith("/usr/") else "/usr" + p]
    for p in dict.fromkeys(tried):
        r = subprocess.run(["dpkg-query", "-S", p], capture_output=True, text=True)
        for line in r.stdout.splitlines():
            if line.startswith("diversion by") or ": " not in line:
                continue
            owners, found = line.split(": ", 1)
            if found == p:
                return owners.split(",")[0].strip()
    raise Stop(f"no installed Debian package holds {path}")


def package_info(package):
    fmt = "${binary:Package}\t${Version}\t${source:Package}\t${source:Version}\t${db:Status-Status}"
    out = run(["dpkg-query", "-W", "-f", fmt + "\n", package]).splitlines()
    fields = out[0].split("\t") if out else []
    if len(fields) != 5 or fields[4] != "installed" or not fields[1] or not fields[3]:
        raise Stop(f"{package}: not installed, or dpkg knows no version of it or of its source")
    return {"package": fields[0], "version": fields[1], "source": fields[2], "source_version": fields[3]}


def debian_component(name, info, pattern="*", evidence=()):
    return {
        "type": "library",
        "bom-ref": name,
        "name": name,
        "version": upstream(info["version"]),
        "purl": deb_purl(info["source"], info["source_version"]),
        "licenses": licence_choice(package_licence(info["package"], info["source"], pattern)),
        "properties": [{"name": PROP + "debian-package", "value": f"{info['package']} {info['version']}"}]
        + [{"name": PROP + k, "value": v} for k, v in evidence],
    }


def rapidjson_component():
    info = package_info(owner_of(RAPIDJSON_HEADER))
    return debian_component("rapidjson", info, evidence=[("compiled-from", os.path.dirname(RAPIDJSON_HEADER))])


# --- Fonts -------------------------------------------------------------------------------

def font_names(path):
    """The Windows English (else Macintosh Roman) strings of a TrueType font's name table."""
    data = open(path, "rb").read()
    try:
        (count,) = struct.unpack(">H", data[4:6])
        tables = {}
        for i in range(count):
            tag, _, offset, length = struct.unpack(">4sIII", data[12 + 16 * i:28 + 16 * i])
            tables[tag] = (offset, length)
        base, _ = tables[b"name"]
        _, n, strings = struct.unpack(">HHH", data[base:base + 6])
        names = {}
        for i in range(n):
            platform, _, language, name_id, length, offset = struct.unpack(
                ">HHHHHH", data[base + 6 + 12 * i:base + 18 + 12 * i])
            raw = data[base + strings + offset:base + strings + offset + length]
            if platform == 3 and language == 0x409:
                names[name_id] = raw.decode("utf-16-be")
            elif platform == 1 and language == 0:
                names.setdefault(name_id, raw.decode("mac_roman"))
        return names
    except (struct.error, KeyError, UnicodeDecodeError) as e:
        raise Stop(f"{path}: not a readable TrueType font ({e})")


def font_component(path):
    names = font_names(path)
    rel = os.path.relpath(path, ROOT)
    version = re.sub(r"^Version\s+", "", names.get(5, "").split(";")[0].strip())
    if not version:
        raise Stop(f"{rel}: its name table records no version (name 5)")
    if not re.search(r"Open Font License,? Version 1\.1", names.get(13, "")):
        raise Stop(f"{rel}: its name table names no licence that this script knows (name 13)")
    origin, origin_source = FONT_ORIGIN
    c = {
        "type": "file",
        "bom-ref": "font:" + os.path.basename(path),
        "name": names.get(4) or os.path.basename(path),
        "version": version,
        "hashes": [{"alg": "SHA-256", "content": cdxlib.sha256_file(path)}],
        "licenses": licence_choice("OFL-1.1"),
        "copyright": names.get(0, ""),
        "description": names.get(10, ""),
        # make_fonts.py keeps the version of the Noto Sans it was made from; which Debian
        # revision shipped that is not recorded, so the origin's purl names no version.
        "pedigree": {
            "ancestors": [{"type": "file", "name": origin, "version": version,
                           "purl": f"pkg:deb/debian/{origin_source}?arch=source"}],
            "notes": f"Subset and renamed by tools/make_fonts.py; source file {rel}",
        },
    }
    return {k: v for k, v in c.items() if v != ""}


def font_components():
    paths = sorted(glob.glob(os.path.join(ROOT, FONTS)))
    if not paths:
        raise Stop(f"no fonts match {FONTS}")
    return [font_component(p) for p in paths]


# --- Shipped files -----------------------------------------------------------------------

def file_component(name, path):
    if not os.path.isfile(path):
        raise Stop(f"{name}: no such file {path}")
    c = {"type": "file", "bom-ref": "file:" + name, "name": name,
         "hashes": [{"alg": "SHA-256", "content": cdxlib.sha256_file(path)}]}
    if os.path.basename(name) in GUI_PROGRAMS:
        c["components"] = font_components()
    return c


def parse_pairs(pairs):
    files = []
    for pair in pairs:
        name, sep, path = pair.partition("=")
        if not sep or not name or not path:
            raise Stop(f"expected NAME=PATH, got '{pair}'")
        files.append((name, path))
    names = [n for n, _ in files]
    if len(set(names)) != len(names):
        raise Stop("a file name is given twice")
    return files


# --- Windows -----------------------------------------------------------------------------

def bundled_component(entry, parent, parent_version):
    ident = entry.get("Id") or entry.get("Name")
    if not ident:
        raise Stop(f"stack.json: a bundled entry of {parent} has neither Id nor Name")
    c = {"type": "library", "bom-ref": f"{parent}/{ident}", "name": entry.get("Name") or ident, "properties": []}
    if entry.get("Version"):
        c["version"] = entry["Version"]
    else:
        # Qt records no version for code it keeps in its own tree: it is that of the qtbase
        # it came with.
        c["version"] = parent_version
        c["properties"].append({"name": PROP + "version-from", "value": parent})
    expression = spdx_expression(entry.get("LicenseId") or "")
    if expression:
        c["licenses"] = licence_choice(expression)
    elif entry.get("License") or entry.get("LicenseId"):
        c["licenses"] = [{"license": {"name": entry.get("License") or entry["LicenseId"],
                                      "acknowledgement": "declared"}}]
    else:
        raise Stop(f"stack.json: bundled {ident} of {parent} records no licence")
    if entry.get("Copyright"):
        text = entry["Copyright"]
        c["copyright"] = "\n".join(text) if isinstance(text, list) else text
    if re.match(r"https?://\S+$", entry.get("Homepage") or ""):
        c["externalReferences"] = [{"type": "website", "url": entry["Homepage"]}]
    if not c["properties"]:
        del c["properties"]
    return c


def attribution_licences(part, folders):
    """Qt's own words on the licence of bundled code that the stack record leaves without
    one (public-domain code has a licence name and no SPDX id): read from the attribution
    files in the very source package the stack was built from, kept beside the cache."""
    cache = os.environ.get("XDG_CACHE_HOME") or os.path.expanduser("~/.cache")
    kept = os.path.join(cache, "rigscout", "sources",
                        f"{part['source_package']}_{re.sub(r'[~+:]', '_', part['version'])}")
    tarballs = [f for f in part.get("source_files", []) if ".orig.tar." in f["name"]]
    if len(tarballs) != 1:
        raise Stop(f"stack.json: part {part['part']} names no single upstream tarball")
    path = os.path.join(kept, tarballs[0]["name"])
    try:
        digest = cdxlib.sha256_file(path)
    except OSError as e:
        raise Stop(f"cannot read the kept source of {part['part']} for its bundled licences: {e}")
    if digest != tarballs[0]["sha256"]:
        raise Stop(f"{path} is not the source the stack was built from")
    wanted = {f.rstrip("/") + "/qt_attribution.json" for f in folders}
    found = {}
    with tarfile.open(path) as t:
        for member in t:
            inner = member.name.split("/", 1)[-1]
            if inner in wanted and member.isfile():
                data = json.loads(t.extractfile(member).read().decode("utf-8"), strict=False)
                for entry in data if isinstance(data, list) else [data]:
                    if entry.get("Id") and entry.get("License"):
                        found[entry["Id"]] = entry["License"]
    return found


def test_only(bundled_entry):
    folder = bundled_entry.get("Folder") or ""
    return folder == QT_TEST_FOLDER or folder.startswith(QT_TEST_FOLDER + "/")


def stack_components(stack_path, arch):
    try:
        stack = json.load(open(stack_path, encoding="utf-8"))
    except (OSError, ValueError) as e:
        raise Stop(f"cannot read the stack record {stack_path}: {e}")
    if stack.get("arch") != arch:
        raise Stop(f"{stack_path} records the {stack.get('arch')} stack, not {arch}")
    comps = []
    for part in stack.get("parts", []):
        name = part.get("part") or "?"
        for field in ("part", "source_package", "version", "upstream_version", "licence"):
            if not part.get(field):
                raise Stop(f"{stack_path}: part {name} records no {field}")
        version = upstream(part["upstream_version"])
        c = {
            "type": "library",
            "bom-ref": name,
            "name": name,
            "version": version,
            "purl": deb_purl(part["source_package"], part["version"]),
            "licenses": licence_choice(debian_to_spdx(part["licence"], f"{stack_path}: part {name}")),
            "properties": [{"name": PROP + "debian-source-file", "value": f"{f['sha256']}  {f['name']}"}
                           for f in part.get("source_files", [])],
        }
        bundled = [e for e in part.get("bundled") or [] if not test_only(e)]
        unlicensed = [e for e in bundled if not e.get("LicenseId") and not e.get("License") and e.get("Folder")]
        if unlicensed:
            named = attribution_licences(part, {e["Folder"] for e in unlicensed})
            bundled = [dict(e, License=named[e["Id"]]) if e in unlicensed and e.get("Id") in named else e
                       for e in bundled]
        if bundled:
            c["components"] = [bundled_component(e, name, version) for e in bundled]
        comps.append(c)
    if not comps:
        raise Stop(f"{stack_path}: no parts")
    return comps


def windows_compiler(arch):
    path = os.path.join(ROOT, "cmake", "toolchains", f"mingw-w64-{arch}.cmake")
    try:
        m = re.search(r"^set\(CMAKE_CXX_COMPILER\s+(\S+)\)", open(path, encoding="utf-8").read(), re.M)
    except OSError:
        m = None
    if not m:
        raise Stop(f"no C++ compiler named in {path}")
    return m.group(1)


def windows_runtime_components(arch):
    cxx = windows_compiler(arch)
    comps = []
    for name, library, pattern in WINDOWS_RUNTIME:
        path = run([cxx, f"-print-file-name={library}"]).strip()
        if not os.path.isabs(path) or not os.path.isfile(path):
            raise Stop(f"{cxx} finds no {library}; run scripts/deps.sh windows")
        info = package_info(owner_of(path))
        comps.append(debian_component(name, info, pattern, [("linked-from", os.path.normpath(path))]))
    return comps


def windows_bill(args):
    files = [(f"{args.name}/{n}", p) for n, p in parse_pairs(args.files)]
    if not files:
        raise Stop("no shipped files given")
    third = stack_components(args.stack, args.arch) + windows_runtime_components(args.arch) + [rapidjson_component()]
    return third, [file_component(n, p) for n, p in files]


# --- Debian package ----------------------------------------------------------------------

def elf_header(path):
    with open(path, "rb") as f:
        head = f.read(20)
    if len(head) < 20 or head[:4] != b"\x7fELF":
        return None
    order = "<" if head[5] == 1 else ">"
    return head[4], head[5], struct.unpack(order + "H", head[18:20])[0]


def linked_libraries(path):
    return [line.split()[1] for line in run(["objdump", "-p", path]).splitlines()
            if line.split()[:1] == ["NEEDED"]]


def library_cache():
    cache = {}
    for line in run(["ldconfig", "-p"]).splitlines():
        m = re.match(r"^\s*(\S+) \(.*\) => (\S+)$", line)
        if m:
            cache.setdefault(m.group(1), []).append(m.group(2))
    return cache


def deb_bill(args):
    root = os.path.abspath(args.root)
    out = os.path.realpath(args.out)
    files = []
    for folder, dirs, names in os.walk(root):
        dirs.sort()
        for n in sorted(names):
            path = os.path.join(folder, n)
            # Symbolic links carry no content of their own; the bill never lists itself.
            if os.path.islink(path) or not os.path.isfile(path) or os.path.realpath(path) == out:
                continue
            files.append(("/" + os.path.relpath(path, root), path))
    if not files:
        raise Stop(f"no files under {root}")
    cache = library_cache()
    linked = {}  # package -> [(soname, program)]
    for name, path in files:
        header = elf_header(path)
        if not header:
            continue
        for soname in linked_libraries(path):
            found = [p for p in cache.get(soname, []) if elf_header(p) == header]
            if not found:
                raise Stop(f"{name} links {soname}, which the system's library cache does not hold")
            linked.setdefault(owner_of(found[0]), []).append((soname, name))
    if not linked:
        raise Stop(f"no program under {root} links a shared library")
    third = [rapidjson_component()]
    for package, uses in linked.items():
        info = package_info(package)
        evidence = sorted({("linked-as", f"{soname} by {program}") for soname, program in uses})
        third.append(debian_component(package.split(":")[0], info, evidence=evidence))
    return third, [file_component(n, p) for n, p in files]


# --- The document ------------------------------------------------------------------------

def sort_key(c):
    return (c["type"], c["name"].lower(), c.get("version", ""), c["bom-ref"])


def tidy(components):
    for c in components:
        if "properties" in c:
            c["properties"].sort(key=lambda p: (p["name"], p.get("value", "")))
        if "components" in c:
            c["components"] = tidy(c["components"])
    return sorted(components, key=sort_key)


def document(third, files, epoch):
    product = {
        "type": "application",
        "bom-ref": "rigscout",
        "name": "Rigscout",
        "version": product_version(),
        "licenses": licence_choice(debian_to_spdx(
            dep5_licence(open(os.path.join(ROOT, "packaging", "copyright.in"), encoding="utf-8").read(), "*")
            or "", "packaging/copyright.in")),
    }
    components = tidy(third + files)
    refs = [c["bom-ref"] for c in cdxlib.walk_components(components)] + [product["bom-ref"]]
    twice = sorted({r for r in refs if refs.count(r) > 1})
    if twice:
        raise Stop(f"two components share the reference {', '.join(twice)}")
    stamp = datetime.datetime.fromtimestamp(epoch, datetime.timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ")
    doc = {
        "$schema": cdxlib.SCHEMA_URL,
        "bomFormat": "CycloneDX",
        "specVersion": cdxlib.SPEC_VERSION,
        "version": 1,
        "metadata": {"timestamp": stamp, "lifecycles": [{"phase": "build"}], "component": product},
        "components": components,
        "dependencies": [{"ref": product["bom-ref"],
                          "dependsOn": sorted(c["bom-ref"] for c in third)}],
    }
    doc["serialNumber"] = cdxlib.serial_number(doc)
    return doc


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    sub = parser.add_subparsers(dest="kind", required=True)
    win = sub.add_parser("windows", help="the bill of a Windows zip")
    win.add_argument("--stack", required=True, help="stack.json of the Windows stack the programs were built on")
    win.add_argument("--arch", required=True, choices=["i686", "x86_64"])
    win.add_argument("--name", required=True, help="the folder inside the zip (make_zip.py's FOLDER_NAME)")
    win.add_argument("files", nargs="*", metavar="NAME=PATH")
    deb = sub.add_parser("deb", help="the bill of the Debian package")
    deb.add_argument("--root", required=True, help="the package's staged install")
    for p in (win, deb):
        p.add_argument("--epoch", type=int, default=None, help="fixed time (default: SOURCE_DATE_EPOCH)")
        p.add_argument("--out", required=True, help="the bill to write (*.cdx.json)")
    args = parser.parse_args()
    try:
        epoch = args.epoch
        if epoch is None:
            if not os.environ.get("SOURCE_DATE_EPOCH", "").isdigit():
                raise Stop("no --epoch and no SOURCE_DATE_EPOCH")
            epoch = int(os.environ["SOURCE_DATE_EPOCH"])
        if not args.out.endswith(".cdx.json"):
            raise Stop(f"{args.out}: a bill's name ends in .cdx.json")
        third, files = windows_bill(args) if args.kind == "windows" else deb_bill(args)
        text = cdxlib.dumps(document(third, files, epoch))
    except Stop as e:
        print(f"make_bom: {e}", file=sys.stderr)
        return 1
    tmp = args.out + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(tmp, args.out)
    return 0


if __name__ == "__main__":
    sys.exit(main())
