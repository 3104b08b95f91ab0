"""NEW of the comparison page's test: the i7-4790K key leaves the white list
(recommended desktop: CPU PASS -> UNKNOWN), the RX 470 revision CF moves up to it
(minimum desktop: GPU MINSPEC -> PASS) and the RX 480 entry goes (recommended and
outdated-driver desktops: GPU to FAIL).
Usage: compare_new_db.py <Compatibility.json> <out>"""
import json
import sys

db = json.load(open(sys.argv[1]))
db["CpuWhiteList"] = [e for e in db["CpuWhiteList"] if (e.get("CoreType"), e.get("Generation"), e.get("PerfTag"), e.get("Flags")) != (7, 4, 790, "K")]
db["VideoCardWhiteList"] = [e for e in db["VideoCardWhiteList"] if e["Name"] != "AMD RX 480"]
rx470 = [e for e in db["VideoCardMinSpecList"] if e.get("RevID") == "00CF"]
db["VideoCardMinSpecList"] = [e for e in db["VideoCardMinSpecList"] if e.get("RevID") != "00CF"]
db["VideoCardWhiteList"] += rx470
json.dump(db, open(sys.argv[2], "w"), indent=1)
