#!/usr/bin/env python3
"""Builds the Windows Installer package of one architecture with wixl, from
packaging/windows/Rigscout.wxs and the files of the zip, staged as the zip holds them:

  make_msi.py --arch x86|x64 --version 1.0.0.514619 --files DIR --out OUT.msi
  make_msi.py --check-source      (only the source against the policy table; no wixl needed)

DIR must hold exactly the files the package installs (the programs, README.txt, the
licences, one *.cdx.json bill of materials, policy/Rigscout.admx,
policy/en-US/Rigscout.adml, the two inventory/*.mof files and the discovery script of
Intune's custom compliance, Rigscout-Compliance.ps1): a file of the zip the package would
leave out, or one it names that is missing, stops the build.

The policy values it writes and the properties that give them are checked against
deploy/PolicyValues.tsv, where the programs' own table is made from, in the source
before wixl runs and in the package's tables after. Both architectures carry one upgrade
code, so either replaces the other; the local queue folder gets its permissions from a
MsiLockPermissionsEx table, which wixl cannot write.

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
import xml.etree.ElementTree as ET

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "packaging", "windows"))
import policy_table  # noqa: E402  (found through the path just set)

WXS = os.path.join(ROOT, "packaging", "windows", "Rigscout.wxs")
WIX = "{http://schemas.microsoft.com/wix/2006/wi}"
ICON = os.path.join(ROOT, "app", "windows", "rigscout.ico")
# Names every GUID of the package; never change it, or component codes change with it.
NAMESPACE = uuid.UUID("5a0e3c1e-8f0b-4f53-9d4e-6b1f3d2c7a90")
POLICY_KEY, POLICY_VALUES = policy_table.read()
# What wixl cannot write from the source: each policy value's component is installed only
# when its property is given. Uninstalling gives it too (kept under the product's key, see
# the source): Wine weighs a component's condition when removing it as well, Windows
# Installer only when installing.
CONDITIONS = {f"Policy{v.name}": v.prop for v in POLICY_VALUES}
# How the Registry table writes each type. wixl writes every string as REG_SZ; the report
# folder is REG_EXPAND_SZ, as Group Policy writes it, so that %COMPUTERNAME% and the like
# expand either way.
REGISTRY_FORM = {"REG_SZ": "[{}]", "REG_EXPAND_SZ": "#%[{}]", "REG_DWORD": "#[{}]"}
WXS_TYPE = {"path": "string", "switch": "integer"}
# Where the package keeps the values given; the key above it holds what the programs
# write themselves (the highest database serial taken), which outlives the package.
KEPT_KEY = r"Software\Halvex\Rigscout\Installer"
# The local queue: owner Administrators; SYSTEM and Administrators full control, to the
# files in it too; nothing inherited. The programs give the same descriptor to the folder
# when a privileged run makes it itself.
QUEUE_DIR = "QUEUEDIR"
QUEUE_SDDL = "O:BAD:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)"
# msidbUpgradeAttributes: MigrateFeatures, VersionMaxInclusive. wixl ignores
# AllowSameVersionUpgrades: without the latter, the other architecture's package of the
# same version would stay beside this one.
UPGRADE_ATTRIBUTES = 1 | 512
# The Start-menu shortcut points at the program itself: wixl makes every shortcut an
# advertised one, whose start checks (and repairs) the whole feature first.
SHORTCUT = ("StartMenuGui", "[#rigscoutgui.exe]")
# The checker's Application log source, written with the checker's component so that it
# goes with the program; its texts are the checker's message table.
EVENT_KEY = r"SYSTEM\CurrentControlSet\Services\EventLog\Application\Rigscout"
EVENT_COMPONENT = "Checker"
EVENT_VALUES = {"EventMessageFile": ("string", "[#rigscout.exe]", "[#rigscout.exe]"),
                "TypesSupported": ("integer", "7", "#7")}  # the source's type, value, the Registry table's value


class Stop(Exception):
    pass


def check_source(source):
    """Faults of the source against the policy table: a value it writes that the programs
    do not read, one it leaves out, or one written in another form or by another property."""
    root = ET.fromstring(source)
    faults = []
    wxs = os.path.relpath(WXS, ROOT)
    table = os.path.relpath(policy_table.TABLE, ROOT)
    components = {c.get("Id"): c for c in root.iter(WIX + "Component")}
    for e in root.iter(WIX + "RegistryValue"):
        if e.get("Key") == POLICY_KEY and e.get("Name") not in {v.name for v in POLICY_VALUES}:
            faults.append(f"{wxs} writes the policy value {e.get('Name')}, which {table} does not hold")
    conditions = {(c.text or "").strip() for c in root.iter(WIX + "Condition")}
    properties = {p.get("Id") for p in root.iter(WIX + "Property")}
    for v in POLICY_VALUES:
        component = components.get(f"Policy{v.name}")
        written = [e for e in (component.iter(WIX + "RegistryValue") if component is not None else [])
                   if e.get("Key") == POLICY_KEY and e.get("Name") == v.name]
        if len(written) != 1:
            faults.append(f"{wxs}: no component Policy{v.name} writes {v.name} under {POLICY_KEY} once")
            continue
        e = written[0]
        want = {"Root": "HKLM", "Type": WXS_TYPE[v.kind], "Value": f"[{v.prop}]"}
        for attr, value in want.items():
            if e.get(attr) != value:
                faults.append(f"{wxs}: {v.name} has {attr}={e.get(attr)!r}, not {value!r} as {table} says")
        if f"KEPT_{v.prop}" not in properties:
            faults.append(f"{wxs}: no KEPT_{v.prop}: {v.prop} would not be kept for a later package")
        refusal = f'NOT {v.prop} OR {v.prop} = "0" OR {v.prop} = "1"'
        if v.kind == "switch" and refusal not in conditions:
            faults.append(f"{wxs}: no launch condition {refusal}")
    checker = components.get(EVENT_COMPONENT)
    events = {e.get("Name"): (e.get("Type"), e.get("Value")) for e in
              (checker.iter(WIX + "RegistryValue") if checker is not None else [])
              if e.get("Root") == "HKLM" and e.get("Key") == EVENT_KEY}
    want = {name: form[:2] for name, form in EVENT_VALUES.items()}
    if events != want:
        faults.append(f"{wxs}: component {EVENT_COMPONENT} writes the event source {events}, not {want}")
    return faults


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


def upgrade_code(msi):
    return dict(r[:2] for r in table(msi, "Property"))["UpgradeCode"]


def check_package(msi, secure, version):
    """Reads every change back (msibuild says nothing when an UPDATE finds no row) and what
    the package must and must not do to the registry and the upgrade."""
    conditions = {r[0]: r[4] for r in table(msi, "Component")}
    for k, c in CONDITIONS.items():
        if conditions.get(k) != c:
            raise Stop(f"component {k} has no condition {c} (is it still in {os.path.relpath(WXS, ROOT)}?)")
    registry = table(msi, "Registry")
    written = {r[3]: r[4] for r in registry if r[1] == "2" and r[2] == POLICY_KEY}
    wanted = {v.name: REGISTRY_FORM[v.written].format(v.prop) for v in POLICY_VALUES}
    if written != wanted:
        raise Stop(f"the policy values are written as {written}, not {wanted}")
    events = {r[3]: (r[4], r[5]) for r in registry if r[1] == "2" and r[2] == EVENT_KEY}
    wanted = {name: (form[2], EVENT_COMPONENT) for name, form in EVENT_VALUES.items()}
    if events != wanted:
        raise Stop(f"the event source is written as {events}, not {wanted}")
    # A key removed whole would take the programs' own values with it.
    for r in registry:
        if r[2] not in (POLICY_KEY, KEPT_KEY, EVENT_KEY) or r[3] in ("", "+", "-", "*"):
            raise Stop(f"the Registry table's row {r[0]} writes {r[2]} {r[3]!r}: only named values under"
                       f" {POLICY_KEY}, {KEPT_KEY} and {EVENT_KEY}")
    tables = run(["msiinfo", "tables", msi], "msiinfo tables").split()
    if "RemoveRegistry" in tables:
        raise Stop("the package removes registry keys (RemoveRegistry)")
    if {r[0]: r[4] for r in table(msi, "Shortcut")}.get(SHORTCUT[0]) != SHORTCUT[1]:
        raise Stop(f"shortcut {SHORTCUT[0]} does not point at {SHORTCUT[1]}")
    if dict(r[:2] for r in table(msi, "Property")).get("SecureCustomProperties") != secure:
        raise Stop("the secure properties were not set")
    upgrades = {r[6]: r for r in table(msi, "Upgrade")}
    replaced = upgrades.get("WIX_UPGRADE_DETECTED")
    if not replaced or replaced[0] != upgrade_code(msi) or replaced[2] != version \
            or int(replaced[4]) != UPGRADE_ATTRIBUTES:
        raise Stop(f"the Upgrade row of this version and older is {replaced}")
    sequence = {r[0]: int(r[2]) for r in table(msi, "InstallExecuteSequence")}
    if not sequence["InstallValidate"] < sequence.get("RemoveExistingProducts", 0) < sequence["InstallInitialize"]:
        raise Stop("RemoveExistingProducts is not between InstallValidate and InstallInitialize: " +
                   ", ".join(f"{a} {sequence.get(a)}" for a in ("InstallValidate", "RemoveExistingProducts",
                                                               "InstallInitialize")))
    locks = table(msi, "MsiLockPermissionsEx")
    if [r[1:4] for r in locks] != [[QUEUE_DIR, "CreateFolder", QUEUE_SDDL]]:
        raise Stop(f"the queue folder's permissions read back as {locks}")
    if [r[0] for r in table(msi, "CreateFolder") if r[0] == QUEUE_DIR] != [QUEUE_DIR]:
        raise Stop(f"no CreateFolder row for {QUEUE_DIR}")


def build(args):
    version = product_version(args.version)
    epoch = int(os.environ.get("SOURCE_DATE_EPOCH", "315532800"))
    files = os.path.abspath(args.files)
    bills = sorted(n for n in shipped(files) if "/" not in n and n.endswith(".cdx.json"))
    if len(bills) != 1:
        raise Stop(f"{files} must hold one bill of materials (*.cdx.json), holds {len(bills)}")
    source = open(WXS, encoding="utf-8").read()
    faults = check_source(source)
    if faults:
        raise Stop("; ".join(faults))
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
        queries += [f"UPDATE `Registry` SET `Value` = '{REGISTRY_FORM[v.written].format(v.prop)}'"
                    f" WHERE `Key` = '{POLICY_KEY}' AND `Name` = '{v.name}'" for v in POLICY_VALUES]
        queries.append(f"UPDATE `Shortcut` SET `Target` = '{SHORTCUT[1]}' WHERE `Shortcut` = '{SHORTCUT[0]}'")
        # Passed to the installation's elevated part even when a user starts it.
        queries.append(f"UPDATE `Property` SET `Value` = '{secure}' WHERE `Property` = 'SecureCustomProperties'")
        # Attributes is part of the Upgrade table's key: the row is written anew.
        queries.append("DELETE FROM `Upgrade` WHERE `ActionProperty` = 'WIX_UPGRADE_DETECTED'")
        queries.append("INSERT INTO `Upgrade` (`UpgradeCode`, `VersionMax`, `Attributes`, `ActionProperty`)"
                       f" VALUES ('{upgrade_code(msi)}', '{version}', {UPGRADE_ATTRIBUTES}, 'WIX_UPGRADE_DETECTED')")
        # wixl moves the old product's removal after InstallFinalize once the source has an
        # Upgrade element of its own; it belongs right after InstallValidate.
        queries.append("UPDATE `InstallExecuteSequence` SET `Sequence` = 1401 WHERE `Action` = 'RemoveExistingProducts'")
        queries.append("CREATE TABLE `MsiLockPermissionsEx` (`MsiLockPermissionsEx` CHAR(72) NOT NULL,"
                       " `LockObject` CHAR(72) NOT NULL, `Table` CHAR(32) NOT NULL, `SDDLText` LONGCHAR NOT NULL,"
                       " `Condition` CHAR(255) PRIMARY KEY `MsiLockPermissionsEx`)")
        queries.append("INSERT INTO `MsiLockPermissionsEx` (`MsiLockPermissionsEx`, `LockObject`, `Table`, `SDDLText`)"
                       f" VALUES ('QueueFolderAcl', '{QUEUE_DIR}', 'CreateFolder', '{QUEUE_SDDL}')")
        # msibuild stops at the first query that fails, so each goes on its own.
        for q in queries:
            run(["msibuild", msi, "-q", q], f"msibuild ({q[:60]}...)")
        check_package(msi, secure, version)

        code = fix_summary(msi, lambda data: guid("package/" + hashlib.sha256(data).hexdigest()), epoch)
        os.replace(msi, out)
    print(f"{os.path.basename(out)}: product {defines['ProductCode']}, version {version}, package {code}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--check-source", action="store_true", help="check the source against the policy table only")
    parser.add_argument("--arch", choices=["x86", "x64"])
    parser.add_argument("--version", help="the tool's version, MAJOR.MINOR.PATCH.BUILD")
    parser.add_argument("--files", help="the files to install, laid out as in the zip")
    parser.add_argument("--out", help="the package to write (*.msi)")
    args = parser.parse_args()
    if args.check_source:
        faults = check_source(open(WXS, encoding="utf-8").read())
        for f in faults:
            print(f"make_msi.py: {f}", file=sys.stderr)
        return 1 if faults else 0
    missing = [f"--{a}" for a in ("arch", "version", "files", "out") if getattr(args, a) is None]
    if missing:
        parser.error("the following arguments are required: " + ", ".join(missing))
    try:
        build(args)
    except Stop as e:
        print(f"make_msi.py: {e}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
