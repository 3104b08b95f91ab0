#!/usr/bin/env python3
"""Checks the Group Policy templates before they ship: both files well-formed (xmllint),
every policy a machine policy under the programs' own key that sets one of the values
the programs read, in the form they read it, each of those values set by some policy,
and every string, presentation, category and platform the ADMX names defined. The key,
the values and their forms are those of deploy/PolicyValues.tsv, which the programs are
built from.

  check_policy.py [POLICY_DIR]    (default: packaging/windows/policy beside this script)

Prints one line per fault and exits 1 when there is any.
"""

import os
import re
import subprocess
import sys
import xml.etree.ElementTree as ET

import policy_table

NS = "{http://schemas.microsoft.com/GroupPolicy/2006/07/PolicyDefinitions}"
KEY, _values = policy_table.read()
# A path is entered as a text element, written as the table's first type; a switch is a
# policy of its own that writes DWORD 1 when enabled and 0 when disabled.
ELEMENT = {"path": "text", "switch": "switch"}
VALUES = {v.name: v for v in _values}
REF = re.compile(r"\$\((string|presentation)\.([^)]*)\)")


def tag(e):
    return e.tag[len(NS):] if e.tag.startswith(NS) else e.tag


def decimal_of(parent):
    if parent is None:
        return None
    found = [c for c in parent if tag(c) == "decimal"]
    return found[0].get("value") if len(found) == 1 and len(parent) == 1 else None


def check_policy(policy, faults, setters):
    name = policy.get("name")
    where = f"policy {name}"
    if policy.get("class") != "Machine":
        faults.append(f"{where}: class {policy.get('class')!r}; the programs read the machine's policies only")
    if policy.get("key") != KEY:
        faults.append(f"{where}: key {policy.get('key')!r}, not {KEY}")
    elements = policy.find(NS + "elements")
    own = policy.get("valueName")
    if own is not None:
        if own not in VALUES:
            faults.append(f"{where}: sets {own}, which the programs do not read")
        elif VALUES[own].kind != "switch":
            faults.append(f"{where}: sets {own} as a switch; the programs read it as text")
        else:
            on, off = (decimal_of(policy.find(NS + w)) for w in ("enabledValue", "disabledValue"))
            if (on, off) != ("1", "0"):
                faults.append(f"{where}: {own} must be DWORD 1 when enabled and 0 when disabled, is {on}/{off}")
            setters.setdefault(own, []).append(name)
    ids = set()
    for e in list(elements) if elements is not None else []:
        value, kind = e.get("valueName"), tag(e)
        ids.add(e.get("id"))
        if e.get("key") not in (None, KEY):
            faults.append(f"{where}: element {e.get('id')} writes under {e.get('key')}, not {KEY}")
        if value not in VALUES:
            faults.append(f"{where}: element {e.get('id')} sets {value}, which the programs do not read")
            continue
        want = ELEMENT[VALUES[value].kind]
        if kind != want:
            faults.append(f"{where}: {value} is a {kind} element; the programs read it as {want}")
            continue
        written = "REG_EXPAND_SZ" if e.get("expandable") == "true" else "REG_SZ"
        if written != VALUES[value].written:
            faults.append(f"{where}: {value} is written as {written}; the installer writes"
                          f" {VALUES[value].written} ({os.path.basename(policy_table.TABLE)})")
        setters.setdefault(value, []).append(name)
    if own is None and not ids:
        faults.append(f"{where}: sets no value")
    return ids


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "policy")
    admx_path = os.path.join(folder, "Rigscout.admx")
    adml_path = os.path.join(folder, "en-US", "Rigscout.adml")
    lint = subprocess.run(["xmllint", "--noout", admx_path, adml_path], capture_output=True, text=True)
    if lint.returncode != 0:
        print(lint.stderr.strip() or f"xmllint failed on {admx_path} or {adml_path}")
        return 1
    admx, adml = ET.parse(admx_path).getroot(), ET.parse(adml_path).getroot()
    faults = []

    strings = {s.get("id") for s in adml.iter(NS + "string")}
    presentations = {p.get("id"): p for p in adml.iter(NS + "presentation")}
    categories = {c.get("name") for c in admx.iter(NS + "category")}
    platforms = {d.get("name") for d in admx.iter(NS + "definition")}

    # Every $(string.X) and $(presentation.X) anywhere in the ADMX.
    for e in admx.iter():
        for attr, text in e.attrib.items():
            for kind, ref in REF.findall(text):
                table = strings if kind == "string" else presentations
                if ref not in table:
                    faults.append(f"{tag(e)} {e.get('name') or e.get('id') or ''}: {attr} names {kind} {ref!r},"
                                  f" which {os.path.relpath(adml_path, folder)} does not define")
    for e in admx.iter(NS + "parentCategory"):
        if e.get("ref") not in categories:
            faults.append(f"parent category {e.get('ref')!r} is not defined")
    for e in admx.iter(NS + "supportedOn"):
        if e.get("ref") is not None and e.get("ref") not in platforms:
            faults.append(f"supportedOn {e.get('ref')!r} is not defined")

    setters = {}
    for policy in admx.iter(NS + "policy"):
        ids = check_policy(policy, faults, setters)
        ref = REF.fullmatch(policy.get("presentation") or "")
        shown = presentations.get(ref.group(2)) if ref else None
        if ids and shown is None:
            faults.append(f"policy {policy.get('name')}: has elements but no presentation to enter them")
        if shown is not None:
            for control in shown:
                if control.get("refId") is not None and control.get("refId") not in ids:
                    faults.append(f"presentation {shown.get('id')}: {tag(control)} refers to {control.get('refId')!r},"
                                  f" not an element of policy {policy.get('name')}")
            missing = ids - {c.get("refId") for c in shown}
            for m in sorted(missing):
                faults.append(f"presentation {shown.get('id')}: no control for element {m}")
    for value in VALUES:
        if value not in setters:
            faults.append(f"no policy sets {value}")
        elif len(setters[value]) > 1:
            faults.append(f"{value} is set by more than one policy: {', '.join(setters[value])}")

    for f in faults:
        print(f"{admx_path}: {f}")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
