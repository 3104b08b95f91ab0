#!/usr/bin/python3
"""Checks a CycloneDX bill of materials written by make_bom.py.

  check_bom.py BOM.cdx.json [--schemas DIR] [--zip ZIP | --deb DEB] [NAME=PATH...]

The bill must validate against the official CycloneDX schema of its specVersion (with
Debian's python3-jsonschema; the schema's references to the SPDX and JSF schemas are
resolved in the same folder, never over the network), its references must be unique and
resolve, and its serial number must be the one derived from its content. Each NAME=PATH
must match the file component NAME by SHA-256. --zip and --deb compare the shipped files
of the bill with the release file's members, both ways: every member listed with its
hash, no file listed that the release lacks (a bill inside the release excepted).

--schemas defaults to the folder that scripts/sbom/schemas.sh prints.
Exit 0 when everything holds, 1 with one line per fault otherwise.
"""

import argparse
import hashlib
import io
import json
import os
import subprocess
import sys
import tarfile
import urllib.parse
import zipfile

# The bills are validated with Debian's python3-jsonschema, which belongs to the system's
# interpreter: another python3 first on PATH (pyenv, a virtual environment) may lack it or
# carry a release that resolves the schemas' references differently.
SYSTEM_PYTHON = "/usr/bin/python3"
if os.path.exists(SYSTEM_PYTHON) and os.path.realpath(sys.executable) != os.path.realpath(SYSTEM_PYTHON):
    os.execv(SYSTEM_PYTHON, [SYSTEM_PYTHON] + sys.argv)
try:
    import jsonschema
except ImportError:
    raise SystemExit("check_bom: python3-jsonschema is missing (scripts/deps.sh windows installs it)")

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cdxlib  # noqa: E402


class LocalResolver(jsonschema.RefResolver):
    """Resolves references among the schema files of one folder; anything else is a fault
    of the schemas, not something to fetch."""

    def resolve_remote(self, uri):
        raise jsonschema.RefResolutionError(f"schema reference {uri} is not in the local schema folder")


def load_schema(folder, spec_version):
    store = {}
    main = None
    for name in sorted(os.listdir(folder)):
        if not name.endswith(".schema.json"):
            continue
        with open(os.path.join(folder, name), encoding="utf-8") as f:
            schema = json.load(f)
        schema_id = schema.get("$id", "")
        store[schema_id] = schema
        # References name the file beside the referring schema: resolve them by file name
        # against the schemas' common base.
        store[urllib.parse.urljoin(schema_id, name)] = schema
        if name in (f"bom-{spec_version}.SNAPSHOT.schema.json", f"bom-{spec_version}.schema.json"):
            main = schema
    if main is None:
        raise SystemExit(f"check_bom: no schema for CycloneDX {spec_version} in {folder}")
    return main, LocalResolver(main.get("$id", ""), main, store=store)


def default_schemas():
    script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "schemas.sh")
    r = subprocess.run([script], capture_output=True, text=True)
    if r.returncode:
        raise SystemExit(f"check_bom: {script} failed:\n{r.stderr.strip()}")
    return r.stdout.strip().splitlines()[-1]


def short(message, limit=300):
    # An enumeration's message lists every allowed value: SPDX's list runs to pages.
    return message if len(message) <= limit else message[:limit] + " ..."


def schema_faults(doc, folder):
    schema, resolver = load_schema(folder, doc.get("specVersion"))
    validator = jsonschema.Draft7Validator(schema, resolver=resolver,
                                           format_checker=jsonschema.draft7_format_checker)
    faults = []
    for e in sorted(validator.iter_errors(doc), key=lambda e: list(map(str, e.absolute_path))):
        where = "/".join(map(str, e.absolute_path)) or "(document)"
        faults.append(f"schema: at {where}: {short(e.message)}")
        # oneOf/anyOf failures say little by themselves; their branches say why.
        for sub in sorted(e.context or [], key=lambda s: list(map(str, s.absolute_path)))[:6]:
            faults.append(f"schema:   {'/'.join(map(str, sub.absolute_path))}: {short(sub.message)}")
    return faults


def expression_faults(doc, folder):
    """The schema holds a lone licence id to SPDX's list but takes any expression: its
    identifiers are held to the same list here."""
    with open(os.path.join(folder, "spdx.SNAPSHOT.schema.json"), encoding="utf-8") as f:
        known = set(json.load(f)["enum"])
    faults = []
    everything = list(cdxlib.walk_components(doc.get("components")))
    everything.append(doc.get("metadata", {}).get("component", {}))
    for c in everything:
        for choice in c.get("licenses", []) if isinstance(c.get("licenses"), list) else []:
            expression = choice.get("expression") if isinstance(choice, dict) else None
            if not isinstance(expression, str):
                continue
            for word in expression.replace("(", " ").replace(")", " ").split():
                if word in ("AND", "OR", "WITH") or word.startswith(("LicenseRef-", "DocumentRef-")):
                    continue
                if word.rstrip("+") not in known:
                    faults.append(f"{c.get('bom-ref', c.get('name'))}: licence expression '{expression}' "
                                  f"names {word}, which is not an SPDX identifier")
    return faults


def structure_faults(doc):
    faults = []
    components = list(cdxlib.walk_components(doc.get("components")))
    refs = [c.get("bom-ref") for c in components if c.get("bom-ref")]
    product = doc.get("metadata", {}).get("component", {}).get("bom-ref")
    if product:
        refs.append(product)
    for r in sorted({r for r in refs if refs.count(r) > 1}):
        faults.append(f"reference {r} is used by more than one component")
    for d in doc.get("dependencies", []):
        for r in [d.get("ref")] + d.get("dependsOn", []):
            if r not in refs:
                faults.append(f"dependencies name {r}, which no component has")
    if doc.get("serialNumber") != cdxlib.serial_number(doc):
        faults.append(f"serialNumber {doc.get('serialNumber')} is not the one derived from the content "
                      "(the bill was changed after it was written)")
    return faults


def shipped_files(doc):
    """Top-level file components: the release's files (nested ones sit inside a program)."""
    out = {}
    for c in doc.get("components", []):
        if c.get("type") == "file":
            sha = [h.get("content", "").lower() for h in c.get("hashes", []) if h.get("alg") == "SHA-256"]
            out[c.get("name")] = sha[0] if sha else None
    return out


def release_members(args):
    """NAME -> SHA-256 of every file in the zip or .deb."""
    members = {}
    if args.zip:
        with zipfile.ZipFile(args.zip) as z:
            for info in z.infolist():
                if not info.is_dir():
                    members[info.filename] = hashlib.sha256(z.read(info)).hexdigest()
    else:
        data = subprocess.run(["dpkg-deb", "--fsys-tarfile", args.deb], check=True, capture_output=True).stdout
        with tarfile.open(fileobj=io.BytesIO(data)) as t:
            for m in t.getmembers():
                if m.isfile():
                    members["/" + os.path.normpath(m.name).lstrip("./")] = \
                        hashlib.sha256(t.extractfile(m).read()).hexdigest()
    return members


def file_faults(doc, pairs, args):
    faults, checked = [], 0
    shipped = shipped_files(doc)
    for pair in pairs:
        name, sep, path = pair.partition("=")
        if not sep:
            faults.append(f"expected NAME=PATH, got '{pair}'")
        elif name not in shipped:
            faults.append(f"{name}: no file component of that name in the bill")
        elif not os.path.isfile(path):
            faults.append(f"{name}: no such file {path}")
        elif shipped[name] != cdxlib.sha256_file(path):
            faults.append(f"{name}: SHA-256 {cdxlib.sha256_file(path)} of {path} differs from the bill's {shipped[name]}")
        else:
            checked += 1
    if args.zip or args.deb:
        release = args.zip or args.deb
        members = release_members(args)
        for name in sorted(set(members) | set(shipped)):
            if name not in shipped:
                # A bill that travels inside its release cannot list itself.
                if not name.endswith(".cdx.json"):
                    faults.append(f"{name}: in {release} but not in the bill")
            elif name not in members:
                faults.append(f"{name}: in the bill but not in {release}")
            elif members[name] != shipped[name]:
                faults.append(f"{name}: SHA-256 in {release} {members[name]} differs from the bill's {shipped[name]}")
            else:
                checked += 1
    return faults, checked


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("bom")
    parser.add_argument("files", nargs="*", metavar="NAME=PATH")
    parser.add_argument("--schemas", help="folder of the official schemas (default: schemas.sh's)")
    release = parser.add_mutually_exclusive_group()
    release.add_argument("--zip", help="the Windows zip the bill describes")
    release.add_argument("--deb", help="the Debian package the bill describes")
    args = parser.parse_intermixed_args()
    try:
        with open(args.bom, encoding="utf-8") as f:
            doc = json.load(f)
    except (OSError, ValueError) as e:
        print(f"check_bom: {args.bom}: {e}", file=sys.stderr)
        return 1
    if not isinstance(doc, dict):
        print(f"check_bom: {args.bom}: not a JSON object", file=sys.stderr)
        return 1
    schemas = args.schemas or default_schemas()
    faults = schema_faults(doc, schemas)
    faults += expression_faults(doc, schemas)
    faults += structure_faults(doc)
    more, checked = file_faults(doc, args.files, args)
    faults += more
    for fault in faults:
        print(f"check_bom: {args.bom}: {fault}", file=sys.stderr)
    if faults:
        return 1
    count = sum(1 for _ in cdxlib.walk_components(doc.get("components")))
    print(f"{args.bom}: valid CycloneDX {doc['specVersion']}, {count} components, {checked} files match")
    return 0


if __name__ == "__main__":
    sys.exit(main())
