#!/usr/bin/env python3
"""Writes the NEW database of the --compare-db benchmark: the compiled-in one with
changes of the kinds a maker publishes, each moving some of the generated machines
(the i7-4790K key leaves the white list, the RX 470 of revision CF moves up to it,
a GeForce GTX 1080 Ti joins it, an AMD USB controller's minimum driver goes up).
Usage: make_changed_database.py <Compatibility.json> <out>"""
import json
import sys

db = json.load(open(sys.argv[1]))
db["CpuWhiteList"] = [e for e in db["CpuWhiteList"]
                      if (e.get("CoreType"), e.get("Generation"), e.get("PerfTag"), e.get("Flags")) != (7, 4, 790, "K")]
rx470 = [e for e in db["VideoCardMinSpecList"] if e.get("RevID") == "00CF"]
db["VideoCardMinSpecList"] = [e for e in db["VideoCardMinSpecList"] if e.get("RevID") != "00CF"]
db["VideoCardWhiteList"] += rx470 + [{"Name": "NVIDIA GeForce GTX 1080 Ti", "Vendor": "NVIDIA", "PID": "1B06",
                                      "RevID": "Any"}]
for e in db["UsbWhiteList"]:
    if e["Vendor"] == "AMD" and e["OS"] == "WIN_7_SP1":
        e["MinDriver"] = "1.1.0.160"
with open(sys.argv[2], "w") as f:
    json.dump(db, f, indent=1)
