"""The fleet page as the browser left it: the memory, processor and overall
columns sorted by clicks, the chart's bars drawn, the file not read listed.
Usage: fleet_check.py <what the driving script saw, JSON>"""
import json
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

print("fleet page: rendered, sorted")
