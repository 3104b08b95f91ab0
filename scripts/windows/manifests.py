#!/usr/bin/env python3
"""The release's winget and Scoop manifests, and their check.

  manifests.py write DIST VERSION BUILD_DIR...
      DIST/winget/manifests/h/Halvex/Rigscout/VERSION/ (the multi-file manifest, schema
      1.6.0: version, installer, defaultLocale en-US) and DIST/scoop/rigscout.json, over
      the release's zips and installer packages in DIST: the packages by their ProductCode
      (read back from each package), the zips as portable installs of both programs. The
      addresses and texts come from the builds' own settings (their build-record.json).
  manifests.py check DIST
      both validated against the formats' published schemas (scripts/windows/schemas/),
      every hash equal to DIST/SHA256SUMS and every address under the release's base
      address; one line per fault, exit 1 on any.

RIGSCOUT_RELEASE_BASE_URL is where this release's files are published (https, ends in /),
by default https://download.halvex.example/rigscout/VERSION/ (RIGSCOUT_CMAKE_ARGS may give
it as -DRIGSCOUT_RELEASE_BASE_URL=... too).
"""

import json
import os
import re
import subprocess
import sys

import yaml

from stack_record import sha256

HERE = os.path.dirname(os.path.abspath(__file__))
SCHEMAS = os.path.join(HERE, "schemas")
IDENTIFIER = "Halvex.Rigscout"
PUBLISHER = "Halvex"
NAME = "Halvex Compatibility Check"
MANIFEST_VERSION = "1.6.0"
ARCHS = (("x86", "32bit"), ("x64", "64bit"))
PROGRAMS = (("rigscout.exe", "rigscout"), ("rigscoutgui.exe", "rigscoutgui"))
DESCRIPTION = "Tells whether a PC can drive the Halvex Vesk VR headset."


def winget_dir(dist, version):
    return os.path.join(dist, "winget", "manifests", IDENTIFIER[0].lower(), *IDENTIFIER.split("."), version)


def scoop_file(dist):
    return os.path.join(dist, "scoop", "rigscout.json")


def base_url(version):
    url = os.environ.get("RIGSCOUT_RELEASE_BASE_URL", "")
    if not url:
        for word in os.environ.get("RIGSCOUT_CMAKE_ARGS", "").split():
            m = re.match(r"^-DRIGSCOUT_RELEASE_BASE_URL(?::STRING)?=(.*)$", word)
            if m:
                url = m.group(1)
    url = url or f"https://download.halvex.example/rigscout/{version}/"
    if not re.match(r"^https://[A-Za-z0-9._~:/?#@!$&()*+,;=%-]+/$", url):
        raise SystemExit(f"manifests: RIGSCOUT_RELEASE_BASE_URL must be an https URL ending in /, got \"{url}\"")
    return url


def msi_codes(msi):
    """{"ProductCode": ..., "UpgradeCode": ...} as the package itself holds them."""
    out = subprocess.run(["msiinfo", "export", msi, "Property"], capture_output=True, text=True, check=False)
    if out.returncode != 0:
        raise SystemExit(f"manifests: msiinfo cannot read the Property table of {msi}: {out.stderr.strip()}")
    props = dict(line.split("\t", 1) for line in out.stdout.splitlines() if "\t" in line)
    return {k: props.get(k, "") for k in ("ProductCode", "UpgradeCode")}


def settings_of(builds):
    for build in builds:
        try:
            return json.load(open(os.path.join(build, "build-record.json"), encoding="utf-8"))["settings"]
        except (OSError, ValueError, KeyError):
            continue
    raise SystemExit("manifests: no build record in " + ", ".join(builds))


def dump_yaml(path, kind, data):
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        f.write(f"# yaml-language-server: $schema=https://aka.ms/winget-manifest.{kind}.{MANIFEST_VERSION}.schema.json\n\n")
        yaml.safe_dump(data, f, sort_keys=False, allow_unicode=True, width=1000)


def cmd_write(dist, version, builds):
    settings = settings_of(builds)
    base = base_url(version)
    files = {}
    for tag, _ in ARCHS:
        name = f"Rigscout-{version}-windows-{tag}"
        for ext in (".zip", ".msi"):
            path = os.path.join(dist, name + ext)
            if not os.path.isfile(path):
                raise SystemExit(f"manifests: {path} is missing")
            files[tag + ext] = (name + ext, sha256(path))
    installers = []
    for tag, _ in ARCHS:
        name = f"Rigscout-{version}-windows-{tag}"
        msi, msi_hash = files[tag + ".msi"]
        codes = msi_codes(os.path.join(dist, msi))
        installers.append({
            "Architecture": tag, "InstallerType": "msi", "Scope": "machine",
            "InstallerUrl": base + msi, "InstallerSha256": msi_hash.upper(),
            "ProductCode": codes["ProductCode"],
            "AppsAndFeaturesEntries": [{"DisplayName": NAME, "Publisher": PUBLISHER,
                                        "ProductCode": codes["ProductCode"], "UpgradeCode": codes["UpgradeCode"]}],
        })
        zip_name, zip_hash = files[tag + ".zip"]
        installers.append({
            "Architecture": tag, "InstallerType": "zip", "NestedInstallerType": "portable",
            "NestedInstallerFiles": [{"RelativeFilePath": f"{name}\\{exe}", "PortableCommandAlias": alias}
                                     for exe, alias in PROGRAMS],
            "InstallerUrl": base + zip_name, "InstallerSha256": zip_hash.upper(),
        })
    folder = winget_dir(dist, version)
    os.makedirs(folder, exist_ok=True)
    common = {"PackageIdentifier": IDENTIFIER, "PackageVersion": version}
    dump_yaml(os.path.join(folder, f"{IDENTIFIER}.yaml"), "version",
              {**common, "DefaultLocale": "en-US", "ManifestType": "version", "ManifestVersion": MANIFEST_VERSION})
    dump_yaml(os.path.join(folder, f"{IDENTIFIER}.installer.yaml"), "installer",
              {**common, "MinimumOSVersion": "10.0.0.0", "Installers": installers,
               "ManifestType": "installer", "ManifestVersion": MANIFEST_VERSION})
    locale = {**common, "PackageLocale": "en-US", "Publisher": PUBLISHER,
              "PublisherSupportUrl": settings.get("RIGSCOUT_SUPPORT_PAGE_URL") or None,
              "PrivacyUrl": settings.get("RIGSCOUT_PRIVACY_POLICY_URL") or None,
              "PackageName": NAME, "PackageUrl": settings.get("RIGSCOUT_PRODUCT_PAGE_URL") or None,
              "License": "MIT", "ShortDescription": DESCRIPTION, "Moniker": "rigscout",
              "ManifestType": "defaultLocale", "ManifestVersion": MANIFEST_VERSION}
    dump_yaml(os.path.join(folder, f"{IDENTIFIER}.locale.en-US.yaml"), "defaultLocale",
              {k: v for k, v in locale.items() if v is not None})
    scoop = {"version": version, "description": DESCRIPTION}
    if settings.get("RIGSCOUT_PRODUCT_PAGE_URL"):
        scoop["homepage"] = settings["RIGSCOUT_PRODUCT_PAGE_URL"]
    scoop.update({
        "license": "MIT",
        "architecture": {arch: {"url": base + files[tag + ".zip"][0], "hash": files[tag + ".zip"][1],
                                "extract_dir": f"Rigscout-{version}-windows-{tag}"} for tag, arch in ARCHS},
        "bin": ["rigscout.exe"],
        "shortcuts": [["rigscoutgui.exe", NAME]],
    })
    os.makedirs(os.path.dirname(scoop_file(dist)), exist_ok=True)
    with open(scoop_file(dist), "w", encoding="utf-8", newline="\n") as f:
        json.dump(scoop, f, indent=4)
        f.write("\n")


def validator(path):
    import jsonschema
    schema = json.load(open(path, encoding="utf-8"))
    # winget's 1.6.0 installer schema names its draft "http://json-schema.org/draft/2020-12/schema#",
    # which is not the draft's own URI: pick the draft by its name.
    declared = schema.get("$schema", "")
    cls = jsonschema.Draft202012Validator if "2020-12" in declared else jsonschema.Draft7Validator
    cls.check_schema(schema)
    return cls(schema, format_checker=cls.FORMAT_CHECKER)


def schema_faults(label, data, schema_path):
    return [f"{label}: {'/'.join(map(str, e.absolute_path)) or '(top)'}: {e.message}"
            for e in sorted(validator(schema_path).iter_errors(data), key=lambda e: list(map(str, e.path)))]


def cmd_check(dist):
    found = []
    listed = {}
    try:
        for line in open(os.path.join(dist, "SHA256SUMS"), encoding="utf-8"):
            m = re.match(r"^([0-9a-f]{64}) [ *](.+)$", line.rstrip("\n"))
            if m:
                listed[m.group(2)] = m.group(1)
    except OSError:
        return [f"no SHA256SUMS in {dist}"]
    roots = sorted(glob_dirs(os.path.join(dist, "winget", "manifests")))
    if len(roots) != 1:
        return [f"expected one winget manifest folder under {dist}/winget/manifests, found {len(roots)}"]
    folder = roots[0]
    version = os.path.basename(folder)
    base = base_url(version)
    urls = []
    for kind, file in (("version", f"{IDENTIFIER}.yaml"), ("installer", f"{IDENTIFIER}.installer.yaml"),
                       ("defaultLocale", f"{IDENTIFIER}.locale.en-US.yaml")):
        path = os.path.join(folder, file)
        try:
            data = yaml.safe_load(open(path, encoding="utf-8"))
        except (OSError, yaml.YAMLError) as e:
            found.append(f"winget {file}: unreadable ({e})")
            continue
        found += schema_faults(f"winget {file}", data,
                               os.path.join(SCHEMAS, "winget", f"manifest.{kind}.{MANIFEST_VERSION}.json"))
        if data.get("PackageVersion") != version:
            found.append(f"winget {file}: PackageVersion {data.get('PackageVersion')}, not {version}")
        for inst in data.get("Installers", []) if kind == "installer" else []:
            urls.append((f"winget {inst.get('Architecture')} {inst.get('InstallerType')}",
                         inst.get("InstallerUrl", ""), str(inst.get("InstallerSha256", "")).lower()))
            if inst.get("InstallerType") == "msi":
                msi = os.path.join(dist, inst.get("InstallerUrl", "").rsplit("/", 1)[-1])
                if os.path.isfile(msi) and msi_codes(msi)["ProductCode"] != inst.get("ProductCode"):
                    found.append(f"winget {inst.get('Architecture')} msi: ProductCode {inst.get('ProductCode')}"
                                 f" is not the package's {msi_codes(msi)['ProductCode']}")
    try:
        scoop = json.load(open(scoop_file(dist), encoding="utf-8"))
        found += schema_faults("scoop rigscout.json", scoop, os.path.join(SCHEMAS, "scoop", "schema.json"))
        for arch, entry in sorted(scoop.get("architecture", {}).items()):
            urls.append((f"scoop {arch}", entry.get("url", ""), str(entry.get("hash", "")).lower()))
    except (OSError, ValueError) as e:
        found.append(f"scoop rigscout.json: unreadable ({e})")
    for label, url, digest in urls:
        name = url.rsplit("/", 1)[-1]
        if not url.startswith(base):
            found.append(f"{label}: {url} is not under the release's address {base}")
        if name not in listed:
            found.append(f"{label}: {name} is not in SHA256SUMS")
        elif listed[name] != digest:
            found.append(f"{label}: the hash of {name} is not the one in SHA256SUMS")
    return found


def glob_dirs(manifests):
    for top, dirs, files in os.walk(manifests):
        if any(f.endswith(".yaml") for f in files):
            yield top


def main():
    args = sys.argv[1:]
    if len(args) >= 4 and args[0] == "write":
        cmd_write(args[1], args[2], args[3:])
    elif len(args) == 2 and args[0] == "check":
        found = cmd_check(args[1])
        for line in found:
            print(f"manifests: {line}")
        if found:
            sys.exit(1)
        print(f"ok: the winget and Scoop manifests in {args[1]} validate against their schemas and name the files"
              " of SHA256SUMS with its hashes")
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
