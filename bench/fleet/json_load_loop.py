#!/usr/bin/env python3
"""The peer of rigscout --fleet in the benchmark: json.load of every *.json under a folder."""
import json
import os
import sys

n = 0
for folder, _, names in os.walk(sys.argv[1]):
    for name in names:
        if name.endswith(".json"):
            with open(os.path.join(folder, name), "rb") as f:
                json.load(f)
            n += 1
print(n)
