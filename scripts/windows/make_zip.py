#!/usr/bin/env python3
"""Writes a zip whose bytes depend only on its files' names and contents: entries in
name order, every time stamp SOURCE_DATE_EPOCH, fixed permissions, fixed compression.

  make_zip.py OUT.zip FOLDER_NAME NAME=PATH ...
"""

import os
import sys
import time
import zipfile


def main():
    out, folder, *entries = sys.argv[1:]
    epoch = int(os.environ.get("SOURCE_DATE_EPOCH", "315532800"))
    # Zip time stamps start in 1980 and carry no time zone.
    stamp = time.gmtime(max(epoch, 315532800))[:6]
    files = sorted(e.split("=", 1) for e in entries)
    tmp = out + ".tmp"
    with zipfile.ZipFile(tmp, "w") as z:
        for name, path in files:
            info = zipfile.ZipInfo(f"{folder}/{name}", date_time=stamp)
            info.compress_type = zipfile.ZIP_DEFLATED
            info.create_system = 0  # MS-DOS: no Unix owner or mode bits
            info.external_attr = 0x20  # archive bit
            with open(path, "rb") as f:
                z.writestr(info, f.read(), compresslevel=9)
    os.replace(tmp, out)


if __name__ == "__main__":
    main()
