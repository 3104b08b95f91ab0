#!/usr/bin/env python3
"""Builds the Windows Installer package of one architecture with wixl, from
packaging/windows/Rigscout.wxs and the files of the zip, staged as the zip holds them:

  make_msi.py --arch x86|x64 --version 1.0.0.514619 --files DIR --out OUT.msi

DIR must hold exactly the files the package installs (the programs, README.txt, the
licences, one *.cdx.json bill of materials, policy/Rigscout.admx and
policy/en-US/Rigscout.adml): a file of the zip the package would leave out, or one it
names that is missing, stops the build.

The package's bytes depend only on its inputs. wixl writes a random package code and the
current time into the summary information; both are replaced in place afterwards, the
time by SOURCE_DATE_EPOCH and the package code by a name-based UUID of the package's
contents. The product code is a name-based UUID of the architecture and version (a new
one for every version, as a major upgrade needs), the component codes of the
architecture and component (the same in every version, as Windows Installer's component
rules want), and the files in the cabinet carry SOURCE_DATE_EPOCH as their time.

Windows Installer compares only three version fields, the second at most 255 and the
third at most 65535, and ignores a fourth: the tool's version MAJOR.MINOR.PATCH.BUILD is
installed as MAJOR.(BUILD >> 16).(BUILD & 0xFFFF) (1.0.0.514619 as 1.7.55867). The
build number orders releases, as it does for the update check; the full version is shown
in Programs and Features' comments.
"""

import argparse
import hashlib
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import uuid

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
WXS = os.path.join(ROOT, "packaging", "windows", "Rigscout.wxs")
ICON = os.path.join(ROOT, "app", "windows", "rigscout.ico")
# Names every GUID of the package; never change it, or component codes change with it.
NAMESPACE = uuid.UUID("5a0e3c1e-8f0b-4f53-9d4e-6b1f3d2c7a90")
# What wixl cannot write from the source: each policy value's component is installed only
# when its property is given. Uninstalling gives it too (kept under the product's key, see
# the source): Wine weighs a component's condition when removing it as well, Windows
# Installer only when installing.
CONDITIONS = {
    "PolicyReportDir": "REPORTDIR",
    "PolicyUpdateCheck": "UPDATECHECK",
    "PolicyTelemetry": "TELEMETRY",
    "PolicyDatabaseFile": "DATABASEFILE",
}
# wixl writes every string as REG_SZ; the report folder is REG_EXPAND_SZ, as Group Policy
# writes it, so that %COMPUTERNAME% and the like expand either way.
POLICY_KEY = r"Software\Policies\Halvex\Rigscout"
EXPANDABLE = ("ReportDir", "#%[REPORTDIR]")
# The Start-menu shortcut points at the program itself: wixl makes every shortcut an
# advertised one, whose start checks (and repairs) the whole feature first.
SHORTCUT = ("StartMenuGui", "[#rigscoutgui.exe]")


class Stop(Exception):
    pass


def product_version(version):
    m = re.fullmatch(r"(\d+)\.(\d+)\.(\d+)\.(\d+)", version)
    if not m:
        raise Stop(f"version {version!r} is not MAJOR.MINOR.PATCH.BUILD")
    major, build = int(m.group(1)), int(m.group(4))
    if major > 255 or build >= 1 << 24:
        raise Stop(f"version {version}: Windows Installer's fields hold a major version up to 255"
                   f" and a build number below {1 << 24}")
    return f"{major}.{build >> 16}.{build & 0xFFFF}"


def guid(name):
    return str(uuid.uuid5(NAMESPACE, name)).upper()


# --- The summary information, rewritten in place ------------------------------------------
# An MSI is a compound file; its summary stream is a property set. Only fixed-size values
# are replaced, so no sector moves: the file keeps wixl's layout byte for byte otherwise.

FREE = 0xFFFFFFFA  # sector numbers from here on are markers, not sectors
PID_REVNUMBER, PID_CREATE_DTM, PID_LASTSAVE_DTM = 9, 12, 13
VT_LPSTR, VT_FILETIME = 0x1E, 0x40


def summary_offsets(data):
    """File offsets of the bytes of the "\\005SummaryInformation" stream, in order."""
    if data[:8] != bytes.fromhex("d0cf11e0a1b11ae1"):
        raise Stop("not a compound file")
    shift, mini_shift = struct.unpack_from("<HH", data, 30)
    size, mini_size = 1 << shift, 1 << mini_shift
    (n_fat, dir_start, _, cutoff, minifat_start, _, difat_start, n_difat) = struct.unpack_from("<8I", data, 44)

    def at(sector):  # the header fills sector -1
        return (sector + 1) * size

    def words(sector):
        return struct.unpack_from(f"<{size // 4}I", data, at(sector))

    fat_sectors = list(struct.unpack_from("<109I", data, 76))
    sector = difat_start
    for _ in range(n_difat):
        more = words(sector)
        fat_sectors += more[:-1]
        sector = more[-1]
    fat = [w for s in fat_sectors[:n_fat] for w in words(s)]

    def chain(start, table):
        out, seen = [], set()
        while start < FREE:
            if start in seen or start >= len(table):
                raise Stop("a broken sector chain")
            seen.add(start)
            out.append(start)
            start = table[start]
        return out

    entries = b"".join(data[at(s):at(s) + size] for s in chain(dir_start, fat))
    found = root = None
    for i in range(len(entries) // 128):
        e = entries[i * 128:(i + 1) * 128]
        length = struct.unpack_from("<H", e, 64)[0]
        name = e[:max(length - 2, 0)].decode("utf-16-le", "replace")
        start, stream_size = struct.unpack_from("<IQ", e, 116)
        if e[66] == 5:
            root = (start, stream_size)
        elif e[66] == 2 and name == "\x05SummaryInformation":
            found = (start, stream_size)
    if not found or not root:
        raise Stop("no summary information stream")
    start, stream_size = found
    if stream_size >= cutoff:
        offsets = [at(s) + k for s in chain(start, fat) for k in range(size)]
    else:
        minifat = [w for s in chain(minifat_start, fat) for w in words(s)]
        holder = [at(s) + k for s in chain(root[0], fat) for k in range(size)]
        offsets = [holder[m * mini_size + k] for m in chain(start, minifat) for k in range(mini_size)]
    return offsets[:stream_size]


def fix_summary(path, package_code_of, epoch):
    """Sets the summary's times to epoch and its package code to package_code_of(bytes
    of the file with the code zeroed)."""
    data = bytearray(open(path, "rb").read())
    offsets = summary_offsets(bytes(data))
    stream = bytearray(data[o] for o in offsets)
    (section,) = struct.unpack_from("<I", stream, 44)
    count = struct.unpack_from("<I", stream, section + 4)[0]
    where = {}
    for i in range(count):
        pid, offset = struct.unpack_from("<II", stream, section + 8 + 8 * i)
        where[pid] = section + offset
    missing = {PID_REVNUMBER, PID_CREATE_DTM, PID_LASTSAVE_DTM} - set(where)
    if missing:
        raise Stop(f"the summary information lacks properties {sorted(missing)}")
    stamp = struct.pack("<Q", (epoch + 11644473600) * 10_000_000)  # 100 ns since 1601
    for pid in (PID_CREATE_DTM, PID_LASTSAVE_DTM):
        if struct.unpack_from("<I", stream, where[pid])[0] != VT_FILETIME:
            raise Stop(f"summary property {pid} is not a time")
        stream[where[pid] + 4:where[pid] + 12] = stamp
    o = where[PID_REVNUMBER]
    kind, length = struct.unpack_from("<II", stream, o)
    if kind != VT_LPSTR or length != 39:
        raise Stop("the summary's package code is not a {GUID}")

    def write_code(code):
        stream[o + 8:o + 8 + 38] = ("{" + code + "}").encode("ascii")
        for k, b in zip(offsets, stream):
            data[k] = b

    write_code("00000000-0000-0000-0000-000000000000")
    code = package_code_of(bytes(data))
    write_code(code)
    with open(path, "wb") as f:
        f.write(data)
    return code


# --- The package ---------------------------------------------------------------------------

def run(cmd, what, cwd=None):
    done = subprocess.run(cmd, capture_output=True, text=True, cwd=cwd)
    said = [line for line in (done.stdout + done.stderr).splitlines()
            # wixl's note on Advertise="no", which it ignores; SHORTCUT puts it right.
            if line.strip() and not line.endswith("unimplemented")]
    if done.returncode != 0:
        raise Stop(f"{what} failed: " + " / ".join(said[-5:]))
    return done.stdout


def shipped(folder):
    names = set()
    for here, dirs, files in os.walk(folder):
        dirs.sort()
        for n in files:
            names.add(os.path.relpath(os.path.join(here, n), folder).replace(os.sep, "/"))
    return names


def table(msi, name):
    rows = run(["msiinfo", "export", msi, name], f"msiinfo export {name}").splitlines()[3:]
    return [r.split("\t") for r in rows if r]


def build(args):
    version = product_version(args.version)
    epoch = int(os.environ.get("SOURCE_DATE_EPOCH", "315532800"))
    files = os.path.abspath(args.files)
    bills = sorted(n for n in shipped(files) if "/" not in n and n.endswith(".cdx.json"))
    if len(bills) != 1:
        raise Stop(f"{files} must hold one bill of materials (*.cdx.json), holds {len(bills)}")
    source = open(WXS, encoding="utf-8").read()
    named = {s.replace("$(var.Bill)", bills[0]) for s in re.findall(r'Source="\$\(var\.Files\)/([^"]+)"', source)}
    have = shipped(files)
    wxs = os.path.relpath(WXS, ROOT)
    faults = [f"{files}/{n} is not in {wxs}: the package would leave out a file of the zip" for n in sorted(have - named)]
    faults += [f"{files} lacks {n}, which {wxs} installs" for n in sorted(named - have)]
    if faults:
        raise Stop("; ".join(faults))

    defines = {
        "Arch": args.arch,
        "ProductVersion": version,
        "ToolVersion": args.version,
        "ProductCode": guid(f"product/{args.arch}/{args.version}"),
        "Bill": bills[0],
        # wixl finds sources only by paths relative to where it runs: the work folder.
        "Icon": "rigscout.ico",
    }
    for component in sorted(set(re.findall(r"\$\(var\.Guid_(\w+)\)", source))):
        defines[f"Guid_{component}"] = guid(f"component/{args.arch}/{component}")

    out = os.path.abspath(args.out)
    with tempfile.TemporaryDirectory(dir=os.path.dirname(out) or ".") as work:
        # The cabinet records each file's time: the staged copies carry the epoch's.
        staged = os.path.join(work, "files")
        shutil.copytree(files, staged)
        for n in named:
            os.utime(os.path.join(staged, n), (epoch, epoch))
        shutil.copyfile(ICON, os.path.join(work, "rigscout.ico"))
        defines["Files"] = "files"
        msi = os.path.join(work, "package.msi")
        cmd = ["wixl", "-a", args.arch, "-o", msi]
        for k, v in sorted(defines.items()):
            cmd += ["-D", f"{k}={v}"]
        run(cmd + [WXS], "wixl", cwd=work)

        secure = dict(r[:2] for r in table(msi, "Property")).get("SecureCustomProperties", "")
        secure = ";".join([p for p in secure.split(";") if p] + sorted(CONDITIONS.values()))
        queries = [f"UPDATE `Component` SET `Condition` = '{c}' WHERE `Component` = '{k}'" for k, c in CONDITIONS.items()]
        queries.append(f"UPDATE `Registry` SET `Value` = '{EXPANDABLE[1]}'"
                       f" WHERE `Key` = '{POLICY_KEY}' AND `Name` = '{EXPANDABLE[0]}'")
        queries.append(f"UPDATE `Shortcut` SET `Target` = '{SHORTCUT[1]}' WHERE `Shortcut` = '{SHORTCUT[0]}'")
        # Passed to the installation's elevated part even when a user starts it.
        queries.append(f"UPDATE `Property` SET `Value` = '{secure}' WHERE `Property` = 'SecureCustomProperties'")
        cmd = ["msibuild", msi]
        for q in queries:
            cmd += ["-q", q]
        run(cmd, "msibuild")
        # msibuild says nothing when an UPDATE finds no row: read every change back.
        conditions = {r[0]: r[4] for r in table(msi, "Component")}
        for k, c in CONDITIONS.items():
            if conditions.get(k) != c:
                raise Stop(f"component {k} has no condition {c} (is it still in {os.path.relpath(WXS, ROOT)}?)")
        if {(r[2], r[3]): r[4] for r in table(msi, "Registry")}.get((POLICY_KEY, EXPANDABLE[0])) != EXPANDABLE[1]:
            raise Stop(f"the registry value {EXPANDABLE[0]} is not written as {EXPANDABLE[1]}")
        if {r[0]: r[4] for r in table(msi, "Shortcut")}.get(SHORTCUT[0]) != SHORTCUT[1]:
            raise Stop(f"shortcut {SHORTCUT[0]} does not point at {SHORTCUT[1]}")
        if dict(r[:2] for r in table(msi, "Property")).get("SecureCustomProperties") != secure:
            raise Stop("the secure properties were not set")

        code = fix_summary(msi, lambda data: guid("package/" + hashlib.sha256(data).hexdigest()), epoch)
        os.replace(msi, out)
    print(f"{os.path.basename(out)}: product {defines['ProductCode']}, version {version}, package {code}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--arch", required=True, choices=["x86", "x64"])
    parser.add_argument("--version", required=True, help="the tool's version, MAJOR.MINOR.PATCH.BUILD")
    parser.add_argument("--files", required=True, help="the files to install, laid out as in the zip")
    parser.add_argument("--out", required=True, help="the package to write (*.msi)")
    args = parser.parse_args()
    try:
        build(args)
    except Stop as e:
        print(f"make_msi.py: {e}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
