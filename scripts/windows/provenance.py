#!/usr/bin/env python3
"""The release's files and its provenance: dist/Rigscout-<version>.intoto.jsonl.

  provenance.py select DIST VERSION EPOCH
      the names of this release's files in DIST, one a line: those that carry VERSION in
      their name and, where they record their time (a CycloneDX bill, a .deb by its bill),
      this commit's time EPOCH. The others are named on one line on stderr and left out.
  provenance.py write DIST VERSION EPOCH ROOT BUILD_DIR... -- NAME...
      DIST/Rigscout-VERSION.intoto.jsonl: one DSSE envelope (payloadType
      application/vnd.in-toto+json) around an in-toto Statement v1 whose predicate is SLSA
      Provenance v1, its subjects the files NAME with their SHA-256. Each BUILD_DIR's
      build-record.json gives the commit and settings, its stack's stack.json the Debian
      sources of the Windows stack; dpkg gives the toolchain's packages.
  provenance.py verify FILE SHA256SUMS [PUBLIC_KEY]
      FILE against the schemas in scripts/windows/schemas/provenance/, its subjects equal
      to SHA256SUMS without FILE's own line, and its signature by PUBLIC_KEY (Ed25519, PEM);
      one line per fault, exit 1 on any.

Signing (write), from the environment:
  RIGSCOUT_RELEASE_KEY     the release key (Ed25519 PEM) signs the envelope; its signatures
                           are also written to DIST/signatures/<file>.sigs.json
  RIGSCOUT_SIGNATURES=DIR  without the key: the signatures of DIR/<file>.sigs.json (a signed
                           run of the same commit) are attached, and must verify with
                           RIGSCOUT_RELEASE_PUBKEY when it is given; the file is then byte
                           for byte the signed run's
  neither                  the envelope has no signatures (DSSE allows an empty list), and
                           one line says so
  RIGSCOUT_SOURCE_URL      the repository the commit is of (default below)
  RIGSCOUT_BUILDER_ID      the builder's identity (default below)
The statement holds no path, host or clock of the machine that writes it: the same
commit's release gives the same file wherever it is made, so rebuilders' SHA256SUMS can
equal the release's.
"""

import base64
import datetime
import glob
import hashlib
import json
import os
import re
import subprocess
import sys
import tempfile
import uuid

from stack_record import sha256

HERE = os.path.dirname(os.path.abspath(__file__))
SCHEMAS = os.path.join(HERE, "schemas", "provenance")
PAYLOAD_TYPE = "application/vnd.in-toto+json"
BUILD_TYPE = "https://www.halvex.example/rigscout/build-types/windows-release/v1"
SOURCE_URL = "https://source.halvex.example/rigscout.git"
BUILDER_ID = "https://www.halvex.example/rigscout/builders/debian-12-mingw-w64"
# What turns the sources into the release files, as Debian packages.
TOOLCHAIN = [
    "g++-mingw-w64-i686-posix", "g++-mingw-w64-x86-64-posix", "gcc-mingw-w64-i686-posix",
    "gcc-mingw-w64-x86-64-posix", "gcc-mingw-w64-base", "binutils-mingw-w64-i686", "binutils-mingw-w64-x86-64",
    "mingw-w64-common", "mingw-w64-i686-dev", "mingw-w64-x86-64-dev", "cmake", "wixl", "msitools", "osslsigncode",
]


def iso(epoch):
    return datetime.datetime.fromtimestamp(int(epoch), datetime.timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ")


def provenance_name(version):
    return f"Rigscout-{version}.intoto.jsonl"


def pae(payload_type, payload):
    """DSSE's pre-authentication encoding, what the signature is over."""
    t = payload_type.encode()
    return b"DSSEv1 %d %s %d %s" % (len(t), t, len(payload), payload)


def openssl(*args, data=None):
    return subprocess.run(["openssl", *args], input=data, capture_output=True, check=False)


def keyid(pem, private=False):
    args = ["pkey", "-in", pem, "-pubout", "-outform", "DER", "-passin", "pass:"]
    if not private:
        args.insert(1, "-pubin")
    out = openssl(*args)
    if out.returncode != 0:
        raise SystemExit(f"provenance: {pem} is not a readable Ed25519 key")
    return hashlib.sha256(out.stdout).hexdigest()


def ed25519(op, key, data, sig=None):
    with tempfile.TemporaryDirectory() as tmp:
        msg = os.path.join(tmp, "pae")
        with open(msg, "wb") as f:
            f.write(data)
        if op == "sign":
            out = openssl("pkeyutl", "-sign", "-rawin", "-inkey", key, "-passin", "pass:", "-in", msg)
            if out.returncode != 0:
                raise SystemExit(f"provenance: openssl could not sign with {key}")
            return out.stdout
        sigfile = os.path.join(tmp, "sig")
        with open(sigfile, "wb") as f:
            f.write(sig)
        out = openssl("pkeyutl", "-verify", "-rawin", "-pubin", "-inkey", key, "-in", msg, "-sigfile", sigfile)
        return out.returncode == 0


# --- select ------------------------------------------------------------------------------

def bill_epoch(path):
    try:
        stamp = json.load(open(path, encoding="utf-8"))["metadata"]["timestamp"]
        return int(datetime.datetime.strptime(stamp, "%Y-%m-%dT%H:%M:%SZ")
                   .replace(tzinfo=datetime.timezone.utc).timestamp())
    except (OSError, ValueError, KeyError, TypeError):
        return None


def select(dist, version, epoch):
    """(this release's names, [(name, why left out)])."""
    keep, left = [], []
    carries = re.compile(r"(^|[-_])" + re.escape(version) + r"([-_.]|$)")
    own = {"SHA256SUMS", "SHA256SUMS.sig", provenance_name(version)}
    for name in sorted(os.listdir(dist)):
        path = os.path.join(dist, name)
        if not os.path.isfile(path) or name in own:
            continue
        if not carries.search(name):
            left.append((name, "another version"))
            continue
        bill = path if name.endswith(".cdx.json") else None
        if name.endswith(".deb"):
            bill = path[:-len(".deb")] + ".cdx.json"
        if bill:
            when = bill_epoch(bill)
            if when is None:
                left.append((name, f"no time in {os.path.basename(bill)}"))
                continue
            if when != int(epoch):
                left.append((name, f"another commit: made at {iso(when)}, this commit at {iso(epoch)}"))
                continue
        keep.append(name)
    return keep, left


def cmd_select(dist, version, epoch):
    keep, left = select(dist, version, epoch)
    if left:
        print("windows.sh dist: left out of this release, not of it: "
              + "; ".join(f"{n} ({why})" for n, why in left), file=sys.stderr)
    for name in keep:
        print(name)


# --- write -------------------------------------------------------------------------------

def portable(value, source, stacks):
    """VALUE without the paths of this machine: the checkout and the stacks' folder."""
    if source:
        value = value.replace(source.rstrip("/"), "$SOURCE")
    if stacks:
        value = value.replace(stacks.rstrip("/"), "$STACKS")
    return value


def build_of(build):
    path = os.path.join(build, "build-record.json")
    try:
        record = json.load(open(path, encoding="utf-8"))
    except (OSError, ValueError):
        raise SystemExit(f"provenance: no build record {path}; build with scripts/windows/build.sh")
    settings = record.get("settings", {})
    stack = settings.get("RIGSCOUT_WINDOWS_STACK", "")
    stack_json = os.path.join(stack, "stack.json")
    try:
        stack_record = json.load(open(stack_json, encoding="utf-8"))
    except (OSError, ValueError):
        raise SystemExit(f"provenance: no record of the stack's sources {stack_json}")
    source, stacks = record.get("source", ""), os.path.dirname(stack.rstrip("/"))
    shown = {}
    for name, value in settings.items():
        if name == "RIGSCOUT_DATABASE_PUBLIC_KEY" and value and os.path.isfile(value):
            value = "sha256:" + sha256(value)
        shown[name] = portable(value, source, stacks)
    return {
        "arch": stack_record.get("arch") or os.path.basename(build.rstrip("/")),
        "record": record,
        "stack": stack_record,
        "given": [portable(g, source, stacks) for g in record.get("given", [])],
        "settings": shown,
    }


def stack_dependencies(builds):
    """Every Debian source file of the stacks, once, with the architectures that use it."""
    found = {}
    for b in builds:
        for part in b["stack"].get("parts", []):
            purl = f"pkg:deb/debian/{part['source_package']}@{part['version']}?arch=source"
            for f in part.get("source_files", []):
                key = (f["name"], f["sha256"])
                entry = found.setdefault(key, {
                    "name": f["name"], "uri": purl, "digest": {"sha256": f["sha256"]},
                    "annotations": {"part": part["part"], "stacks": []}})
                if b["arch"] not in entry["annotations"]["stacks"]:
                    entry["annotations"]["stacks"].append(b["arch"])
    for entry in found.values():
        entry["annotations"]["stacks"].sort()
    return [found[k] for k in sorted(found)]


def toolchain_dependencies():
    out = subprocess.run(["dpkg-query", "-W", "-f", "${db:Status-Abbrev}\t${Package}\t${Version}\t${Architecture}\n",
                          *TOOLCHAIN], capture_output=True, text=True, check=False).stdout
    found = []
    for line in sorted(out.splitlines()):
        status, package, version, arch = (line.split("\t") + ["", "", "", ""])[:4]
        if status.startswith("ii"):
            found.append({"name": package, "uri": f"pkg:deb/debian/{package}@{version}?arch={arch}",
                          "annotations": {"role": "toolchain"}})
    return found


def statement(dist, version, epoch, builds, names):
    commits = {b["record"].get("commit") for b in builds}
    if len(commits) != 1:
        raise SystemExit("provenance: the builds are of different commits: " + ", ".join(sorted(map(str, commits))))
    commit = commits.pop()
    repo = os.environ.get("RIGSCOUT_SOURCE_URL") or SOURCE_URL
    by_arch = sorted(builds, key=lambda b: b["arch"])
    return {
        "_type": "https://in-toto.io/Statement/v1",
        "subject": [{"name": n, "digest": {"sha256": sha256(os.path.join(dist, n))}} for n in sorted(names)],
        "predicateType": "https://slsa.dev/provenance/v1",
        "predicate": {
            "buildDefinition": {
                "buildType": BUILD_TYPE,
                "externalParameters": {
                    "source": {"repository": repo, "commit": commit},
                    "version": version,
                    "builds": {b["arch"]: {"given": b["given"], "settings": b["settings"]} for b in by_arch},
                },
                "internalParameters": {
                    "sourceDateEpoch": int(epoch),
                    "builds": {b["arch"]: {"clean": bool(b["record"].get("clean")),
                                           "testSettings": b["record"].get("test_settings", [])} for b in by_arch},
                },
                "resolvedDependencies": [{"name": "source", "uri": f"git+{repo}@{commit}",
                                          "digest": {"gitCommit": commit}}]
                + stack_dependencies(by_arch) + toolchain_dependencies(),
            },
            "runDetails": {
                "builder": {"id": os.environ.get("RIGSCOUT_BUILDER_ID") or BUILDER_ID},
                "metadata": {
                    "invocationId": "urn:uuid:" + str(uuid.uuid5(uuid.NAMESPACE_URL, f"{repo}@{commit}#{version}")),
                    "startedOn": iso(epoch),
                    "finishedOn": iso(epoch),
                },
            },
        },
    }


def cmd_write(args):
    if "--" not in args:
        sys.exit(__doc__)
    cut = args.index("--")
    (dist, version, epoch, _root, *build_dirs), names = args[:cut], args[cut + 1:]
    if not build_dirs or not names:
        sys.exit(__doc__)
    builds = [build_of(b) for b in build_dirs]
    payload = json.dumps(statement(dist, version, epoch, builds, names), sort_keys=True,
                         separators=(",", ":")).encode()
    name = provenance_name(version)
    key = os.environ.get("RIGSCOUT_RELEASE_KEY", "")
    attach = os.environ.get("RIGSCOUT_SIGNATURES", "")
    published = os.environ.get("RIGSCOUT_RELEASE_PUBKEY", "")
    message = pae(PAYLOAD_TYPE, payload)
    if key:
        signatures = [{"keyid": keyid(key, private=True),
                       "sig": base64.b64encode(ed25519("sign", key, message)).decode()}]
        os.makedirs(os.path.join(dist, "signatures"), exist_ok=True)
        with open(os.path.join(dist, "signatures", name + ".sigs.json"), "w", encoding="utf-8") as f:
            json.dump(signatures, f, indent=2)
            f.write("\n")
        said = f"the provenance {name} is signed with the release key {key}"
    elif attach and os.path.isfile(os.path.join(attach, name + ".sigs.json")):
        signatures = json.load(open(os.path.join(attach, name + ".sigs.json"), encoding="utf-8"))
        if published and not any(ed25519("verify", published, message, base64.b64decode(s["sig"]))
                                 for s in signatures):
            raise SystemExit(f"provenance: the signatures in {attach} do not verify over this provenance with"
                             f" {published}: this build differs from the one that was signed")
        os.makedirs(os.path.join(dist, "signatures"), exist_ok=True)
        with open(os.path.join(dist, "signatures", name + ".sigs.json"), "w", encoding="utf-8") as f:
            json.dump(signatures, f, indent=2)
            f.write("\n")
        said = f"the provenance {name} carries the signatures in {attach}"
    else:
        signatures = []
        said = f"the provenance {name} is not signed (RIGSCOUT_RELEASE_KEY not set)"
    envelope = {"payloadType": PAYLOAD_TYPE, "payload": base64.b64encode(payload).decode(),
                "signatures": signatures}
    tmp = os.path.join(dist, name + ".tmp")
    with open(tmp, "w", encoding="utf-8") as f:
        f.write(json.dumps(envelope, separators=(",", ":")) + "\n")
    os.replace(tmp, os.path.join(dist, name))
    print(f"windows.sh dist: {said}")


# --- verify ------------------------------------------------------------------------------

def validator(name):
    import jsonschema
    schema = json.load(open(os.path.join(SCHEMAS, name), encoding="utf-8"))
    cls = jsonschema.validators.validator_for(schema)
    cls.check_schema(schema)
    return cls(schema)


def sums_of(path):
    listed = {}
    for line in open(path, encoding="utf-8"):
        m = re.match(r"^([0-9a-f]{64}) [ *](.+)$", line.rstrip("\n"))
        if m:
            listed[m.group(2)] = m.group(1)
    return listed


def faults(path, sums, public):
    name = os.path.basename(path)
    try:
        lines = [l for l in open(path, encoding="utf-8").read().splitlines() if l.strip()]
        envelopes = [json.loads(l) for l in lines]
    except (OSError, ValueError) as e:
        return [f"{name}: not JSON lines ({e})"]
    if not envelopes:
        return [f"{name}: no envelope"]
    found = []
    envelope_schema, statement_schema = validator("dsse-envelope.schema.json"), validator("slsa-provenance-v1.schema.json")
    listed = sums_of(sums)
    listed.pop(name, None)
    for i, env in enumerate(envelopes, 1):
        where = f"{name}, envelope {i}"
        errors = sorted(e.message for e in envelope_schema.iter_errors(env))
        if errors:
            found.append(f"{where}: not a DSSE envelope: {errors[0]}")
            continue
        try:
            payload = base64.b64decode(env["payload"], validate=True)
            stmt = json.loads(payload)
        except ValueError as e:
            found.append(f"{where}: the payload is not base64 JSON ({e})")
            continue
        errors = sorted(f"{'/'.join(map(str, e.absolute_path)) or '(top)'}: {e.message}"
                        for e in statement_schema.iter_errors(stmt))
        if errors:
            found.append(f"{where}: not an in-toto Statement v1 of SLSA provenance v1: {errors[0]}")
            continue
        subjects = {s["name"]: s["digest"].get("sha256") for s in stmt["subject"]}
        if subjects != listed:
            differ = sorted(n for n in set(subjects) | set(listed) if subjects.get(n) != listed.get(n))
            found.append(f"{where}: its subjects are not the files of SHA256SUMS: {', '.join(differ)}")
        if public:
            message = pae(env["payloadType"], payload)
            if not any(ed25519("verify", public, message, base64.b64decode(s["sig"])) for s in env["signatures"]):
                found.append(f"{where}: no signature verifies with {public}"
                             + (" (it has none: an unsigned release)" if not env["signatures"] else ""))
    return found


def cmd_verify(args):
    if len(args) not in (2, 3):
        sys.exit(__doc__)
    found = faults(args[0], args[1], args[2] if len(args) == 3 else "")
    for line in found:
        print(line)
    return 1 if found else 0


def main():
    args = sys.argv[1:]
    if not args:
        sys.exit(__doc__)
    cmd, args = args[0], args[1:]
    if cmd == "select" and len(args) == 3:
        cmd_select(*args)
    elif cmd == "write":
        cmd_write(args)
    elif cmd == "verify":
        sys.exit(cmd_verify(args))
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
