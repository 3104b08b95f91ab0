"""The shared folder's repeats for the fleet page's test: one computer run three
times (by device id; upgraded before its newest run) and another twice by its name
only. The newest runs sort neither first nor last by name, so only the times the
results record can pick them. A --mock run on DESK-9, newer than all of them,
must not replace its real result. Report files record what would bring each
category up ("Remediation"): LAB-2 needs a new PC, DRV-3 only a driver update.
Usage: fleet_runs.py <old results> <upgraded results> <folder to write into>"""
import json
import os
import sys

old = json.load(open(sys.argv[1], encoding="utf-8"))
upgraded = json.load(open(sys.argv[2], encoding="utf-8"))
out = sys.argv[3]
os.makedirs(out, exist_ok=True)
runs = [("DESK-9-run-1.json", old, "DESK-9", "5d1c-0e11", 1797300000),
        ("DESK-9-run-2.json", upgraded, "DESK-9", "5d1c-0e11", 1797559859),
        ("DESK-9-run-3.json", old, "DESK-9", "5d1c-0e11", 1797400000),
        ("LAB-2-new.json", old, "lab-2", "", 1797100000),
        ("LAB-2-old.json", old, "LAB-2", "", 1797000000)]
runs.append(("DESK-9-mock.json", old, "DESK-9", "5d1c-0e11", 1797600000))
runs.append(("DRV-3.json", old, "DRV-3", "", 1797500000))
steps = {"LAB-2-new.json": {"CpuResult": "NewPC", "VideoCardResult": "Part"},
         "DRV-3.json": {"VideoCardResult": "Driver"}}
for name, results, host, device, when in runs:
    run = dict(results, Host=host, DeviceId=device, Timestamp=when, Mock=name.endswith("-mock.json"),
               Remediation=steps.get(name, {}))
    with open(os.path.join(out, name), "w", encoding="utf-8") as f:
        json.dump(run, f, indent=4)
