#!/usr/bin/env python3
"""Writes N results files for the fleet benchmark, varied from seed results files
(rigscout --json of the sample machines): names, memory, verdicts and device ids
change from file to file; about one in a hundred repeats a device id.
Usage: make_fleet.py <seed dir> <out dir> <count>"""
import json
import os
import random
import sys

seeds_dir, out_dir, count = sys.argv[1], sys.argv[2], int(sys.argv[3])
seeds = [json.load(open(os.path.join(seeds_dir, f))) for f in sorted(os.listdir(seeds_dir))]
rng = random.Random(13)
verdicts = ["PASS", "MINSPEC", "FAIL", "UNKNOWN"]
os.makedirs(out_dir, exist_ok=True)
for i in range(count):
    doc = json.loads(json.dumps(seeds[i % len(seeds)]))
    if i % 2:
        doc["DeviceId"] = "%064x" % (rng.getrandbits(256) if i % 100 else i - 1)
    doc["RamMb"] = rng.choice([4096, 8192, 16384, 32768]) - rng.randrange(200)
    for key in ("CpuResult", "VideoCardResult", "RamResult", "UsbResult", "OsResult"):
        v = rng.choice([0, 0, 0, 1, 2, 3])
        doc[key], doc[key + "_str"] = v, verdicts[v]
    worst = max((doc[k] for k in ("CpuResult", "VideoCardResult", "RamResult", "UsbResult", "OsResult")),
                key=lambda v: [0, 1, 3, 2][v])
    doc["OverallResult"], doc["OverallResult_str"] = worst, verdicts[worst]
    for key in ("MatchedCpu", "MatchedVideoCard"):
        if doc.get(key):
            doc[key]["Name"] += " rev %d" % (i % 37)
    with open(os.path.join(out_dir, "machine-%05d.json" % i), "w") as f:
        json.dump(doc, f, indent=4, ensure_ascii=False)
