"""The fleet page as the browser left it: the memory, processor and overall
columns sorted by clicks, the chart's bars drawn, the file not read listed, each
computer of the repeated runs once, by its newest run, a mock run apart, and
when and from what the page was made.
Usage: fleet_check.py <what the driving script saw, JSON>"""
import json
import re
import sys

seen = json.load(open(sys.argv[1], encoding="utf-8"))
up = [int(x) for x in seen["memoryUp"]]
assert up == sorted(up), "memory ascending: %s" % up
assert [int(x) for x in seen["memoryDown"]] == sorted(up, reverse=True), "memory descending"
assert seen["processor"] == sorted(seen["processor"], key=str.lower), seen["processor"]
rank = {"PASS": 0, "MINSPEC": 1, "UNKNOWN": 2, "FAIL": 3}
assert [rank[v] for v in seen["overall"]] == sorted(rank[v] for v in seen["overall"]), seen["overall"]
assert seen["bars"] >= 3 and seen["barWidth"] > 100, seen
assert seen["skipped"] == 1, seen

# The repeats of fleet_runs.py: only each computer's newest run is in the table.
names = {f.replace("\\", "/").rsplit("/", 1)[-1] for f in seen["files"]}
assert {"DESK-9-run-2.json", "LAB-2-new.json"} <= names, sorted(names)
assert not names & {"DESK-9-run-1.json", "DESK-9-run-3.json", "LAB-2-old.json"}, sorted(names)
assert seen["superseded"] and re.match(r"\d+ older results of the same machines superseded", seen["superseded"]), seen
assert int(seen["superseded"].split()[0]) >= 3, seen["superseded"]
# The mock run on DESK-9 is newer than its real runs, yet apart: in its own table, not in the machines'.
assert "DESK-9-mock.json" not in names, sorted(names)
assert [f.replace("\\", "/").rsplit("/", 1)[-1] for f in seen["mockFiles"]] == ["DESK-9-mock.json"], seen["mockFiles"]
assert seen["mockRuns"] and seen["mockRuns"].startswith("1 mock run, counted apart"), seen["mockRuns"]
assert re.fullmatch(r"Made \d{4}-\d\d-\d\d \d\d:\d\d UTC from .+/in\.", seen["made"]), seen["made"]

# Each PC not PASS once, under its biggest step: LAB-2 a new PC, DRV-3 only a driver
# update; the sample results record no step. Every line is drawn.
fixes = {i: (text, height) for i, text, height in seen["remediation"]}
assert fixes["fix-NewPC"][0] == "1 PC needs a new PC.", fixes
assert fixes["fix-Driver"][0] == "1 PC needs only a driver update.", fixes
assert re.match(r"\d+ PCs are not PASS with no step known", fixes["fix-none"][0]), fixes
assert all(height > 0 for _, height in fixes.values()), fixes

print("fleet page: rendered, sorted, repeats superseded")
