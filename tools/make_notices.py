#!/usr/bin/python3
"""Writes THIRD-PARTY-NOTICES.txt at the repository root.

Every licence text comes from this machine: the machine-readable copyright files of
the Debian packages the programs are built from (/usr/share/doc/<package>/copyright)
and /usr/share/common-licenses, so nothing is retyped. Run it again after the
libraries or the list below change (scripts/deps.sh build installs the packages):

    /usr/bin/python3 tools/make_notices.py
"""
import os
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "THIRD-PARTY-NOTICES.txt")
DOC = "/usr/share/doc"
COMMON = "/usr/share/common-licenses"
RULE = "=" * 78


def paragraphs(package):
    """The paragraphs of a DEP-5 copyright file, each a dict of field -> (first line, body lines)."""
    path = os.path.join(DOC, package, "copyright")
    with open(path, encoding="utf-8") as f:
        text = f.read()
    result = []
    for block in text.split("\n\n"):
        fields, name = {}, None
        for line in block.splitlines():
            if line[:1] in (" ", "\t") and name:
                fields[name][1].append(line)
            elif ":" in line:
                name, value = line.split(":", 1)
                fields[name] = (value.strip(), [])
        if fields:
            result.append(fields)
    return result


def unfold(lines):
    """Continuation lines of a field as plain text: one blank removed, "." as an empty line."""
    out = []
    for line in lines:
        line = line[1:] if line.startswith(" ") else line.lstrip("\t")
        out.append("" if line.strip() == "." else line)
    return "\n".join(out).rstrip() + "\n"


def notice(package, files_pattern):
    """Copyright lines and licence text of the Files paragraph that lists files_pattern."""
    paras = paragraphs(package)
    for p in paras:
        listed = [p["Files"][0]] + [l.strip() for l in p["Files"][1]] if "Files" in p else []
        if files_pattern in listed:
            break
    else:
        sys.exit(f"{package}: no Files paragraph for {files_pattern}")
    first, rest = p["Copyright"]
    holders = "\n".join(["Copyright " + first] + ["Copyright " + l.strip() for l in rest])
    licence, body = p["License"]
    if not body:
        for q in paras:
            if "Files" not in q and q.get("License", ("", []))[0] == licence and q["License"][1]:
                body = q["License"][1]
                break
    return holders, licence, unfold(body) if body else None


def common(name):
    with open(os.path.join(COMMON, name), encoding="utf-8") as f:
        return f.read().rstrip() + "\n"


def section(title, text):
    return f"{RULE}\n{title}\n{RULE}\n\n{text.rstrip()}\n\n"


def library(title, what, package, pattern, fallback=None):
    holders, licence, body = notice(package, pattern)
    if body is None:
        body = common(fallback)
    return section(title, f"{what}\n\n{holders}\n\nLicence ({licence}, from /usr/share/doc/{package}/copyright):\n\n{body}")


INTRO = """\
Third-party notices for Rigscout (rigscoutgui and rigscout)

Rigscout itself is under the MIT licence (LICENSE). The programs ship with, or are
built from, the third-party parts below. On Debian the programs link the system's
shared libraries, which the package depends on; the Windows programs carry the same
libraries linked in statically, together with the parts of Qt and of the compiler
runtime listed in the last sections.

Contents
  1. Fonts: Halvex Sans (SIL Open Font License 1.1)
  2. Images
  3. Qt 5 (GNU LGPL 3.0), with how to rebuild and relink the programs
  4. OpenSSL (Apache License 2.0)
  5. curl (curl licence)
  6. JsonCpp (MIT or public domain)
  7. RapidJSON (MIT)
  8. Windows programs only: parts built into the static Qt
  9. Windows programs only: the mingw-w64 thread library
 10. Licence texts: GNU LGPL 3.0, GNU GPL 3.0, Apache License 2.0

"""

IMAGES = """\
Every image of the programs and of the saved results page (verdict symbols, window and
row controls, the Halvex mark and word mark, the application icon in all its sizes) is
drawn by the project's own scripts, tools/make_images.py and tools/make_icons.py, and is
under the project's MIT licence (LICENSE). No third-party image is included.
"""

QT = """\
Qt 5 (qtbase: QtCore, QtGui, QtWidgets, and QtDBus on Linux), version 5.15.
Copyright (C) The Qt Company Ltd. and other contributors.
Source: the Debian source package qtbase-opensource-src (apt-get source qtbase-opensource-src).

Qt is used under the GNU Lesser General Public License version 3 (section 10; it
builds on the GNU General Public License version 3, also in section 10).

Replacing Qt in the Debian package: rigscoutgui links Qt's shared libraries
(libQt5Core.so.5, libQt5Gui.so.5, libQt5Widgets.so.5, libQt5DBus.so.5) dynamically. Put
a modified build of those libraries in place of the system's (or point LD_LIBRARY_PATH
at it) and the program uses it.

Rebuilding and relinking the Windows programs: they link Qt statically. The complete
source of Rigscout, with the scripts that build it, is in its repository; on Debian 12:

    scripts/windows.sh deps    builds the Windows libraries, Qt's qtbase among them,
                               from Debian's source packages into a cache folder
                               (scripts/windows/stack.sh; --path ARCH prints it)
    scripts/windows.sh         builds and links the Windows programs against that cache

To relink with a modified Qt, change the Qt source (or build your own qtbase with the
same configure options, listed in scripts/windows/stack.sh) and install it into the
cache's qt folder, then run scripts/windows.sh again: the programs are linked anew
against your Qt.
"""


def main():
    with open(os.path.join(ROOT, "ui", "resources", "HalvexSans-OFL.txt"), encoding="utf-8") as f:
        ofl = f.read()
    parts = [INTRO]
    parts.append(section("1. Fonts: Halvex Sans (SIL Open Font License 1.1)", ofl))
    parts.append(section("2. Images", IMAGES))
    parts.append(section("3. Qt 5 (GNU LGPL 3.0)", QT))
    parts.append(library("4. OpenSSL (Apache License 2.0)",
                         "OpenSSL 3 (libssl, libcrypto): the TLS of every request.\n"
                         "The Apache License 2.0 text is in section 10.",
                         "libssl3", "*"))
    parts.append(library("5. curl (curl licence)", "libcurl: the HTTPS transfers.", "libcurl4", "*"))
    parts.append(library("6. JsonCpp (MIT or public domain)",
                         "JsonCpp: the requirements database and the results JSON.", "libjsoncpp25", "*"))
    parts.append(library("7. RapidJSON (MIT)", "RapidJSON (headers): the mock machine files.", "rapidjson-dev", "*"))

    qt_parts = [
        ("double-conversion", "src/3rdparty/double-conversion/*"),
        ("PCRE2", "src/3rdparty/pcre2/src/*"),
        ("PCRE2 just-in-time compiler (sljit)", "src/3rdparty/pcre2/src/sljit/*"),
        ("HarfBuzz", "src/3rdparty/harfbuzz-ng/*"),
        ("libpng", "src/3rdparty/libpng/*.c"),
        ("md4c", "src/3rdparty/md4c/*"),
        ("TinyCBOR", "src/3rdparty/tinycbor/*"),
        ("Easing equations", "src/3rdparty/easing/*"),
        ("SHA-3", "src/3rdparty/sha3/*"),
        ("RFC 6234 hashes", "src/3rdparty/rfc6234/*"),
    ]
    text = ("The static Qt of the Windows programs carries these bundled libraries (from\n"
            "/usr/share/doc/libqt5core5a/copyright), and zlib (from /usr/share/doc/zlib1g/copyright).\n\n")
    for name, pattern in qt_parts:
        holders, licence, body = notice("libqt5core5a", pattern)
        if body is None:
            body = common(licence)
        text += f"--- {name} ({licence})\n\n{holders}\n\n{body}\n"
    holders, licence, body = notice("zlib1g", "*")
    text += f"--- zlib ({licence})\n\n{holders}\n\n{body}\n"
    parts.append(section("8. Windows programs only: parts built into the static Qt", text))

    holders, licence, body = notice("mingw-w64-common", "mingw-w64-libraries/winpthreads/*")
    parts.append(section("9. Windows programs only: the mingw-w64 thread library",
                         "winpthreads, linked statically with the C++ runtime (the GCC runtime itself is\n"
                         "under the GCC Runtime Library Exception, which asks for no notice).\n\n"
                         f"{holders}\n\nLicence ({licence}, from /usr/share/doc/mingw-w64-common/copyright):\n\n{body}"))

    parts.append(section("10. Licence texts", "--- GNU Lesser General Public License version 3\n\n" + common("LGPL-3")
                         + "\n--- GNU General Public License version 3\n\n" + common("GPL-3")
                         + "\n--- Apache License 2.0\n\n" + common("Apache-2.0")))
    with open(OUT, "w", encoding="utf-8") as f:
        f.write("".join(parts).rstrip() + "\n")
    print(OUT)


if __name__ == "__main__":
    main()
