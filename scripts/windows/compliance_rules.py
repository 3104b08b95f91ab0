#!/usr/bin/env python3
"""The rules file of Intune's custom compliance for the checker's discovery line
(rigscout --compliance, reports/Compliance.h), and the check that holds it to what
Intune documents.

  compliance_rules.py make --out FILE [--cache CMakeCache.txt]... [--database FILE]
  compliance_rules.py check FILE [--line JSON]...
  compliance_rules.py faults FILE --line JSON

make writes {"Rules": [...]} for this source tree's version: the overall Level at most
1 (PASS or MINSPEC; Intune requires every rule to hold, so this is one rule, not two
on the verdict texts), the database's Serial at least the one of --database (default:
the database built into the programs, ui/resources/Compatibility.json), and the
checker's Version at least this one. No rule looks at Mock. MoreInfoUrl is the product
page, RIGSCOUT_PRODUCT_PAGE_URL of the builds' caches (all must agree) or else of
cmake/BuildSettings.cmake. The texts Company Portal shows come from the programs' own
catalogues, ui/translations/rigscoutgui_{en,de,fr}.ts. It checks what it wrote and
writes nothing when the check finds a fault.

check prints one line per fault, named as Intune's validation names it (Microsoft
Graph's deviceComplianceScriptRulesValidationError), and exits 1 when there is any.
With --line, each discovery line is also checked as the device's compliance run would
take it (Intune's errors 65008, 65009 and 65010) and judged by the rules: one line each,
"compliant" or the settings that fail.

faults plants each fault the check guards in a copy of FILE (and of the line) and
prints one line per fault: whether the check named it. Exit 1 when one went unnamed or
when FILE itself has a fault.

Intune documents the operators, data types, languages, the size (100 KB, read here as
100,000 bytes) and the number of rules (100), and names errors for a setting name,
operand, title, description and address that is too large without a number: those
bounds (TOO_LARGE) are ours, well above what the rules need. Which operator goes with
which data type Intune does not list; Boolean and String take only IsEquals and
NotEquals here.
"""

import argparse
import copy
import datetime
import json
import os
import re
import sys
import xml.etree.ElementTree as ET

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))

MAX_BYTES = 100_000
MAX_RULES = 100
OPERATORS = {"IsEquals", "NotEquals", "GreaterThan", "GreaterEquals", "LessThan", "LessEquals"}
DATATYPES = {"Boolean", "Int64", "Double", "String", "DateTime", "Version"}
UNORDERED = {"Boolean", "String"}
LANGUAGES = {"cs_CZ", "da_DK", "de_DE", "el_GR", "en_US", "es_ES", "fi_FI", "fr_FR", "hu_HU", "it_IT", "ja_JP",
             "ko_KR", "nb_NO", "nl_NL", "pl_PL", "pt_BR", "ro_RO", "ru_RU", "sv_SE", "tr_TR", "zh_CN", "zh_TW"}
TOO_LARGE = {"SettingName": 128, "Operand": 256, "MoreInfoUrl": 2048, "Title": 512, "Description": 2048}
SETTING_NAME = re.compile(r"[A-Za-z][A-Za-z0-9_]*")
# Company Portal shows plain text: markup or a catalogue's %1 would be shown as it is.
NOT_PLAIN = re.compile(r"<[A-Za-z/!]|%[0-9]|[\x00-\x1f\x7f]")

# The rules, each with the catalogue entries (context, source) of its title and description.
LEVEL_TEXT = ("This PC does not meet the minimum system requirements for Vesk, or some of its parts could not be"
              " checked. Open Halvex Compatibility Check on this PC to see the result for each part and what would"
              " pass.")
SERIAL_TITLE = "The requirements this PC was checked against are out of date."
SERIAL_TEXT = ("Your organization requires a newer list of Vesk requirements than the one this PC was checked against."
               " Install the latest Halvex Compatibility Check, or contact your IT department.")
RULES = [
    ("Level", "LessEquals", "Int64", lambda facts: "1",
     ("CompatWindow", "Result Summary Fail"), ("Compliance", LEVEL_TEXT)),
    ("DatabaseSerial", "GreaterEquals", "Int64", lambda facts: str(facts["serial"]),
     ("Compliance", SERIAL_TITLE), ("Compliance", SERIAL_TEXT)),
    ("Version", "GreaterEquals", "Version", lambda facts: facts["version"],
     ("CompatWindowClass", "This tool is out of date."),
     ("CompatWindowClass", "Please download and run the latest version of the compatibility tool for the most"
                           " accurate results.")),
]
CATALOGUES = {"en_US": "en", "de_DE": "de", "fr_FR": "fr"}


class Stop(Exception):
    pass


# --- Values as Intune reads them -------------------------------------------------------

def parse_int64(v):
    if isinstance(v, bool):
        return None
    if isinstance(v, int):
        n = v
    elif isinstance(v, str) and re.fullmatch(r"-?[0-9]+", v.strip()):
        n = int(v)
    else:
        return None
    return n if -(1 << 63) <= n < (1 << 63) else None


def parse_double(v):
    if isinstance(v, bool):
        return None
    if isinstance(v, (int, float)):
        return float(v)
    try:
        return float(v) if isinstance(v, str) and v.strip() else None
    except ValueError:
        return None


def parse_boolean(v):
    if isinstance(v, bool):
        return v
    return {"true": True, "false": False}.get(v.lower()) if isinstance(v, str) else None


def parse_version(v):
    """Two to four dotted parts of 0..2^31-1, as .NET's Version reads them."""
    if not isinstance(v, str) or not re.fullmatch(r"[0-9]+(\.[0-9]+){1,3}", v):
        return None
    parts = tuple(int(p) for p in v.split("."))
    return parts + (0,) * (4 - len(parts)) if all(p < (1 << 31) for p in parts) else None


def parse_datetime(v):
    if not isinstance(v, str):
        return None
    try:
        return datetime.datetime.fromisoformat(v.replace("Z", "+00:00"))
    except ValueError:
        return None


PARSE = {"Int64": parse_int64, "Double": parse_double, "Boolean": parse_boolean, "Version": parse_version,
         "DateTime": parse_datetime, "String": lambda v: v if isinstance(v, str) else None}


def holds(operator, value, operand):
    return {"IsEquals": value == operand, "NotEquals": value != operand,
            "GreaterThan": value > operand, "GreaterEquals": value >= operand,
            "LessThan": value < operand, "LessEquals": value <= operand}[operator]


# --- The check -------------------------------------------------------------------------

def check_text(entry, key, where, faults):
    kind = key.lower()
    if key not in entry:
        faults.append((f"{kind}Missing", f"{where} has no {key}"))
        return
    text = entry[key]
    if not isinstance(text, str) or not text.strip() or NOT_PLAIN.search(text):
        faults.append((f"{kind}Invalid", f"{where}: {key} {text!r} is not plain text"))
    elif len(text) > TOO_LARGE[key]:
        faults.append((f"{kind}TooLarge", f"{where}: {key} is {len(text)} characters, more than {TOO_LARGE[key]}"))


def check_rule(rule, where, faults):
    if not isinstance(rule, dict):
        faults.append(("jsonFileInvalid", f"{where} is not an object"))
        return
    name = rule.get("SettingName")
    if "SettingName" not in rule:
        faults.append(("settingNameMissing", f"{where} has no SettingName"))
    elif not isinstance(name, str) or not SETTING_NAME.fullmatch(name):
        faults.append(("settingNameInvalid", f"{where}: SettingName {name!r} is not a name"))
    elif len(name) > TOO_LARGE["SettingName"]:
        faults.append(("settingNameTooLarge", f"{where}: SettingName is {len(name)} characters"))

    operator, datatype = rule.get("Operator"), rule.get("DataType")
    if "Operator" not in rule:
        faults.append(("operatorMissing", f"{where} has no Operator"))
    elif operator not in OPERATORS:
        faults.append(("operatorNotSupported", f"{where}: Operator {operator!r} is not one of Intune's"))
    if "DataType" not in rule:
        faults.append(("datatypeMissing", f"{where} has no DataType"))
    elif datatype not in DATATYPES:
        faults.append(("datatypeNotSupported", f"{where}: DataType {datatype!r} is not one of Intune's"))
    elif datatype in UNORDERED and operator in OPERATORS - {"IsEquals", "NotEquals"}:
        faults.append(("operatorDataTypeCombinationNotSupported", f"{where}: {operator} on {datatype}"))

    if "Operand" not in rule:
        faults.append(("operandMissing", f"{where} has no Operand"))
    else:
        operand = rule["Operand"]
        if datatype in PARSE and PARSE[datatype](operand) is None:
            faults.append(("operandInvalid", f"{where}: Operand {operand!r} is not a {datatype}"))
        if len(json.dumps(operand)) > TOO_LARGE["Operand"]:
            faults.append(("operandTooLarge", f"{where}: Operand is longer than {TOO_LARGE['Operand']} characters"))

    url = rule.get("MoreInfoUrl")
    if "MoreInfoUrl" not in rule:
        faults.append(("moreInfoUriMissing", f"{where} has no MoreInfoUrl"))
    elif not isinstance(url, str) or not re.fullmatch(r"https://[^\s/?#]+[^\s]*", url):
        faults.append(("moreInfoUriInvalid", f"{where}: MoreInfoUrl {url!r} is not an https address"))
    elif len(url) > TOO_LARGE["MoreInfoUrl"]:
        faults.append(("moreInfoUriTooLarge", f"{where}: MoreInfoUrl is {len(url)} characters"))

    strings = rule.get("RemediationStrings")
    if not isinstance(strings, list) or not strings:
        faults.append(("remediationStringsMissing", f"{where} has no RemediationStrings"))
        return
    seen = set()
    for k, entry in enumerate(strings):
        at = f"{where} RemediationStrings[{k}]"
        if not isinstance(entry, dict):
            faults.append(("jsonFileInvalid", f"{at} is not an object"))
            continue
        language = entry.get("Language")
        if language not in LANGUAGES:
            faults.append(("unrecognizedLocale", f"{at}: Language {language!r} is not one Intune knows"))
        elif language in seen:
            faults.append(("duplicateLocales", f"{at}: {language} a second time"))
        seen.add(language)
        check_text(entry, "Title", at, faults)
        check_text(entry, "Description", at, faults)
    if "en_US" not in seen:
        faults.append(("englishLocaleMissing", f"{where} has no en_US string"))


def check_rules(data):
    """(name, text) for every fault of the rules file's bytes."""
    faults = []
    if len(data) > MAX_BYTES:
        faults.append(("jsonFileTooLarge", f"{len(data)} bytes, more than {MAX_BYTES}"))
    try:
        doc = json.loads(data.decode("utf-8"))
    except (UnicodeDecodeError, ValueError) as e:
        return faults + [("jsonFileInvalid", f"not JSON in UTF-8: {e}")]
    if not isinstance(doc, dict):
        return faults + [("jsonFileInvalid", "the file is not a JSON object")]
    rules = doc.get("Rules")
    if not isinstance(rules, list) or not rules:
        return faults + [("rulesMissing", "no Rules, or none in it")]
    if len(rules) > MAX_RULES:
        faults.append(("tooManyRulesSpecified", f"{len(rules)} rules, more than {MAX_RULES}"))
    names = {}
    for i, rule in enumerate(rules):
        where = f"rule {i} ({rule.get('SettingName')})" if isinstance(rule, dict) else f"rule {i}"
        check_rule(rule, where, faults)
        # Two rules on one setting: ours never need it, and Intune's reading of it is not documented.
        if isinstance(rule, dict) and isinstance(rule.get("SettingName"), str):
            if rule["SettingName"] in names:
                faults.append(("duplicateRules", f"{where}: {rule['SettingName']} already has rule {names[rule['SettingName']]}"))
            names.setdefault(rule["SettingName"], i)
    return faults


def discovered(datatype, value):
    """A discovered value as its rule's DataType, or None. The line writes numbers and
    switches as JSON's own, so text there is a type error, as is a number for text."""
    if isinstance(value, str) != (datatype in ("String", "Version", "DateTime")):
        return None
    return PARSE[datatype](value)


def judge_line(rules, line):
    """(faults, failing settings) of one discovery line under the rules."""
    try:
        found = json.loads(line)
    except ValueError as e:
        return [("65009", f"the discovery line is not JSON: {e}")], []
    if not isinstance(found, dict) or "\n" in line.strip():
        return [("65009", "the discovery line is not one JSON object on one line")], []
    faults, failing = [], []
    for rule in rules:
        setting, datatype = rule["SettingName"], rule["DataType"]
        if setting not in found:
            faults.append(("65008", f"setting {setting} missing in the discovery line"))
            continue
        value = found[setting]
        typed = discovered(datatype, value)
        if typed is None:
            faults.append(("65010", f"setting {setting}: {value!r} is not a {datatype}"))
            continue
        if not holds(rule["Operator"], typed, PARSE[datatype](rule["Operand"])):
            failing.append(f"{setting}={json.dumps(value)} (wants {rule['Operator']} {rule['Operand']})")
    return faults, failing


def check_all(data, lines):
    faults = check_rules(data)
    verdicts = []
    if not faults:
        rules = json.loads(data.decode("utf-8"))["Rules"]
        for line in lines:
            line_faults, failing = judge_line(rules, line)
            faults += line_faults
            verdicts.append("compliant" if not failing else "not compliant: " + ", ".join(failing))
    return faults, verdicts


# --- Making the file -------------------------------------------------------------------

def read_catalogue(lang):
    """{(context, source): text} of one catalogue; unfinished or empty entries are left out."""
    path = os.path.join(ROOT, "ui", "translations", f"rigscoutgui_{lang}.ts")
    out = {}
    for context in ET.parse(path).getroot().iter("context"):
        name = context.findtext("name")
        for m in context.iter("message"):
            t = m.find("translation")
            # Entries whose code went stay as "vanished"/"obsolete" with their text.
            if t is None or t.get("type") == "unfinished" or not (t.text or "").strip():
                continue
            out[(name, m.findtext("source"))] = " ".join(t.text.split())
    return out


def text_of(catalogues, language, key):
    lang = CATALOGUES[language]
    if key in catalogues[lang]:
        return catalogues[lang][key]
    # As in the window: the English catalogue leaves out a text that is its own English.
    if lang == "en":
        return " ".join(key[1].split())
    raise Stop(f"ui/translations/rigscoutgui_{lang}.ts has no finished translation of {key[1]!r} ({key[0]})")


def product_page(caches):
    urls = set()
    for cache in caches:
        found = re.search(r"^RIGSCOUT_PRODUCT_PAGE_URL:[A-Z]+=(.*)$", open(cache, encoding="utf-8").read(), re.M)
        if not found:
            raise Stop(f"{cache} has no RIGSCOUT_PRODUCT_PAGE_URL")
        urls.add(found.group(1))
    if not caches:
        settings = open(os.path.join(ROOT, "cmake", "BuildSettings.cmake"), encoding="utf-8").read()
        urls.add(re.search(r'set\(RIGSCOUT_PRODUCT_PAGE_URL "([^"]*)"', settings).group(1))
    if len(urls) != 1:
        raise Stop(f"the builds name different product pages: {', '.join(sorted(urls))}")
    url = urls.pop()
    if not url.startswith("https://"):
        raise Stop(f"Intune takes only an https MoreInfoUrl; RIGSCOUT_PRODUCT_PAGE_URL is {url}")
    return url


def make(args):
    cmake = open(os.path.join(ROOT, "CMakeLists.txt"), encoding="utf-8").read()
    version = re.search(r"^project\(Rigscout VERSION ([0-9.]+)", cmake, re.M).group(1)
    database = args.database or os.path.join(ROOT, "ui", "resources", "Compatibility.json")
    serial = json.load(open(database, encoding="utf-8")).get("Serial")
    if isinstance(serial, bool) or not isinstance(serial, int) or serial < 1:
        raise Stop(f"{database}: Serial {serial!r} is not a published number; the rule on it needs one")
    facts = {"serial": serial, "version": version}
    url = product_page(args.cache or [])
    catalogues = {lang: read_catalogue(lang) for lang in CATALOGUES.values()}
    rules = []
    for setting, operator, datatype, operand, title, description in RULES:
        rules.append({
            "SettingName": setting, "Operator": operator, "DataType": datatype, "Operand": operand(facts),
            "MoreInfoUrl": url,
            "RemediationStrings": [{"Language": language, "Title": text_of(catalogues, language, title),
                                    "Description": text_of(catalogues, language, description)}
                                   for language in CATALOGUES],
        })
    data = (json.dumps({"Rules": rules}, indent=2, ensure_ascii=False) + "\n").encode("utf-8")
    faults = check_rules(data)
    if faults:
        raise Stop("the rules made do not pass the check: " + "; ".join(f"{n}: {t}" for n, t in faults))
    tmp = args.out + ".tmp"
    with open(tmp, "wb") as f:
        f.write(data)
    os.replace(tmp, args.out)


# --- The planted faults ----------------------------------------------------------------

def rule0(doc):
    return doc["Rules"][0]


def strings0(doc):
    return rule0(doc)["RemediationStrings"]


def english(doc):
    return next(s for s in strings0(doc) if s["Language"] == "en_US")


def planted():
    """(name, what is planted, change of the document or None, change of the bytes, change of the line)."""
    def drop(key):
        return lambda d: rule0(d).pop(key)

    def put(key, value):
        return lambda d: rule0(d).__setitem__(key, value)

    def text(key, value):
        return lambda d: english(d).__setitem__(key, value)

    def many(d):
        d["Rules"] += [dict(copy.deepcopy(rule0(d)), SettingName=f"Setting{k}") for k in range(MAX_RULES)]

    return [
        ("jsonFileInvalid", "the last brace cut off", None, lambda b: b.rstrip()[:-1], None),
        ("jsonFileInvalid", "an array at the root", None, lambda b: b"[" + b + b"]", None),
        ("jsonFileTooLarge", f"blanks up to {MAX_BYTES + 1} bytes", None, lambda b: b.ljust(MAX_BYTES + 1), None),
        ("rulesMissing", "an empty Rules", lambda d: d.__setitem__("Rules", []), None, None),
        ("tooManyRulesSpecified", f"{MAX_RULES} more rules", many, None, None),
        ("duplicateRules", "the first rule twice", lambda d: d["Rules"].append(copy.deepcopy(rule0(d))), None, None),
        ("settingNameMissing", "no SettingName", drop("SettingName"), None, None),
        ("settingNameInvalid", "SettingName 'Overall Level'", put("SettingName", "Overall Level"), None, None),
        ("settingNameTooLarge", "a SettingName of 300 letters", put("SettingName", "L" * 300), None, None),
        ("operatorMissing", "no Operator", drop("Operator"), None, None),
        ("operatorNotSupported", "Operator 'LessOrEquals'", put("Operator", "LessOrEquals"), None, None),
        ("datatypeMissing", "no DataType", drop("DataType"), None, None),
        ("datatypeNotSupported", "DataType 'Integer'", put("DataType", "Integer"), None, None),
        ("operatorDataTypeCombinationNotSupported", "LessEquals on a String",
         lambda d: rule0(d).update(DataType="String"), None, None),
        ("operandMissing", "no Operand", drop("Operand"), None, None),
        ("operandInvalid", "Int64 Operand 'one'", put("Operand", "one"), None, None),
        ("operandInvalid", "Int64 Operand 1.5", put("Operand", 1.5), None, None),
        ("operandTooLarge", "an Operand of 300 digits", put("Operand", "1" * 300), None, None),
        ("moreInfoUriMissing", "no MoreInfoUrl", drop("MoreInfoUrl"), None, None),
        ("moreInfoUriInvalid", "an http MoreInfoUrl",
         lambda d: rule0(d).update(MoreInfoUrl=rule0(d)["MoreInfoUrl"].replace("https:", "http:")), None, None),
        ("moreInfoUriTooLarge", "a MoreInfoUrl of 3000 characters",
         lambda d: rule0(d).update(MoreInfoUrl=rule0(d)["MoreInfoUrl"] + "a" * 3000), None, None),
        ("remediationStringsMissing", "an empty RemediationStrings", put("RemediationStrings", []), None, None),
        ("englishLocaleMissing", "no en_US string",
         lambda d: strings0(d).remove(english(d)), None, None),
        ("duplicateLocales", "de_DE twice",
         lambda d: strings0(d).append(copy.deepcopy(next(s for s in strings0(d) if s["Language"] == "de_DE"))),
         None, None),
        ("unrecognizedLocale", "Language 'de-DE'",
         lambda d: next(s for s in strings0(d) if s["Language"] == "de_DE").update(Language="de-DE"), None, None),
        ("titleMissing", "no en_US Title", lambda d: english(d).pop("Title"), None, None),
        ("titleInvalid", "an empty en_US Title", text("Title", " "), None, None),
        ("titleTooLarge", "an en_US Title of 600 letters", text("Title", "T" * 600), None, None),
        ("descriptionMissing", "no en_US Description", lambda d: english(d).pop("Description"), None, None),
        ("descriptionInvalid", "catalogue markup in the en_US Description",
         lambda d: english(d).update(Description=english(d)["Description"] + "<br /><br />"), None, None),
        ("descriptionInvalid", "a %1 left in the en_US Description",
         lambda d: english(d).update(Description=english(d)["Description"] + "%1"), None, None),
        ("descriptionTooLarge", "an en_US Description of 3000 letters", text("Description", "D" * 3000), None, None),
        ("65008", "the line without DatabaseSerial", None, None,
         lambda line: {k: v for k, v in json.loads(line).items() if k != "DatabaseSerial"}),
        ("65010", "the line's Level as text", None, None, lambda line: {**json.loads(line), "Level": "2"}),
        ("65010", "the line's Version as a number", None, None, lambda line: {**json.loads(line), "Version": 1.0}),
        ("65009", "the line cut short", None, None, lambda line: line[:-1]),
    ]


def faults(args):
    data = open(args.file, "rb").read()
    found, _ = check_all(data, args.line)
    for name, text in found:
        print(f"{args.file}: {name}: {text}")
    if found:
        return 1
    doc = json.loads(data.decode("utf-8"))
    missed = 0
    for name, what, change, change_bytes, change_line in planted():
        d = copy.deepcopy(doc)
        if change:
            change(d)
        planted_data = json.dumps(d, indent=2, ensure_ascii=False).encode("utf-8")
        if change_bytes:
            planted_data = change_bytes(data)
        lines = list(args.line)
        if change_line:
            changed = change_line(lines[0])
            lines[0] = changed if isinstance(changed, str) else json.dumps(changed, separators=(",", ":"))
        names = {n for n, _ in check_all(planted_data, lines)[0]}
        ok = name in names
        missed += not ok
        print(f"{'named' if ok else 'MISSED'}  {name:40} {what}" + ("" if ok else f" (found: {sorted(names)})"))
    print(f"{len(planted())} faults planted, {missed} missed")
    return 1 if missed else 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    sub = parser.add_subparsers(dest="mode", required=True)
    m = sub.add_parser("make")
    m.add_argument("--out", required=True)
    m.add_argument("--cache", action="append", help="a build's CMakeCache.txt (may be given more than once)")
    m.add_argument("--database", help="the database whose Serial is the minimum")
    c = sub.add_parser("check")
    c.add_argument("file")
    c.add_argument("--line", action="append", default=[], help="a discovery line (rigscout --compliance)")
    f = sub.add_parser("faults")
    f.add_argument("file")
    f.add_argument("--line", action="append", required=True, help="a discovery line (rigscout --compliance)")
    args = parser.parse_args()
    try:
        if args.mode == "make":
            make(args)
            return 0
        if args.mode == "faults":
            return faults(args)
        found, verdicts = check_all(open(args.file, "rb").read(), args.line)
        for name, text in found:
            print(f"{args.file}: {name}: {text}")
        for line, verdict in zip(args.line, verdicts):
            print(f"{verdict}: {line}")
        return 1 if found else 0
    except Stop as e:
        print(f"compliance_rules.py: {e}", file=sys.stderr)
        return 1


if __name__ == "__main__":
    sys.exit(main())
