#!/usr/bin/python3
"""The bills of materials: scripts/sbom/make_bom.py writes them, scripts/sbom/check_bom.py
checks them against the official CycloneDX schema (folder in RIGSCOUT_CDX_SCHEMAS, as
scripts/sbom/schemas.sh prints it; tests/sbom/run.sh sets it).

The Windows cases build on a stack record made here in a temporary folder, shaped as
scripts/windows/stack_record.py writes it, and on the installed mingw-w64 compilers; the
Debian cases on a staged tree holding a copy of an installed program. With
RIGSCOUT_REAL_STACK (a stack folder) and RIGSCOUT_REAL_PROGRAM (a program built on it), one
more case makes the bill of that real build.
"""

import copy
import hashlib
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
SBOM = os.path.join(ROOT, "scripts", "sbom")
MAKE = os.path.join(SBOM, "make_bom.py")
CHECK = os.path.join(SBOM, "check_bom.py")
SCHEMAS = os.environ.get("RIGSCOUT_CDX_SCHEMAS", "")
sys.path.insert(0, SBOM)
import cdxlib  # noqa: E402

EPOCH = 1700000000
FOLDER = "Rigscout-test-windows-x64"
GCC_RUNTIME = "GPL-3.0-or-later WITH GCC-exception-3.1"


def sha256(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def dpkg(package, field):
    return subprocess.run(["dpkg-query", "-W", "-f", "${" + field + "}", package],
                          check=True, capture_output=True, text=True).stdout


def upstream(debian_version):
    return debian_version.split(":", 1)[-1].rsplit("-", 1)[0]


def stack_record():
    """A stack.json of the full x86_64 stack, shaped as stack_record.py writes it."""
    def part(name, source, version, licence, **extra):
        files = [{"name": f"{source}_{version}.dsc", "sha256": hashlib.sha256(name.encode()).hexdigest()}]
        return dict(part=name, source_package=source, version=version, licence=licence,
                    upstream_version=version.rsplit("-", 1)[0], source_date_epoch=EPOCH,
                    source_files=files, **extra)
    bundled = [
        {"Id": "zlib", "Name": "Data Compression Library (zlib)", "Version": "1.2.11", "LicenseId": "Zlib",
         "Homepage": "https://zlib.net/", "Copyright": "(C) 1995-2017 Jean-loup Gailly and Mark Adler"},
        {"Id": "easing", "Name": "Easing Equations by Robert Penner", "LicenseId": "BSD-3-Clause"},
        {"Id": "grayraster", "Name": "Anti-aliasing rasterizer from FreeType 2", "LicenseId": "FTL or GPL-2.0"},
        {"Id": "sha1", "Name": "Secure Hash Algorithm SHA-1", "License": "Public Domain"},
        {"Id": "icc", "Name": "sRGB color profile icc file", "LicenseId": "ICC License", "License": "ICC License"},
        # Built into Qt Test, which only the test programs link: not in the bill.
        {"Id": "linuxperf", "Name": "Linux Performance Events", "Version": "3.7",
         "LicenseId": "GPL-2.0 WITH Linux-syscall-note", "Folder": "src/testlib/3rdparty"},
    ]
    return {"arch": "x86_64", "recipe": 2, "source_date_epoch": EPOCH, "parts": [
        part("openssl", "openssl", "3.0.20-1~deb12u2", "Apache-2.0"),
        part("curl", "curl", "7.88.1-10+deb12u15", "curl"),
        part("jsoncpp", "libjsoncpp", "1.9.5-4", "Expat_or_PublicDomain_or_DualExpatPD"),
        part("qtbase", "qtbase-opensource-src", "5.15.8+dfsg-11+deb12u3", "LGPL-3 or GPL-2", bundled=bundled),
    ]}


def all_components(doc):
    return {c["bom-ref"]: c for c in cdxlib.walk_components(doc["components"])}


def licence_of(c):
    choice = c["licenses"][0]
    if "expression" in choice:
        return choice["expression"]
    return choice["license"].get("id") or "name:" + choice["license"]["name"]


class Fixture(unittest.TestCase):
    """A temporary folder with a stack record and the files of a Windows zip."""

    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="rigscout-sbom-")
        self.addCleanup(shutil.rmtree, self.tmp)
        self.stack = self.path("stack.json")
        self.write_stack(stack_record())
        self.files = {}
        for name, content in [("rigscoutgui.exe", b"MZ window program"), ("rigscout.exe", b"MZ checker"),
                              ("README.txt", b"read me\r\n"), ("LICENSE.txt", b"MIT\r\n")]:
            with open(self.path(name), "wb") as f:
                f.write(content)
            self.files[name] = self.path(name)

    def path(self, *names):
        return os.path.join(self.tmp, *names)

    def write_stack(self, record):
        with open(self.stack, "w", encoding="utf-8") as f:
            json.dump(record, f)

    def make(self, out="bill.cdx.json", pairs=None, kind="windows", extra=()):
        pairs = pairs if pairs is not None else [f"{n}={p}" for n, p in self.files.items()]
        if kind == "windows":
            args = ["windows", "--stack", self.stack, "--arch", "x86_64", "--name", FOLDER]
        else:
            args = ["deb"]
        cmd = [MAKE] + args + list(extra) + ["--epoch", str(EPOCH), "--out", self.path(out)] + pairs
        return subprocess.run(cmd, capture_output=True, text=True)

    def made(self, **kw):
        r = self.make(**kw)
        self.assertEqual(r.returncode, 0, r.stderr)
        with open(self.path(kw.get("out", "bill.cdx.json")), "rb") as f:
            return f.read()

    def check(self, bill, *args):
        return subprocess.run([CHECK, bill, "--schemas", SCHEMAS, *args], capture_output=True, text=True)

    def write_doc(self, doc, name="edited.cdx.json", reserial=True):
        if reserial:
            doc["serialNumber"] = cdxlib.serial_number(doc)
        with open(self.path(name), "w", encoding="utf-8") as f:
            f.write(cdxlib.dumps(doc))
        return self.path(name)


class WindowsBill(Fixture):
    def test_valid_against_the_official_schema_with_every_file_matching(self):
        self.made()
        pairs = [f"{FOLDER}/{n}={p}" for n, p in self.files.items()]
        r = self.check(self.path("bill.cdx.json"), *pairs)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn(f"{len(pairs)} files match", r.stdout)

    def test_same_inputs_same_bytes_whatever_the_order_of_the_files(self):
        first = self.made(out="a.cdx.json")
        pairs = [f"{n}={p}" for n, p in reversed(list(self.files.items()))]
        self.assertEqual(first, self.made(out="b.cdx.json", pairs=pairs))
        # The serial number follows the content: another file, another number.
        with open(self.files["README.txt"], "ab") as f:
            f.write(b"more")
        changed = json.loads(self.made(out="c.cdx.json"))
        self.assertNotEqual(json.loads(first)["serialNumber"], changed["serialNumber"])

    def test_the_document_frame(self):
        doc = json.loads(self.made())
        version = re.search(r"project\(Rigscout VERSION ([0-9.]+)",
                            open(os.path.join(ROOT, "CMakeLists.txt"), encoding="utf-8").read()).group(1)
        product = doc["metadata"]["component"]
        self.assertEqual((product["name"], product["version"], product["type"], licence_of(product)),
                         ("Rigscout", version, "application", "MIT"))
        self.assertEqual(doc["metadata"]["timestamp"], "2023-11-14T22:13:20Z")
        self.assertEqual((doc["bomFormat"], doc["specVersion"]), ("CycloneDX", "1.6"))
        self.assertEqual(doc["serialNumber"], cdxlib.serial_number(doc))
        shipped = {c["name"]: c["hashes"][0]["content"] for c in doc["components"] if c["type"] == "file"}
        self.assertEqual(shipped, {f"{FOLDER}/{n}": sha256(p) for n, p in self.files.items()})
        third = sorted(c["bom-ref"] for c in doc["components"] if c["type"] != "file")
        self.assertEqual(doc["dependencies"], [{"ref": "rigscout", "dependsOn": third}])

    def test_components_from_the_stack_record(self):
        comps = all_components(json.loads(self.made()))
        qt_purl = "pkg:deb/debian/qtbase-opensource-src@5.15.8%2Bdfsg-11%2Bdeb12u3?arch=source"
        cases = [
            # bom-ref, version, purl, licence
            ("openssl", "3.0.20", "pkg:deb/debian/openssl@3.0.20-1~deb12u2?arch=source", "Apache-2.0"),
            ("curl", "7.88.1", "pkg:deb/debian/curl@7.88.1-10%2Bdeb12u15?arch=source", "curl"),
            ("jsoncpp", "1.9.5", "pkg:deb/debian/libjsoncpp@1.9.5-4?arch=source", "MIT OR LicenseRef-public-domain"),
            ("qtbase", "5.15.8", qt_purl, "LGPL-3.0-only OR GPL-2.0-only"),
            ("qtbase/zlib", "1.2.11", None, "Zlib"),
            ("qtbase/easing", "5.15.8", None, "BSD-3-Clause"),
            ("qtbase/grayraster", "5.15.8", None, "FTL OR GPL-2.0"),
            ("qtbase/sha1", "5.15.8", None, "name:Public Domain"),
            ("qtbase/icc", "5.15.8", None, "name:ICC License"),
        ]
        for ref, version, purl, licence in cases:
            with self.subTest(ref):
                c = comps[ref]
                self.assertEqual((c["version"], c.get("purl"), licence_of(c)), (version, purl, licence))
        qt = comps["qtbase"]
        self.assertEqual(sorted(b["bom-ref"] for b in qt["components"]),
                         sorted(r for r, *_ in cases if r.startswith("qtbase/")))
        self.assertIn({"name": "rigscout:version-from", "value": "qtbase"}, comps["qtbase/easing"]["properties"])
        self.assertNotIn("properties", comps["qtbase/zlib"])
        self.assertEqual(comps["qtbase/zlib"]["externalReferences"], [{"type": "website", "url": "https://zlib.net/"}])
        record = stack_record()["parts"][0]["source_files"][0]
        self.assertIn({"name": "rigscout:debian-source-file", "value": f"{record['sha256']}  {record['name']}"},
                      comps["openssl"]["properties"])

    def test_runtime_and_rapidjson_from_the_installed_packages(self):
        comps = all_components(json.loads(self.made()))
        dev = "mingw-w64-x86-64-dev"
        gxx = "g++-mingw-w64-x86-64-posix"
        cases = [
            # bom-ref, Debian package it must come from, licence
            ("mingw-w64-runtime", dev, "ZPL-2.1"),
            ("winpthreads", dev, "MIT"),
            ("libstdc++", gxx, GCC_RUNTIME),
            ("libgcc", "gcc-mingw-w64-x86-64-posix", GCC_RUNTIME),
            ("rapidjson", "rapidjson-dev", "MIT"),
        ]
        for ref, package, licence in cases:
            with self.subTest(ref):
                c = comps[ref]
                source, source_version = dpkg(package, "source:Package"), dpkg(package, "source:Version")
                self.assertEqual(c["version"], upstream(dpkg(package, "Version")).split("+dfsg")[0])
                self.assertEqual(c["purl"], f"pkg:deb/debian/{source}@"
                                 f"{source_version.replace('+', '%2B').replace(':', '%3A')}?arch=source")
                self.assertEqual(licence_of(c), licence)
                self.assertIn({"name": "rigscout:debian-package", "value": f"{package} {dpkg(package, 'Version')}"},
                              c["properties"])

    def test_fonts_inside_the_window_program_only(self):
        doc = json.loads(self.made())
        by_name = {c["name"]: c for c in doc["components"]}
        fonts = by_name[f"{FOLDER}/rigscoutgui.exe"]["components"]
        self.assertNotIn("components", by_name[f"{FOLDER}/rigscout.exe"])
        sources = sorted(p for p in os.listdir(os.path.join(ROOT, "ui", "resources")) if p.startswith("HalvexSans-"))
        self.assertEqual(sorted(f["bom-ref"] for f in fonts), sorted("font:" + s for s in sources if s.endswith(".ttf")))
        for font in fonts:
            with self.subTest(font["name"]):
                path = os.path.join(ROOT, "ui", "resources", font["bom-ref"][len("font:"):])
                data = open(path, "rb").read()
                # The version is the font's own (name 5), as its name table spells it.
                self.assertIn(f"Version {font['version']}".encode("utf-16-be"), data)
                self.assertEqual((licence_of(font), font["hashes"][0]["content"]), ("OFL-1.1", sha256(path)))
                self.assertEqual(font["pedigree"]["ancestors"][0]["name"], "Noto Sans")


class GeneratorStops(Fixture):
    """Whatever cannot be found stops the generator with a message, and writes nothing."""

    def without(self, part, field):
        def change(record):
            del next(p for p in record["parts"] if p["part"] == part)[field]
        return change

    def set(self, part, field, value):
        def change(record):
            next(p for p in record["parts"] if p["part"] == part)[field] = value
        return change

    def test_cases(self):
        def bundled_without_licence(record):
            entry = record["parts"][3]["bundled"][0]
            del entry["LicenseId"]
        cases = [
            # what, change of the stack record, extra NAME=PATH, message
            ("a part without version", self.without("openssl", "version"), [], "part openssl records no version"),
            ("a part without upstream version", self.set("curl", "upstream_version", ""), [],
             "part curl records no upstream_version"),
            ("a part without licence", self.set("jsoncpp", "licence", ""), [], "part jsoncpp records no licence"),
            ("a licence name with no SPDX name", self.set("curl", "licence", "curl or Frob+ with Quux exception"), [],
             "no SPDX name for Debian's licence name 'Frob+ with Quux exception'"),
            ("bundled code without licence", bundled_without_licence, [], "bundled zlib of qtbase records no licence"),
            ("the stack of another architecture", lambda r: r.update(arch="i686"), [], "records the i686 stack"),
            ("a shipped file that is missing", None, ["gone.txt=" + "/nonexistent/gone.txt"], "no such file"),
            ("a file given without its name", None, ["just-a-path"], "expected NAME=PATH"),
        ]
        for what, change, extra, message in cases:
            with self.subTest(what):
                record = stack_record()
                if change:
                    change(record)
                self.write_stack(record)
                pairs = [f"{n}={p}" for n, p in self.files.items()] + extra
                r = self.make(out="stopped.cdx.json", pairs=pairs)
                self.assertNotEqual(r.returncode, 0)
                self.assertIn(message, r.stderr)
                self.assertFalse(os.path.exists(self.path("stopped.cdx.json")))


class CheckerFaults(Fixture):
    """Each fault alone (the serial number made to fit the edited content) fails the check."""

    def setUp(self):
        super().setUp()
        self.made()
        self.bill = self.path("bill.cdx.json")
        self.doc = json.load(open(self.bill, encoding="utf-8"))

    def component(self, doc, ref):
        return all_components(doc)[ref]

    def test_document_faults(self):
        def bad_hash(doc):
            doc["components"][0]["hashes"][0]["content"] = "abc123"

        def unknown_licence_id(doc):
            self.component(doc, "openssl")["licenses"] = [{"license": {"id": "Apache-9.9"}}]

        def unknown_id_in_expression(doc):
            self.component(doc, "qtbase")["licenses"] = [{"expression": "LGPL-3.0-only OR Frobnicate-1.0"}]

        def same_reference_twice(doc):
            self.component(doc, "qtbase/easing")["bom-ref"] = "qtbase/zlib"

        def dependency_on_nothing(doc):
            doc["dependencies"][0]["dependsOn"].append("left-out")

        def unknown_field(doc):
            doc["metadata"]["component"]["colour"] = "green"

        def changed_after_writing(doc):
            self.component(doc, "openssl")["version"] = "3.0.99"

        cases = [
            # what, change, keep the serial number as written, message
            ("a hash of the wrong length", bad_hash, False, "hashes/0/content: 'abc123' does not match"),
            ("a licence id SPDX does not know", unknown_licence_id, False, "'Apache-9.9' is not one of"),
            ("an expression naming an unknown licence", unknown_id_in_expression, False,
             "names Frobnicate-1.0, which is not an SPDX identifier"),
            ("two components with one reference", same_reference_twice, False,
             "reference qtbase/zlib is used by more than one component"),
            ("a dependency on no component", dependency_on_nothing, False, "dependencies name left-out"),
            ("a field CycloneDX does not have", unknown_field, False, "'colour' was unexpected"),
            ("a bill changed after it was written", changed_after_writing, True,
             "is not the one derived from the content"),
        ]
        for what, change, keep_serial, message in cases:
            with self.subTest(what):
                doc = copy.deepcopy(self.doc)
                change(doc)
                r = self.check(self.write_doc(doc, reserial=not keep_serial))
                self.assertEqual(r.returncode, 1, r.stdout)
                self.assertIn(message, r.stderr)
                faults = [line for line in r.stderr.splitlines() if not line.split(": ", 2)[-1].startswith("schema:   ")]
                self.assertEqual(len(faults), 1, r.stderr)

    def test_file_faults(self):
        exe = self.files["rigscout.exe"]
        changed = self.path("changed.exe")
        with open(changed, "wb") as f:
            f.write(open(exe, "rb").read() + b"\0")
        cases = [
            ("a changed file", [f"{FOLDER}/rigscout.exe={changed}"], "differs from the bill's"),
            ("a file the bill does not name", [f"{FOLDER}/extra.dll={exe}"], "no file component of that name"),
            ("a file that is not there", [f"{FOLDER}/rigscout.exe={self.path('none.exe')}"], "no such file"),
        ]
        for what, pairs, message in cases:
            with self.subTest(what):
                r = self.check(self.bill, *pairs)
                self.assertEqual(r.returncode, 1)
                self.assertIn(message, r.stderr)

    def zip_of(self, name, members):
        path = self.path(name)
        with zipfile.ZipFile(path, "w") as z:
            for member, data in members.items():
                z.writestr(member, data)
        return path

    def test_against_the_zip(self):
        members = {f"{FOLDER}/{n}": open(p, "rb").read() for n, p in self.files.items()}
        cases = [
            ("the zip itself", {}, None),
            ("the zip with its bill inside", {f"{FOLDER}/{FOLDER}.cdx.json": b"{}"}, None),
            ("a member left out of the bill", {f"{FOLDER}/extra.dll": b"x"}, "extra.dll: in "),
            ("a member changed", {f"{FOLDER}/README.txt": b"changed"}, "README.txt: SHA-256 in "),
            ("a file of the bill missing from the zip", {f"{FOLDER}/LICENSE.txt": None}, "LICENSE.txt: in the bill but not in"),
        ]
        for what, change, message in cases:
            with self.subTest(what):
                m = dict(members, **change)
                m = {k: v for k, v in m.items() if v is not None}
                r = self.check(self.bill, "--zip", self.zip_of("release.zip", m))
                if message is None:
                    self.assertEqual(r.returncode, 0, r.stderr)
                    self.assertIn(f"{len(members)} files match", r.stdout)
                else:
                    self.assertEqual(r.returncode, 1)
                    self.assertIn(message, r.stderr)


class DebianBill(Fixture):
    """A staged tree holding a copy of an installed program under the window program's name."""

    def setUp(self):
        super().setUp()
        self.program = shutil.which("cmake")
        self.stage = self.path("stage")
        os.makedirs(self.path("stage", "usr", "bin"))
        os.makedirs(self.path("stage", "usr", "share", "doc", "rigscout"))
        shutil.copy(self.program, self.path("stage", "usr", "bin", "rigscoutgui"))
        # Files named after the window program that are not it carry no fonts.
        for rel in [("usr", "share", "doc", "rigscout", "copyright"), ("usr", "share", "applications", "rigscoutgui.desktop"),
                    ("usr", "share", "icons", "hicolor", "16x16", "apps", "rigscoutgui.png")]:
            os.makedirs(self.path("stage", *rel[:-1]), exist_ok=True)
            with open(self.path("stage", *rel), "w") as f:
                f.write("/".join(rel))
        os.symlink("rigscoutgui", self.path("stage", "usr", "bin", "rigscout-link"))
        self.bill = os.path.join("stage", "usr", "share", "doc", "rigscout", "rigscout.cdx.json")

    def test_bill_of_the_staged_files_and_linked_packages(self):
        first = self.made(out=self.bill, pairs=[], kind="deb", extra=["--root", self.stage])
        self.assertEqual(first, self.made(out=self.bill, pairs=[], kind="deb", extra=["--root", self.stage]))
        r = self.check(self.path(self.bill), f"/usr/bin/rigscoutgui={self.program}")
        self.assertEqual(r.returncode, 0, r.stderr)
        doc = json.loads(first)
        shipped = sorted(c["name"] for c in doc["components"] if c["type"] == "file")
        # The bill lists neither itself nor links.
        self.assertEqual(shipped, ["/usr/bin/rigscoutgui", "/usr/share/applications/rigscoutgui.desktop",
                                   "/usr/share/doc/rigscout/copyright",
                                   "/usr/share/icons/hicolor/16x16/apps/rigscoutgui.png"])
        comps = all_components(doc)
        linked = subprocess.run(["objdump", "-p", self.program], capture_output=True, text=True).stdout
        for soname, package in [("libjsoncpp.so.25", "libjsoncpp25"), ("libstdc++.so.6", "libstdc++6"),
                                ("libc.so.6", "libc6")]:
            with self.subTest(package):
                self.assertIn(soname, linked)
                c = comps[package]
                source, source_version = dpkg(package, "source:Package"), dpkg(package, "source:Version")
                self.assertTrue(c["purl"].startswith(f"pkg:deb/debian/{source}@"), c["purl"])
                self.assertIn(f"{package}:", [p["value"] for p in c["properties"]
                                               if p["name"] == "rigscout:debian-package"][0])
                self.assertIn(source_version.replace("+", "%2B"), c["purl"])
        self.assertEqual(licence_of(comps["libstdc++6"]), GCC_RUNTIME)
        self.assertEqual(licence_of(comps["libjsoncpp25"]), "MIT OR LicenseRef-public-domain")
        self.assertIn("rapidjson", comps)
        carrying = [c["name"] for c in doc["components"] if c.get("components")]
        self.assertEqual(carrying, ["/usr/bin/rigscoutgui"])
        self.assertEqual(len(all_components(doc)) - len(doc["components"]),
                         len([f for f in os.listdir(os.path.join(ROOT, "ui", "resources"))
                              if f.startswith("HalvexSans-") and f.endswith(".ttf")]))


@unittest.skipUnless(os.environ.get("RIGSCOUT_REAL_STACK") and os.environ.get("RIGSCOUT_REAL_PROGRAM"),
                     "no RIGSCOUT_REAL_STACK and RIGSCOUT_REAL_PROGRAM")
class RealBuild(Fixture):
    def test_bill_of_a_real_build(self):
        stack = os.path.join(os.environ["RIGSCOUT_REAL_STACK"], "stack.json")
        program = os.environ["RIGSCOUT_REAL_PROGRAM"]
        record = json.load(open(stack, encoding="utf-8"))
        self.stack = stack
        name = os.path.basename(program)
        out = self.made(pairs=[f"{name}={program}"])
        r = self.check(self.path("bill.cdx.json"), f"{FOLDER}/{name}={program}")
        self.assertEqual(r.returncode, 0, r.stderr)
        comps = all_components(json.loads(out))
        for part in record["parts"]:
            with self.subTest(part["part"]):
                self.assertEqual(comps[part["part"]]["purl"].split("@")[0], f"pkg:deb/debian/{part['source_package']}")
        print(f"\n  real build: {r.stdout.strip()}", file=sys.stderr)


def main():
    if not SCHEMAS or not os.path.isdir(SCHEMAS):
        print("test_bom.py: RIGSCOUT_CDX_SCHEMAS names no schema folder (run tests/sbom/run.sh)", file=sys.stderr)
        return 2
    suite = unittest.defaultTestLoader.loadTestsFromModule(sys.modules[__name__])
    result = unittest.TextTestRunner(verbosity=2, stream=sys.stdout).run(suite)
    failed = len(result.failures) + len(result.errors)
    skipped = len(result.skipped)
    passed = result.testsRun - failed - skipped
    print(f"{passed} passed, {failed} failed" + (f", {skipped} skipped" if skipped else ""))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
