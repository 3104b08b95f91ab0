"""The comparison page as the browser left it: the machine table sorted by the
verdict under NEW, the entries named for every category that moves, the moves
counted and marked.
Usage: compare_check.py <what the driving script saw, JSON>"""
import json
import sys

seen = json.load(open(sys.argv[1], encoding="utf-8"))
assert seen["headings"][7] == "GPU" and seen["headings"][9].startswith("Entries"), seen["headings"]
# Three machines change: recommended (CPU, GPU), minimum (GPU) and outdated-driver (GPU).
assert sorted(seen["machines"]) == ["minimum-desktop.json", "outdated-driver-desktop.json",
                                    "recommended-desktop.json"], seen["machines"]
rank = {"PASS": 0, "MINSPEC": 1, "UNKNOWN": 2, "FAIL": 3}
def new(cell):
    return rank[cell.split("\u2192")[-1].strip()]
assert [new(c) for c in seen["gpuUp"]] == sorted(new(c) for c in seen["gpuUp"]), seen["gpuUp"]
assert [new(c) for c in seen["gpuDown"]] == sorted((new(c) for c in seen["gpuDown"]), reverse=True), seen["gpuDown"]
assert seen["gpuUp"][0] == "MINSPEC \u2192 PASS", seen["gpuUp"]
assert all("matched under" in e for e in seen["entries"]), seen["entries"]
# Every category that moves on a machine names at least one entry of its own.
categories = ["Operating system", "Memory", "USB", "Processor", "Graphics"]
for row in seen["rows"]:
    for k, name in enumerate(categories):
        if "\u2192" in row[3 + k]:
            assert name + ": " in row[9], (row[0], name, row[9])
assert seen["overallMoves"]["moves-PASS-FAIL"] == "1", seen["overallMoves"]
assert seen["overallMoves"]["moves-FAIL-FAIL"] == "3", seen["overallMoves"]
assert seen["moved"] >= 5, seen
assert seen["skipped"] == 1, seen

print("comparison page: rendered, sorted by the new verdict, changes marked")
