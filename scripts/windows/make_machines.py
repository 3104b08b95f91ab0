#!/usr/bin/env python3
"""Writes COUNT mock machines for holding the Windows checker against the Linux one:
processors, adapters and USB controllers drawn from the requirements database's own
lists (and beside them), with drivers, memory and systems around every threshold.
The same seed gives the same machines.

  make_machines.py DATABASE OUT_DIR COUNT [SEED]
"""

import json
import os
import random
import re
import sys

db_path, out_dir, count = sys.argv[1], sys.argv[2], int(sys.argv[3])
rng = random.Random(int(sys.argv[4]) if len(sys.argv) > 4 else 11)
text = open(db_path, encoding="utf-8").read()

vids = {m[0]: int(m[1], 16) for m in re.findall(r'"Vendor": "([^"]+)", "VID": "([0-9A-Fa-f]+)"', text)}
gpu_pids = [int(p, 16) for p in re.findall(r'"Vendor": "(?:AMD|NVIDIA)", "PID": "([0-9A-Fa-f]{4})"', text)]
usb = [(m[0], m[1]) for m in re.findall(r'"Vendor": "([^"]+)", "PID": "([0-9A-Fa-f]{4}|Any)"', text)
       if m[0] in vids]
name_cpus = re.findall(r'"NameSubStr": "([^"]+)"', text)

INTEL = ["i3", "i5", "i7", "i9"]
SUFFIX = ["", "K", "HQ", "HK", "U", "M", "S", "T", "X", "QM", "UM", "E"]
AMD = ["AMD FX(tm)-8350 Eight-Core Processor", "AMD FX(tm)-4300 Quad-Core Processor",
       "AMD Ryzen 5 1600 Six-Core Processor", "AMD Ryzen 7 1700X Eight-Core Processor",
       "AMD EPYC 7551 32-Core Processor", "AMD A10-7850K Radeon R7, 12 Compute Cores 4C+8G",
       "AMD Phenom(tm) II X4 965 Processor", "AMD Athlon(tm) II X2 250 Processor"]
OTHER = ["Intel(R) Xeon(R) CPU E5-2680 v2 @ 2.80GHz", "Intel(R) Core(TM)2 Duo CPU E8400 @ 3.00GHz",
         "Intel(R) Pentium(R) CPU G4560 @ 3.50GHz", "Intel(R) Celeron(R) CPU J1900 @ 1.99GHz", ""]
OS_NAMES = {0: "Windows XP", 1: "Windows Vista", 2: "Windows 7", 3: "Windows 7 Service Pack 1",
            4: "Windows 8", 5: "Windows 8.1", 6: "Windows 8.1", 7: "Windows 10", 8: "Windows 10", 255: "Linux"}


def cpu():
    pick = rng.random()
    if pick < 0.25 and name_cpus:
        name = rng.choice(name_cpus) + rng.choice(["CPU @ 3.60GHz", "@ 2.80GHz", ""])
        maker = "GenuineIntel"
    elif pick < 0.7:
        gen = rng.randint(1, 9)
        model = rng.randint(100, 990) if gen == 1 else gen * 1000 + rng.randrange(0, 1000, 10)
        name = "Intel(R) Core(TM) %s-%d%s CPU @ %d.%02dGHz" % (
            rng.choice(INTEL), model, rng.choice(SUFFIX), rng.randint(1, 4), rng.randrange(0, 100, 10))
        maker = "GenuineIntel"
    elif pick < 0.9:
        name, maker = rng.choice(AMD), "AuthenticAMD"
    else:
        name, maker = rng.choice(OTHER), rng.choice(["GenuineIntel", "AuthenticAMD", ""])
    cores = rng.choice([1, 2, 4, 6, 8, 16])
    return {"Name": name, "Manufacturer": maker, "Level": 6, "Model": rng.randint(0, 200),
            "Stepping": rng.randint(0, 12), "NumberOfCores": cores,
            "NumberOfLogicalProcessors": cores * rng.choice([1, 2]), "MaxFrequencyMhz": rng.randint(800, 5000)}


def driver(vendor):
    if vendor == 0x10DE:
        return "%d.%d.%d.%d" % (rng.choice([9, 10, 21, 22, 23]), rng.choice([17, 18]), rng.randint(10, 14),
                                rng.randint(1000, 9999))
    return "%d.%d.%d.%d" % (rng.choice([8, 15, 16, 21, 22, 23, 30]), rng.randint(0, 300), rng.randint(0, 2000),
                            rng.randint(0, 9999))


def gpu():
    vendor = rng.choice([0x1002, 0x10DE, 0x1002, 0x10DE, 0x8086, 0x102B])
    product = rng.choice(gpu_pids) if vendor in (0x1002, 0x10DE) and rng.random() < 0.7 else rng.randint(0, 0xFFFF)
    # Names beyond ASCII cross the wide-text conversions of both platforms.
    name = "Adapter %04X:%04X%s" % (vendor, product, rng.choice(["", "", " \u00ae", " Grafikkarte \u00e4", " \u663e\u5361"]))
    return {"Name": name, "DriverVersion": driver(vendor), "VendorId": vendor,
            "ProductId": product, "SubsysVendorId": rng.randint(0, 255), "VRamMb": rng.choice([0, 1024, 4096, 8192])}


def usb_controller():
    if usb and rng.random() < 0.7:
        vendor_name, pid = rng.choice(usb)
        vendor = vids[vendor_name]
        product = rng.randint(0, 0xFFFF) if pid == "Any" else int(pid, 16)
    else:
        vendor, product = rng.choice(list(vids.values()) + [0x1234]), rng.randint(0, 0xFFFF)
    major = rng.choice([1, 2, 3, 3])
    return {"Name": "USB host controller", "VendorId": vendor, "ProductId": product, "UsbMajorVersion": major,
            "ProgIf": {1: 0x10, 2: 0x20, 3: 0x30}[major], "DriverDescription": "",
            "DriverProvider": rng.choice(["Microsoft", "Intel", "ASMedia", "Fresco", "Advanced Micro Devices", "VIA"]),
            "DriverVersion": rng.choice(["6.3.9600.17393", "10.0.15063.0", "4.0.4.51", "1.16.33.1", "1.1.0.153",
                                         "3.5.106.0", "1.0.0.0", "5.1.2600.0"])}


os.makedirs(out_dir, exist_ok=True)
for i in range(count):
    version = rng.choice(list(OS_NAMES))
    server = rng.random() < 0.1
    machine = {
        "CpuList": [cpu() for _ in range(rng.choice([1, 1, 1, 2]))],
        "VideoCardList": [gpu() for _ in range(rng.choice([0, 1, 1, 1, 2]))],
        "RamMb": rng.choice([2048, 4096, 8192, 16384, 32768]) - rng.randrange(0, 400),
        "Os": {"Name": OS_NAMES[version] + (" Server" if server else ""), "Is64bit": rng.random() < 0.85,
               "IsServer": server, "IsVistaOrGreater": version >= 1 and version != 255, "Version": version},
        "UsbControllerList": [usb_controller() for _ in range(rng.choice([0, 1, 2, 3]))],
    }
    with open(os.path.join(out_dir, "machine-%04d.json" % i), "w", encoding="utf-8") as f:
        json.dump(machine, f, indent=4, ensure_ascii=False)
