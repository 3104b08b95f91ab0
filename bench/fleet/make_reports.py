#!/usr/bin/env python3
"""Writes FILES report files as a report folder holds them after many runs of MACHINES
computers: "<host>-<UTC>.json" with Host, DeviceId, Timestamp, Database,
DatabaseSerial, Mock and Remediation beside the results of a seed (rigscout --json of
the sample machines), file i a run of machine i % MACHINES, later runs later in time.
Usage: make_reports.py <seed dir> <out dir> <files> <machines>"""
import json
import os
import random
import sys
import time

seeds_dir, out_dir, count, machines = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
seeds = [json.load(open(os.path.join(seeds_dir, f))) for f in sorted(os.listdir(seeds_dir))]
rng = random.Random(17)
keys = ("OsResult", "RamResult", "UsbResult", "CpuResult", "VideoCardResult")
steps = {"OsResult": "System", "RamResult": "Part", "UsbResult": "Driver", "CpuResult": "NewPC",
         "VideoCardResult": "Driver"}
verdicts = ["PASS", "MINSPEC", "FAIL", "UNKNOWN"]
start = 1797552000
os.makedirs(out_dir, exist_ok=True)
for i in range(count):
    pc = i % machines
    doc = dict(seeds[i % len(seeds)])
    for key in keys:
        v = rng.choice([0, 0, 0, 1, 2, 3])
        doc[key], doc[key + "_str"] = v, verdicts[v]
    worst = max((doc[k] for k in keys), key=lambda v: [0, 1, 3, 2][v])
    doc["OverallResult"], doc["OverallResult_str"] = worst, verdicts[worst]
    when = start + i * 60
    host = "PC-%05d" % pc
    doc.update(Host=host, DeviceId="%064x" % (pc * 2654435761 + 1), Timestamp=when, Database="built-in",
               DatabaseSerial=7, Mock=False,
               Remediation={k: steps[k] for k in keys if doc[k] not in (0, 3)})
    name = "%s-%s.json" % (host, time.strftime("%Y%m%dT%H%M%SZ", time.gmtime(when)))
    with open(os.path.join(out_dir, name), "w") as f:
        json.dump(doc, f, indent=4, ensure_ascii=False)
